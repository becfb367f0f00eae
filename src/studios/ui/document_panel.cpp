/*
 * Lets the user choose a kind of document and an effort, starts a run in the shared studio and
 * shows the result. The panel itself holds just the choices; the running state, the preview, the
 * selection and the library are read from the studio. Four studio signals lead to refresh(), which
 * redraws the sidebar, header and page from that state. The header, the page, the export menu,
 * pinning and removal all take their document from shown(), so they agree on which one is meant.
 */
#include "studios/ui/document_panel.h"
#include "common/local_format.h"

#include "ui_kit/icons.h"
#include "ui_kit/mini_spinner.h"

#include "ui_kit/theme.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/file_dialogs.h"
#include "ui_kit/floating.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/web_views.h"
#include "ui_kit/styles.h"
#include "common/std/atomic_file.h"
#include "studios/documents/document_html.h"
#include "studios/documents/document_studio.h"
#include "files/markdown.h"
#include "studios/ui/markdown_stand_in.h"
#include "studios/ui/markdown_view.h"
#include "studios/ui/paged_pdf.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMenu>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The fixed side decides the direction: width 1 gives an upright rule, height 1 a flat one. The
// other side is left to the layout.
QFrame* line(QWidget* parent, bool vertical)
{
    auto* f = new QFrame(parent);
    if (vertical)
        f->setFixedWidth(1);
    else
        f->setFixedHeight(1);
    Styles::divider(f);
    return f;
}


} // namespace

// The studio is kept by reference and must outlive the panel. The widgets are built first, the
// signals connected next, and refresh() runs last because it touches nearly all of them.
DocumentPanel::DocumentPanel(const QString& repo, DocumentStudio& studio, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_repo(repo), m_studio(studio), m_close(std::move(close))
{
    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("documentPanel"));
    Styles::panelFrame(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    // Sidebar.
    auto* side = new QWidget(this);
    side->setFixedWidth(270);
    side->setObjectName(QStringLiteral("docSide"));
    side->setAttribute(Qt::WA_StyledBackground);
    QColor half = Theme::surface2();
    half.setAlphaF(0.5);
    Styles::sideColumn(side, half);
    auto* sl = new QVBoxLayout(side);
    sl->setContentsMargins(14, 14, 14, 14);
    sl->setSpacing(8);
    sl->addWidget(Theme::sectionLabel(QStringLiteral("Document"), side));
    m_kinds = new QListWidget(side);
    Styles::choiceList(m_kinds);
    // Rows follow the order of DocKinds::all(). The row handler indexes that list by row, and
    // setKind() uses the enum's number as the row, so the list and the enum must keep the same
    // order.
    for (DocKind k : DocKinds::all())
        m_kinds->addItem(DocKinds::title(k));
    // Done before currentRowChanged is connected, so it does not reach setKind() and refresh()
    // while later widgets are still missing.
    m_kinds->setCurrentRow(0);
    // Comes to 274 pixels. With the scroll bar switched off below, more or taller rows need a
    // larger number here.
    m_kinds->setFixedHeight(10 * 27 + 4);
    m_kinds->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sl->addWidget(m_kinds);
    m_customField = new QPlainTextEdit(side);
    m_customField->setPlaceholderText(QStringLiteral("Describe the document\u2026"));
    m_customField->setFixedHeight(70);
    m_customField->hide();
    sl->addWidget(m_customField);
    auto* efforts = new QHBoxLayout;
    efforts->setSpacing(0);
    const QStringList names{QStringLiteral("Quick"), QStringLiteral("Balanced"), QStringLiteral("Thorough")};
    // The index is cast to Effort and is also the position in m_effortButtons, so the names must
    // stay in the enum's order. Index 1, "Balanced", starts checked.
    for (int i = 0; i < 3; ++i) {
        auto* b = new QPushButton(names[i], side);
        b->setCheckable(true);
        b->setChecked(i == 1);
        // Exclusive among buttons of the same parent: checking one of the three unchecks the
        // others, since they all belong to the sidebar.
        b->setAutoExclusive(true);
        Styles::squareSegment(b);
        efforts->addWidget(b);
        m_effortButtons << b;
        connect(b, &QPushButton::clicked, this, [this, i] { setEffort(static_cast<Effort>(i)); });
    }
    sl->addLayout(efforts);
    m_runRow = new QWidget(side);
    auto* rr = new QHBoxLayout(m_runRow);
    rr->setContentsMargins(0, 0, 0, 0);
    m_runSpinner = new MiniSpinner(m_runRow, 12);
    rr->addWidget(m_runSpinner, 0, Qt::AlignVCenter);
    rr->addWidget(Theme::plainLabel(QStringLiteral("Claude is writing\u2026"), Theme::systemFont(12), Theme::textSecondary(), m_runRow));
    rr->addStretch(1);
    auto* stop = new VeskButton(QStringLiteral("Stop"), false, m_runRow);
    rr->addWidget(stop);
    sl->addWidget(m_runRow);
    m_generate = new VeskButton(QStringLiteral("Generate"), true, side);
    sl->addWidget(m_generate);
    sl->addWidget(Theme::wrappedLabel(QStringLiteral("Claude reads the repo (without changing it); each run is one turn on your plan."),
                                      Theme::systemFont(11), Theme::textTertiary(), side));
    m_librarySection = new QWidget(side);
    auto* ll = new QVBoxLayout(m_librarySection);
    ll->setContentsMargins(0, 4, 0, 0);
    ll->setSpacing(6);
    ll->addWidget(line(m_librarySection, false));
    ll->addWidget(Theme::sectionLabel(QStringLiteral("Library"), m_librarySection));
    m_library = new QListWidget(m_librarySection);
    Styles::choiceList(m_library);
    m_library->setWordWrap(true);
    ll->addWidget(m_library, 1);
    sl->addWidget(m_librarySection, 1);
    sl->addStretch(0);
    row->addWidget(side);
    row->addWidget(line(this, true));

    // Main column.
    auto* main = new QWidget(this);
    auto* ml = new QVBoxLayout(main);
    ml->setContentsMargins(0, 0, 0, 0);
    ml->setSpacing(0);
    auto* header = new QWidget(main);
    header->setFixedHeight(50);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 0, 12, 0);
    hl->setSpacing(10);
    m_title = Theme::plainLabel(QStringLiteral("Documents"), Theme::systemFont(13, QFont::DemiBold), Theme::text(), header);
    hl->addWidget(m_title);
    m_badge = Theme::plainLabel(QStringLiteral("incomplete"), Theme::systemFont(11, QFont::DemiBold), Theme::amber(), header);
    hl->addWidget(m_badge);
    hl->addStretch(1);
    m_addButton = new VeskButton(QStringLiteral("Add to board"), false, header);
    hl->addWidget(m_addButton);
    m_exportButton = new QToolButton(header);
    m_exportButton->setText(QStringLiteral("Export"));
    m_exportButton->setPopupMode(QToolButton::InstantPopup);
    m_exportButton->setAutoRaise(true);
    auto* menu = new QMenu(m_exportButton);
    // The document is looked up when the action is chosen, not when the menu is built, so the
    // export follows the current selection.
    menu->addAction(QStringLiteral("Export PDF (A4)\u2026"), this, [this] {
        if (auto d = shown())
            PagedPDF::exportWithDialog(DocumentHTML::pdf(*d, QFileInfo(QDir::cleanPath(m_repo)).fileName()), {}, d->title, PagedPDF::kA4,
                                       DocumentHTML::pageMarginsMm(), this);
    });
    menu->addAction(QStringLiteral("Export PDF (Letter)\u2026"), this, [this] {
        if (auto d = shown())
            PagedPDF::exportWithDialog(DocumentHTML::pdf(*d, QFileInfo(QDir::cleanPath(m_repo)).fileName()), {}, d->title, PagedPDF::kLetter,
                                       DocumentHTML::pageMarginsMm(), this);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Export Markdown\u2026"), this, [this] {
        const auto d = shown();
        if (!d)
            return;
        auto* dialog = new QFileDialog(this, QStringLiteral("Export Markdown"), QDir::home().filePath(d->title + QStringLiteral(".md")));
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        Floating::centreOn(dialog, this);
        // The text as it was chosen for export.
        FileDialogs::open(dialog, this, [markdown = d->markdown](const QList<QUrl>& files) {
            writeFileAtomic(files.constFirst().toLocalFile().toStdString(), markdown.toUtf8().toStdString(), nullptr,
                            usersOwnFile());
        });
    });
    menu->addAction(QStringLiteral("Copy Markdown"), this, [this] {
        if (auto d = shown())
            QApplication::clipboard()->setText(d->markdown);
    });
    menu->addSeparator();
    menu->addAction(QStringLiteral("Remove from library"), this, [this] { removeShown(false); });
    m_exportButton->setMenu(menu);
    hl->addWidget(m_exportButton);
    auto* closer = new QToolButton(header);
    closer->setText(QStringLiteral("\u2715"));
    closer->setToolTip(QStringLiteral("Close (Esc)"));
    closer->setAccessibleName(QStringLiteral("Close"));
    closer->setAutoRaise(true);
    hl->addWidget(closer);
    ml->addWidget(header);
    ml->addWidget(line(main, false));
    m_stack = new QStackedWidget(main);
    // Just one of the two renderers is created here; refresh() tells which by testing m_view.
    if (WebViews::available()) {
        m_view = new MarkdownView(m_stack);
        m_stack->addWidget(m_view);
    } else {
        m_text = new MarkdownStandIn(m_stack);
        m_stack->addWidget(m_text);
    }
    m_empty = new QWidget(m_stack);
    auto* el = new QVBoxLayout(m_empty);
    el->addStretch(1);
    auto* glyph = new QLabel(m_empty);
    glyph->setPixmap(Icons::icon(QStringLiteral("doc.richtext"), Theme::textTertiary()).pixmap(40, 40));
    glyph->setAlignment(Qt::AlignCenter);
    el->addWidget(glyph);
    m_emptyTitle = Theme::plainLabel(QString(), Theme::systemFont(16, QFont::DemiBold), Theme::text(), m_empty);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    el->addWidget(m_emptyTitle);
    m_emptyBlurb = Theme::wrappedLabel(QString(), Theme::systemFont(12.5), Theme::textSecondary(), m_empty);
    m_emptyBlurb->setAlignment(Qt::AlignCenter);
    m_emptyBlurb->setMaximumWidth(380);
    // Centred by stretches, not by an alignment flag: an aligned item gets its one-line height,
    // and the wrapped lines would overlap the title and the button.
    auto* blurbRow = new QHBoxLayout;
    blurbRow->addStretch(1);
    // The stretch of 100 against 1 and 1 gives the text nearly all the width until its maximum of
    // 380 stops it. In a row of 600 the remaining 220 is split into about 110 on each side.
    blurbRow->addWidget(m_emptyBlurb, 100);
    blurbRow->addStretch(1);
    el->addLayout(blurbRow);
    m_emptyGenerate = new VeskButton(QStringLiteral("Generate"), true, m_empty);
    el->addSpacing(8);
    el->addWidget(m_emptyGenerate, 0, Qt::AlignHCenter);
    el->addStretch(1);
    m_stack->addWidget(m_empty);
    ml->addWidget(m_stack, 1);
    row->addWidget(main, 1);

    // The row is -1 when the list has no current item, which must not be used as an index.
    connect(m_kinds, &QListWidget::currentRowChanged, this, [this](int r) {
        if (r >= 0)
            setKind(DocKinds::all()[r]);
    });
    connect(m_customField, &QPlainTextEdit::textChanged, this, [this] { setCustom(m_customField->toPlainText()); });
    connect(m_generate, &QPushButton::clicked, this, &DocumentPanel::generate);
    connect(m_emptyGenerate, &QPushButton::clicked, this, &DocumentPanel::generate);
    // Goes straight to the studio; the panel learns of the end through runningChanged.
    connect(stop, &QPushButton::clicked, &studio, &DocumentStudio::stop);
    connect(m_addButton, &QPushButton::clicked, this, &DocumentPanel::addToBoard);
    connect(closer, &QToolButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    // The id is read from the item before setSelected() is called, because the signal that follows
    // can run refresh(), which deletes the list's items.
    connect(m_library, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        m_studio.setSelected(QUuid::fromString(item->data(Qt::UserRole).toString()));
    });
    connect(&studio, &DocumentStudio::runningChanged, this, &DocumentPanel::refresh);
    connect(&studio, &DocumentStudio::previewChanged, this, &DocumentPanel::refresh);
    connect(&studio, &DocumentStudio::selectedChanged, this, &DocumentPanel::refresh);
    connect(&studio, &DocumentStudio::libraryChanged, this, &DocumentPanel::refresh);
    refresh();
}

// Works from both directions: a click in the list calls it, and a call from code moves the list.
// Moving the row emits currentRowChanged and enters here again, but the rows are equal by then, so
// it ends after one nested call.
void DocumentPanel::setKind(DocKind kind)
{
    m_kind = kind;
    const int r = static_cast<int>(kind);
    if (m_kinds->currentRow() != r)
        m_kinds->setCurrentRow(r);
    refresh();
}

// Typing arrives here through textChanged. m_custom is stored before the field is written, so the
// signal from setPlainText() returns at the first test. The comparison with the field also spares
// the cursor and undo history while the user types.
void DocumentPanel::setCustom(const QString& custom)
{
    if (m_custom == custom)
        return;
    m_custom = custom;
    if (m_customField->toPlainText() != custom)
        m_customField->setPlainText(custom);
    refresh();
}

// setChecked() does not emit clicked, so this does not call itself again.
void DocumentPanel::setEffort(Effort effort)
{
    m_effort = effort;
    m_effortButtons[static_cast<int>(effort)]->setChecked(true);
}

// A repository is needed for each kind; the description is required for the custom kind alone.
bool DocumentPanel::canGenerate() const
{
    return !m_repo.isEmpty() && !(m_kind == DocKind::custom && m_custom.isEmpty());
}

void DocumentPanel::generate()
{
    if (!canGenerate())
        return;
    // A selection left in place would still win in shown() once the run ends, and the old document
    // would come back instead of the library's first.
    m_studio.setSelected(std::nullopt);
    m_studio.generate(m_kind, m_custom, m_effort, m_repo);
}

// The selected document comes first, even during a run. Without a match in the library, a run or
// an empty library gives nothing, and otherwise the first entry is used. With A and B in the
// library, selecting B gives B, and no selection gives A, or nothing while a run is going on. The
// result is a copy, so it stays usable when the library changes.
std::optional<VeskDocument> DocumentPanel::shown() const
{
    const DocumentStudio& studio = m_studio;
    const auto docs = studio.library(m_repo);
    for (const VeskDocument& d : docs)
        if (studio.selected() == d.id)
            return d;
    if (studio.running() || docs.empty())
        return std::nullopt;
    return docs.front();
}

QString DocumentPanel::headerTitle() const { return m_title->text(); }

// Refused during a run, even with a document selected. Pinning comes before closing, and nothing
// in the panel is touched after m_close().
void DocumentPanel::addToBoard()
{
    const auto d = shown();
    if (!d || m_repo.isEmpty() || m_studio.running())
        return;
    if (pinToBoard)
        pinToBoard(*d);
    if (m_close)
        m_close();
}

// With `confirmed` false it asks first and returns at once; the removal then happens in the
// answer's callback. With true it removes immediately.
void DocumentPanel::removeShown(bool confirmed)
{
    const auto d = shown();
    if (!d)
        return;
    if (!confirmed) {
        alertPrompts().confirm(QStringLiteral("Delete \u00ab%1\u00bb?").arg(d->title),
                               QStringLiteral("The document will be moved to the Trash."), QStringLiteral("Delete"),
                               this, [this, id = d->id] {
                                   // The document as the library holds it now, if it still does.
                                   for (const VeskDocument& now : m_studio.library(m_repo))
                                       if (now.id == id) {
                                           // Just the id was captured, since the library may
                                           // change while the question is open. The selection is
                                           // cleared only if it is still this document, so another
                                           // one picked meanwhile stays. Returning here keeps the
                                           // loop from going on over a library that has just
                                           // changed.
                                           m_studio.remove(now, m_repo);
                                           if (m_studio.selected() == id)
                                               m_studio.setSelected(std::nullopt);
                                           return;
                                       }
                               });
        return;
    }
    m_studio.remove(*d, m_repo);
    // Clearing without a test loses no other choice: shown() gave either the selected document or
    // the fallback used when the selection matches nothing.
    m_studio.setSelected(std::nullopt);
}

// Safe to repeat, as everything is set afresh from the studio and the panel's choices. It must not
// change the studio itself: the studio's signals lead back here.
void DocumentPanel::refresh()
{
    const DocumentStudio& studio = m_studio;
    const bool running = studio.running();
    const auto docs = studio.library(m_repo);
    const auto doc = shown();

    m_customField->setVisible(m_kind == DocKind::custom);
    m_runRow->setVisible(running);
    m_generate->setVisible(!running);
    m_generate->setEnabled(canGenerate());
    m_emptyGenerate->setEnabled(canGenerate());

    m_librarySection->setVisible(!docs.empty());
    // Keeps the clearing and refilling from being announced as changes of selection.
    m_library->blockSignals(true);
    m_library->clear();
    const QLocale locale;
    for (const VeskDocument& d : docs) {
        QString sub = locale.toString(d.date.toLocalTime().date(), QLocale::ShortFormat) + QLatin1Char(' ') + shortTime(d.date.toLocalTime().time(), locale);
        if (!d.complete)
            sub += QStringLiteral(" \u00b7 incomplete");
        auto* item = new QListWidgetItem(d.title + QLatin1Char('\n') + sub, m_library);
        item->setData(Qt::UserRole, d.id.toString());
        // Marks a real selection only. A document shown merely as the library's first entry gets
        // no highlight.
        if (studio.selected() == d.id)
            item->setSelected(true);
    }
    m_library->blockSignals(false);

    m_title->setText(running ? QStringLiteral("Writing\u2026") : doc ? doc->title : QStringLiteral("Documents"));
    // During a run the page holds the preview, though shown() may still return a selected
    // document. The badge and both buttons are therefore hidden, as they would refer to that
    // document and not to the page.
    m_badge->setVisible(doc && !doc->complete && !running);
    m_addButton->setVisible(doc && !running);
    m_exportButton->setVisible(doc && !running);

    Markdown::PageOptions options;
    options.imageRoot = m_repo;
    if ((running || doc) && !m_view) {
        m_text->setMarkdownText(running ? studio.preview() : doc->markdown);
        m_stack->setCurrentWidget(m_text);
    } else if (running) {
        m_view->setPageText(Markdown::page(studio.preview(), options));
        m_stack->setCurrentWidget(m_view);
    } else if (doc) {
        m_view->setPageText(Markdown::page(doc->markdown, options));
        m_stack->setCurrentWidget(m_view);
    } else {
        // Reached with no run and no document. It describes the kind now chosen, which is one
        // reason setKind() ends in a refresh.
        m_emptyTitle->setText(DocKinds::title(m_kind));
        m_emptyBlurb->setText(DocKinds::blurb(m_kind));
        m_stack->setCurrentWidget(m_empty);
    }
}

void DocumentPanel::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed only when there is something to close; otherwise it goes on to QWidget
    // like other keys. The return keeps the panel from being used after the callback.
    if (event->key() == Qt::Key_Escape && m_close) {
        m_close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vesk

#include "moc_document_panel.cpp"
