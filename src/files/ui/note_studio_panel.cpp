/*
 * Builds the notes studio and moves text between the editor, the vault and the disk. A selection,
 * wherever it is made, goes through NoteStudio and comes back as selectionChanged, which flushes
 * the old note and then shows the new one. m_text is the edited text, m_saved the last text read
 * or written, and m_stamp with m_hash the file's state at that moment; these four describe one
 * note and must change together. Typing starts a timer that ends in flush, which writes at once or
 * asks first, while a second timer looks for changes on disk.
 */
#include "files/ui/note_studio_panel.h"

#include "common/text_file.h"
#include "files/vault.h"
#include "ui_kit/icons.h"
#include "ui_kit/pill_button_style.h"
#include "ui_kit/theme.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/web_views.h"
#include "ui_kit/styles.h"
#include "files/markdown.h"
#include "files/note_file.h"
#include "files/ui/note_graph_view.h"
#include "files/ui/note_studio.h"
#include "platform/desktop/scheme_handlers.h"
#include "studios/ui/markdown_stand_in.h"
#include "studios/ui/markdown_view.h"
#include "studios/ui/paged_pdf.h"
#include "studios/ui/system_open.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPainter>
#include <QPainterPath>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QThreadPool>
#include <QTimer>
#include <QToolButton>
#include <QUrlQuery>
#include <QVBoxLayout>

namespace vesk {

namespace {

// Qt::UserRole itself holds the note's full path, so the folder line takes the next role.
constexpr int kFolderRole = Qt::UserRole + 1;

// A note row: the file name (13 pt, the accent colour when selected), and below it, when the
// note is not at the top of the vault, its folder (11 pt, tertiary), on the selection's tint.
class NoteRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Must agree with paint: 10 is its padding of 5 above and below, 1 the gap under the row. With
    // font heights of 16 and 14, a note in a folder needs 16 + 1 + 14 + 10 + 1 = 42, one at the
    // top of the vault 27.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const bool folder = !index.data(kFolderRole).toString().isEmpty();
        const int h = QFontMetrics(Theme::systemFont(13)).height() + (folder ? 1 + QFontMetrics(Theme::systemFont(11)).height() : 0);
        return {option.rect.width(), h + 10 + 1};
    }

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        // The last pixel row stays unpainted, which keeps the tint apart from the next row.
        const QRectF row = QRectF(option.rect).adjusted(0, 0, 0, -1);
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) {
            QColor tint = Theme::accent();
            tint.setAlphaF(0.12f);
            QPainterPath path;
            path.addRoundedRect(row, 7, 7);
            p->fillPath(path, tint);
        }
        const QRectF text = row.adjusted(8, 5, -8, -5);
        const QFont nameFont = Theme::systemFont(13);
        const QFontMetrics nameMetrics(nameFont);
        p->setFont(nameFont);
        p->setPen(selected ? Theme::accent() : Theme::text());
        const QRectF nameRect(text.left(), text.top(), text.width(), nameMetrics.height());
        p->drawText(nameRect, Qt::AlignLeft | Qt::AlignVCenter,
                    nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, int(text.width())));
        const QString folder = index.data(kFolderRole).toString();
        if (!folder.isEmpty()) {
            const QFont folderFont = Theme::systemFont(11);
            const QFontMetrics folderMetrics(folderFont);
            p->setFont(folderFont);
            p->setPen(Theme::textTertiary());
            p->drawText(QRectF(text.left(), nameRect.bottom() + 1, text.width(), folderMetrics.height()),
                        Qt::AlignLeft | Qt::AlignVCenter, folderMetrics.elidedText(folder, Qt::ElideRight, int(text.width())));
        }
        p->restore();
    }
};

// Cuts only the last suffix: "v1.2 plan.md" becomes "v1.2 plan".
QString noteName(const QString& path)
{
    return QFileInfo(path).completeBaseName();
}

// The closing slash makes the folder itself the base of relative links. From "/repo/docs/" the
// link "a.png" leads to "/repo/docs/a.png"; without the slash it would lead to "/repo/a.png".
QUrl folderUrl(const QString& path)
{
    return QUrl::fromLocalFile(QFileInfo(path).absolutePath() + QLatin1Char('/'));
}

QToolButton* symbolButton(const QString& symbol, const QString& tip, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(Icons::icon(symbol, Theme::textTertiary()));
    b->setToolTip(tip);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Turns the pressed button into keepMine. The buttons stand in opposite order in the two alerts:
// index 0 is "Reload" (false) in the first and "Write back" (true) in the second, hence the
// negation in only one of them. The Question built here is the alert's own type, not the panel's
// enum of that name.
void defaultAsk(QObject* context, NoteStudioPanel::Question q, std::function<void(bool keepMine)> answer)
{
    if (q == NoteStudioPanel::Question::changedOnDisk) {
        alertPrompts().ask(Question{QStringLiteral("The file changed on disk (maybe by an agent)."), QString(),
                                    {QStringLiteral("Reload"), QStringLiteral("Keep mine")}, std::nullopt, {},
                                    std::nullopt},
                           context, [answer = std::move(answer)](const Answer& a) { answer(!a.is(0)); });
        return;
    }
    alertPrompts().ask(Question{QStringLiteral("The file was deleted on disk (maybe by an agent)."),
                                QStringLiteral("Write your text back to it, or drop your edits?"),
                                {QStringLiteral("Write back"), QStringLiteral("Drop edits")}, std::nullopt, {},
                                std::nullopt},
                       context, [answer = std::move(answer)](const Answer& a) { answer(a.is(0)); });
}

} // namespace

// Builds the widgets, then the timers, then connects the selection, and loads last, because load
// fills the list, the editor and the graph and may change the selection.
NoteStudioPanel::NoteStudioPanel(const QString& repo, NoteStudio& studio, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_repo(repo), m_studio(studio), m_close(std::move(close))
{
    // The answer outlives the panel (a question asked as it closes): the studio is its context.
    ask = [context = &studio](Question q, std::function<void(bool)> answer) {
        defaultAsk(context, q, std::move(answer));
    };
    // Tied to the studio like the question above, as a write may also fail after the panel has
    // gone.
    reportFailure = [context = &studio](const QString& path, const QString& error) {
        alertPrompts().inform(QStringLiteral("The note could not be saved."),
                              QFileInfo(path).fileName() + QStringLiteral(": ") + error
                                  + QStringLiteral("\nYour edits are kept; the next save tries again."),
                              context);
    };

    setObjectName(QStringLiteral("noteStudio"));
    setAttribute(Qt::WA_StyledBackground);
    Styles::panelFrame(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    // Sidebar: header, search, the list of notes.
    auto* sidebar = new QWidget(this);
    sidebar->setObjectName(QStringLiteral("noteSidebar"));
    sidebar->setAttribute(Qt::WA_StyledBackground);
    QColor side = Theme::surface2();
    side.setAlphaF(0.5f);
    Styles::sideColumn(sidebar, side);
    sidebar->setFixedWidth(250);
    auto* col = new QVBoxLayout(sidebar);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);
    auto* header = new QHBoxLayout;
    header->addWidget(Theme::sectionLabel(QStringLiteral("Notes"), sidebar));
    header->addStretch();
    auto* refresh = symbolButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), sidebar);
    connect(refresh, &QToolButton::clicked, this, [this] {
        if (m_vault)
            m_vault->refresh();
    });
    header->addWidget(refresh);
    col->addLayout(header);
    m_search = new QLineEdit(sidebar);
    m_search->setPlaceholderText(QStringLiteral("Search names and text"));
    m_search->setFixedHeight(30);
    Styles::searchField(m_search);
    connect(m_search, &QLineEdit::textChanged, this, &NoteStudioPanel::setSearch);
    col->addWidget(m_search);
    m_list = new QListWidget(sidebar);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setItemDelegate(new NoteRowDelegate(m_list));
    Styles::outlinelessList(m_list);
    // itemClicked comes from the mouse alone, so the rows that refreshList and show select in code
    // do not come back as a new selection.
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { m_studio.setSelected(item->data(Qt::UserRole).toString()); });
    col->addWidget(m_list, 1);
    m_empty = Theme::plainLabel(QStringLiteral("No .md files in this repo"), Theme::systemFont(12), Theme::textTertiary(), sidebar);
    m_empty->hide();
    col->addWidget(m_empty);
    row->addWidget(sidebar);

    auto* divider = new QWidget(this);
    divider->setFixedWidth(1);
    Styles::divider(divider);
    row->addWidget(divider);

    // Main column: toolbar, content.
    auto* main = new QWidget(this);
    auto* mainCol = new QVBoxLayout(main);
    mainCol->setContentsMargins(0, 0, 0, 0);
    mainCol->setSpacing(0);
    auto* toolbar = new QWidget(main);
    toolbar->setFixedHeight(50);
    auto* bar = new QHBoxLayout(toolbar);
    bar->setContentsMargins(16, 0, 16, 0);
    bar->setSpacing(10);
    m_title = Theme::plainLabel(QStringLiteral("Notes"), Theme::systemFont(14, QFont::DemiBold), Theme::text(), toolbar);
    // The label's own width is ignored, so a long note name cannot push the buttons out of the
    // toolbar.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setMinimumWidth(40);
    bar->addWidget(m_title, 1);
    m_modes = new QButtonGroup(this);
    const char* labels[] = {"Reading", "Source", "Graph"};
    // The index is at once the button's id and the value of Mode, so the labels must keep the
    // order of the enum: 0 reading, 1 source, 2 graph. Pill 0 starts selected because m_mode
    // starts as reading.
    for (int i = 0; i < 3; ++i) {
        auto* pill = new PillButton(QString::fromLatin1(labels[i]), i == 0, toolbar);
        m_modes->addButton(pill, i);
        bar->addWidget(pill);
        connect(pill, &QPushButton::clicked, this, [this, i] { setMode(static_cast<Mode>(i)); });
    }
    bar->addStretch();
    m_pin = new VeskButton(QStringLiteral("Add to board"), false, toolbar);
    connect(m_pin, &QPushButton::clicked, this, [this] { pin(m_studio.selected()); });
    bar->addWidget(m_pin);
    m_more = new QToolButton(toolbar);
    m_more->setIcon(Icons::icon(QStringLiteral("ellipsis.circle"), Theme::textSecondary()));
    m_more->setAutoRaise(true);
    m_more->setPopupMode(QToolButton::InstantPopup);
    Styles::hideMenuArrow(m_more);
    auto* menu = new QMenu(m_more);
    menu->addAction(QStringLiteral("Open in Obsidian"), this, [this] {
        const QString note = m_studio.selected();
        QUrl url(QStringLiteral("obsidian://open"));
        QUrlQuery query;
        // QUrlQuery expects values that are already percent-encoded. A name such as "50% plan.md"
        // goes in as "50%25%20plan.md"; unencoded, its percent sign could be taken for the start
        // of an escape.
        query.addQueryItem(QStringLiteral("path"), QString::fromUtf8(QUrl::toPercentEncoding(note)));
        url.setQuery(query);
        // Only when the desktop knows a handler for such links; else the note's own application.
        // The desktop is asked on a worker; its answer is dropped when the panel is gone by then.
        QPointer<NoteStudioPanel> self(this);
        QThreadPool::globalInstance()->start([self, note, url] {
            const bool known = SchemeHandlers::known(QStringLiteral("obsidian"));
            // The answer goes to the application object, which brings it to the main thread
            // without touching the panel from the worker; only there is the guarded pointer
            // tested.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, note, url, known] {
                    if (!self)
                        return;
                    if (known)
                        QDesktopServices::openUrl(url);
                    else
                        SystemOpen::open(note);
                },
                Qt::QueuedConnection);
        });
    });
    menu->addAction(QStringLiteral("Show in File Manager"), this, [this] { SystemOpen::reveal(m_studio.selected()); });
    menu->addAction(QStringLiteral("Export PDF\u2026"), this, [this] {
        const QString note = m_studio.selected();
        PagedPDF::exportWithDialog(exportPage(), folderUrl(note), noteName(note), PagedPDF::kA4, QMarginsF(), this);
    });
    m_more->setMenu(menu);
    bar->addWidget(m_more);
    auto* closeButton = symbolButton(QStringLiteral("xmark"), QStringLiteral("Close"), toolbar);
    connect(closeButton, &QToolButton::clicked, this, [this] {
        if (m_close)
            m_close();
    });
    bar->addWidget(closeButton);
    mainCol->addWidget(toolbar);
    auto* rule = new QWidget(main);
    rule->setFixedHeight(1);
    Styles::divider(rule);
    mainCol->addWidget(rule);

    m_content = new QStackedWidget(main);
    m_pick = Theme::plainLabel(QStringLiteral("Pick a note on the left"), Theme::systemFont(13), Theme::textTertiary(), m_content);
    m_pick->setAlignment(Qt::AlignCenter);
    m_content->addWidget(m_pick);
    // Exactly one of m_reading and m_readingText is created, and the other stays null;
    // refreshContent chooses between them by that null.
    if (WebViews::available()) {
        m_reading = new MarkdownView(m_content);
        m_reading->openNote = [this](const QString& name) { openLink(name); };
        m_reading->openFile = [this](const QString& path) { m_studio.setSelected(path); };
        m_content->addWidget(m_reading);
    } else {
        m_readingText = new MarkdownStandIn(m_content);
        m_readingText->openNote = [this](const QString& name) { openLink(name); };
        m_readingText->openFile = [this](const QString& path) { m_studio.setSelected(path); };
        m_content->addWidget(m_readingText);
    }
    m_source = new QPlainTextEdit(m_content);
    m_source->setFrameShape(QFrame::NoFrame);
    QFont mono = Theme::terminalFont();
    mono.setPixelSize(13);
    m_source->setFont(mono);
    Styles::plainTextPage(m_source, 14);
    connect(m_source, &QPlainTextEdit::textChanged, this, &NoteStudioPanel::textEdited);
    m_content->addWidget(m_source);
    m_graph = new NoteGraphView(m_content);
    // Choosing the note that is already selected sends no signal, so the switch to reading is made
    // here in any case and renders the page itself.
    m_graph->open = [this](const QString& note) {
        m_studio.setSelected(note);
        setMode(Mode::reading);
    };
    m_content->addWidget(m_graph);
    mainCol->addWidget(m_content, 1);
    row->addWidget(main, 1);

    m_saveTimer = new QTimer(this);
    m_saveTimer->setSingleShot(true);
    m_saveTimer->setInterval(600);
    connect(m_saveTimer, &QTimer::timeout, this, [this] { flush(m_studio.selected()); });
    m_watch = new QTimer(this);
    m_watch->setInterval(1000);
    connect(m_watch, &QTimer::timeout, this, &NoteStudioPanel::reloadIfChanged);
    m_watch->start();

    // Connected before load, whose choice of a first note reaches the screen through this signal.
    connect(&m_studio, &NoteStudio::selectedChanged, this, &NoteStudioPanel::selectionChanged);
    load();
}

// The body runs while the vault and the texts still exist, so flush can use them. A question asked
// here is answered without the panel, from the copies its callback holds.
NoteStudioPanel::~NoteStudioPanel()
{
    // Going away writes what is pending (or asks about it).
    flush(m_studio.selected());
}

void NoteStudioPanel::load()
{
    if (m_repo.isEmpty())
        return;
    m_vault = std::make_unique<Vault>(m_repo);
    m_vault->refresh();
    // Connected after the first refresh, when no note has been chosen yet. A change in the vault
    // can alter the backlinks under the rendered note, while the source page shows nothing drawn
    // from other notes and is left alone.
    connect(m_vault.get(), &Vault::changed, this, [this] {
        refreshList();
        if (m_mode != Mode::source)
            refreshContent();
    });
    m_graph->setVault(m_vault.get());
    QString choice = m_studio.selected();
    if (choice.isEmpty() || !QFileInfo::exists(choice)) {
        choice.clear();
        // Compares the name without suffix and case: "docs/README.md" matches, "readme.en.md" does
        // not, as its name is "readme.en". The first match in the vault's order wins.
        for (const QString& note : m_vault->notes())
            if (noteName(note).toLower() == QLatin1String("readme")) {
                choice = note;
                break;
            }
        if (choice.isEmpty() && !m_vault->notes().isEmpty())
            choice = m_vault->notes().front();
    }
    refreshList();
    // setSelected returns early for an unchanged path and sends no signal, so a kept selection, or
    // none before and after, has to be shown directly.
    if (choice == m_studio.selected())
        show(choice);
    else
        m_studio.setSelected(choice);  // shows it through selectionChanged
}

void NoteStudioPanel::selectionChanged(const QString& previous, const QString& current)
{
    // At this point the studio already names the new note, but m_text still holds the old one's
    // edits. Showing first would overwrite them before they could be written.
    flush(previous);
    show(current);
}

// Makes `note` the one the panel's state describes, reading it afresh; an empty path clears that
// state. Edits not yet flushed are replaced, so callers flush first or mean to drop them.
void NoteStudioPanel::show(const QString& note)
{
    // A save still waiting belongs to the text about to be replaced.
    m_saveTimer->stop();
    // Has the vault read the file again, so that the text taken from it below is the current one.
    if (!note.isEmpty() && m_vault)
        m_vault->reload(note);
    const auto text = note.isEmpty() || !m_vault ? std::nullopt : m_vault->text(note);
    m_text = text.value_or(QString());
    m_saved = m_text;
    m_stamp = note.isEmpty() ? NoteFile::Stamp{} : NoteFile::stampOf(note);
    m_hash = note.isEmpty() ? QByteArray() : NoteFile::hashOf(note);
    // setPlainText emits textChanged before it returns; the flag keeps textEdited from taking a
    // loaded text for typing and starting a save.
    m_settingText = true;
    if (m_source->toPlainText() != m_text)
        m_source->setPlainText(m_text);
    m_settingText = false;
    // A note that could not be read says why where its text would be.
    FileProblem problem = FileProblem::none;
    // The file is opened once more only to learn the reason. The placeholder can show it because
    // the editor is empty in this case, and read-only mode stops typing into a note whose content
    // is unknown.
    if (!note.isEmpty() && !text)
        openUserFile(note, Vault::kSizeLimit - 1, &problem);
    m_source->setPlaceholderText(problemNote(problem, note, Vault::kSizeLimit - 1));
    m_source->setReadOnly(problem != FileProblem::none);
    for (int i = 0; i < m_list->count(); ++i)
        if (m_list->item(i)->data(Qt::UserRole).toString() == note) {
            m_list->setCurrentRow(i);
            break;
        }
    if (note.isEmpty())
        m_list->clearSelection();
    refreshToolbar();
    refreshContent();
}

void NoteStudioPanel::textEdited()
{
    if (m_settingText)
        return;
    m_text = m_source->toPlainText();
    // Starting a running timer begins its wait again: keys at 0, 200 and 500 ms lead to one save
    // at 1100 ms.
    m_saveTimer->start();
}

// Compares the disk with m_stamp and m_hash, then either writes or leaves the decision to the
// answer of `ask`. It may therefore return with the edits still unsaved.
void NoteStudioPanel::flush(const QString& note)
{
    // A note the vault has no text for is never written, so an unreadable file is not replaced by
    // the empty editor.
    if (note.isEmpty() || m_text == m_saved || !m_vault || !m_vault->text(note))
        return;
    m_saveTimer->stop();
    if (m_asking == note)
        return; // the open question's answer writes the text as it is then
    const NoteFile::Stamp now = NoteFile::stampOf(note);
    std::optional<Question> question;
    if (now.exists) {
        // The hash is computed only when date and size both agree; it catches new content of the
        // same length under the same date.
        const bool changed = now.modified != m_stamp.modified || now.size != m_stamp.size || NoteFile::hashOf(note) != m_hash;
        if (changed)
            question = Question::changedOnDisk;
    } else if (m_stamp.exists) {
        // A file that was not there at the last read or write either has lost nothing, so it is
        // written without a question.
        question = Question::deletedOnDisk;
    }
    if (!question) {
        write(note);
        return;
    }
    // Set before asking, since `ask` may answer at once and the answer clears it. Set afterwards,
    // it would stay and block later saves of this note.
    m_asking = note;
    // The copies of the text and of the failure callback let the answer work when the panel is
    // gone or shows another note.
    const QString text = m_text;
    const auto failed = reportFailure;
    ask(*question, [self = QPointer<NoteStudioPanel>(this), note, text, q = *question, failed](bool keepMine) {
        // True only while the panel lives and still shows this note. Otherwise m_text, m_saved and
        // m_stamp belong to another note or no longer exist, and must not be touched.
        const bool here = self && self->m_studio.selected() == note;
        if (self && self->m_asking == note)
            self->m_asking.clear();
        if (keepMine) {
            if (here) {
                self->write(note); // the text as it is now
            } else if (const auto error = NoteFile::write(note, text.toUtf8()); error && failed) {
                // Reported through the copied callback, as the panel may no longer be there.
                failed(note, *error);
            }
            return;
        }
        // Nothing had been written, so for a note no longer shown the disk already has the state
        // the user chose.
        if (!here)
            return;
        if (q == Question::changedOnDisk) {
            // The edits are given up here: show reads the file again and resets text, stamp and
            // hash to it.
            self->show(note);
            return;
        }
        // Drop the edits; the last text read stays on screen.
        self->m_text = self->m_saved;
        self->m_settingText = true;
        self->m_source->setPlainText(self->m_text);
        self->m_settingText = false;
        self->refreshContent();
    });
}

// Writes m_text as UTF-8. On failure it returns before m_saved changes, so the note stays dirty
// and a later flush tries again.
bool NoteStudioPanel::write(const QString& note)
{
    const QByteArray bytes = m_text.toUtf8();
    if (const auto error = NoteFile::write(note, bytes)) {
        if (reportFailure)
            reportFailure(note, *error);
        return false;
    }
    m_saved = m_text;
    // Taken after the write, so the watch timer does not mistake the panel's own save for a change
    // from outside. The hash comes from the bytes just written, not from a second read, which
    // could already contain someone else's change.
    m_stamp = NoteFile::stampOf(note);
    m_hash = NoteFile::hash(bytes);
    // Comes last, so whatever reacts to the vault finds the panel already clean.
    m_vault->reload(note);
    return true;
}

// Runs every second and so compares only date and size, leaving the hash to flush. With unsaved
// edits it does nothing, and the conflict is settled at the next flush.
void NoteStudioPanel::reloadIfChanged()
{
    const QString note = m_studio.selected();
    if (note.isEmpty() || dirty())
        return;
    const NoteFile::Stamp now = NoteFile::stampOf(note);
    // A deleted note keeps its last text on screen.
    if (!now.exists)
        return;
    if (now.modified != m_stamp.modified || now.size != m_stamp.size)
        show(note);
}

void NoteStudioPanel::pin(const QString& note)
{
    if (note.isEmpty())
        return;
    // The board gets the path as the vault stores it, relative to the vault; the title is the bare
    // note name.
    const QString stored = m_vault ? m_vault->relative(note) : note;
    if (pinToBoard)
        pinToBoard(stored, noteName(note));
    if (m_close)
        m_close();
}

void NoteStudioPanel::openLink(const QString& name)
{
    if (!m_vault)
        return;
    // The selected note is passed along as the place the link is followed from. A name that
    // resolves to nothing leaves the selection as it is.
    if (const auto to = m_vault->resolve(name, m_studio.selected()))
        m_studio.setSelected(*to);
}

QString NoteStudioPanel::exportPage() const
{
    const QString note = m_studio.selected();
    // Built from m_text, not from the file, so an export need not wait for a save.
    return Markdown::page(m_text, {.light = true, .imageRoot = m_repo, .imageFolder = note.isEmpty() ? QString() : QFileInfo(note).absolutePath()});
}

// Also called from code, by the graph, so it sets the pills itself instead of relying on the
// click.
void NoteStudioPanel::setMode(Mode mode)
{
    m_mode = mode;
    if (auto* b = m_modes->button(static_cast<int>(mode)))
        b->setChecked(true);
    for (int i = 0; i < 3; ++i)
        if (auto* pill = qobject_cast<PillButton*>(m_modes->button(i)))
            pill->setSelected(i == static_cast<int>(mode));
    refreshContent();
}

void NoteStudioPanel::setSearch(const QString& query)
{
    // setText calls back into this method through textChanged. The inner call finds the texts
    // equal and goes no deeper; the outer one then sets the same query again.
    if (m_search->text() != query)
        m_search->setText(query);
    m_query = query;
    refreshList();
}

QStringList NoteStudioPanel::listed() const
{
    QStringList out;
    for (int i = 0; i < m_list->count(); ++i)
        out << m_list->item(i)->data(Qt::UserRole).toString();
    return out;
}

void NoteStudioPanel::refreshList()
{
    const QString selected = m_studio.selected();
    m_list->clear();
    if (!m_vault)
        return;
    for (const QString& note : m_vault->search(m_query)) {
        // The path of a note at the top of the vault is ".", stored as empty so that the row gets
        // no second line; "docs/api/x.md" gives "docs/api".
        const QString folder = QFileInfo(m_vault->relative(note)).path();
        auto* item = new QListWidgetItem(noteName(note), m_list);
        item->setData(Qt::UserRole, note);
        item->setData(kFolderRole, folder == QLatin1String(".") ? QString() : folder);
        item->setToolTip(m_vault->relative(note));
        if (note == selected)
            item->setSelected(true);
    }
    // Asks the vault, not the list: a search without matches leaves the list empty but does not
    // claim that the repository has no notes.
    m_empty->setVisible(m_vault->notes().isEmpty());
}

void NoteStudioPanel::refreshToolbar()
{
    const QString note = m_studio.selected();
    m_title->setText(note.isEmpty() ? QStringLiteral("Notes") : noteName(note));
    // The pin button and the menu act on the selected note, so both are hidden while there is
    // none.
    m_pin->setVisible(!note.isEmpty());
    m_more->setVisible(!note.isEmpty());
}

void NoteStudioPanel::refreshContent()
{
    const QString note = m_studio.selected();
    // There is no vault when the panel was given an empty repository path; the hint to pick a note
    // would make no sense then, so it is cleared, and set again below once there is a vault.
    if (!m_vault) {
        m_content->setCurrentWidget(m_pick);
        m_pick->clear();
        return;
    }
    m_pick->setText(QStringLiteral("Pick a note on the left"));
    switch (m_mode) {
    case Mode::reading: {
        if (note.isEmpty()) {
            m_content->setCurrentWidget(m_pick);
            return;
        }
        QStringList back;
        for (const QString& b : m_vault->backlinks(note))
            back << noteName(b);
        if (!m_reading) {
            m_readingText->setMarkdownText(m_text, folderUrl(note));
            m_content->setCurrentWidget(m_readingText);
            return;
        }
        m_reading->setPageText(Markdown::page(m_text, {.backlinks = back, .imageRoot = m_repo, .imageFolder = QFileInfo(note).absolutePath()}),
                               folderUrl(note));
        m_content->setCurrentWidget(m_reading);
        return;
    }
    case Mode::source:
        // The cast gives both branches one type; QLabel and QPlainTextEdit pointers do not convert
        // to each other.
        m_content->setCurrentWidget(note.isEmpty() ? static_cast<QWidget*>(m_pick) : m_source);
        return;
    case Mode::graph:
        // The graph needs no selection: an empty path simply leaves every dot and link unlit.
        m_graph->setSelected(note);
        m_content->setCurrentWidget(m_graph);
        return;
    }
}

void NoteStudioPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && m_close) {
        m_close();
        // Returns without touching the panel again, since closing may end its life. Without a
        // close callback, Escape goes to the base class like other keys.
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace vesk

#include "moc_note_studio_panel.cpp"
