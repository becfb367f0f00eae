/*
 * Shows a repository's files as a tree or as search hits beside an editor for one file, and keeps
 * edits, disk and header in step. A click goes through confirmDiscard to load, which reads and
 * decodes the file and fills the editor; typing comes back into m_text, and save encodes that to
 * the file. m_saved is the text last read or written, and m_modified the disk date that a
 * one-second timer compares with. List and header are derived from these members, so code that
 * changes them must call rebuildList or refreshHeader afterwards.
 */
#include "studios/ui/code_panel.h"

#include "ui_kit/icons.h"
#include "ui_kit/theme.h"
#include "ui_kit/alert_prompts.h"
#include "ui_kit/floating.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "common/std/atomic_file.h"
#include "common/text_file.h"
#include "studios/code/file_node.h"
#include "studios/code/text_form.h"
#include "studios/ui/code_editor.h"
#include "studios/ui/system_open.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPainter>
#include <QScrollBar>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace vesk {

namespace {

// rebuildList copies the fields of a Row into the item under these roles; the delegate, rowClicked
// and rowMenu work from the item's data and not from the panel.
enum Roles { PathRole = Qt::UserRole + 1, DepthRole, FolderRole, LinkRole, CurrentRole, OpenRole, SymbolRole };

// One tree row: indented 14 per level plus 4, an icon column of 12, the label shortened in
// the middle; the open file's row on an accent tint.
class RowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The same size for every row, as setUniformItemSizes on the list requires.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {200, 24}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // The view paints its rows with one shared painter, so pen, brush, font and antialiasing
        // must be put back at the end.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        const bool current = index.data(CurrentRole).toBool();
        const QRectF r = QRectF(option.rect).adjusted(2, 1, -2, -1);
        // The open file's tint wins over the hover fill, so the pointer does not hide which file
        // is open.
        if (current) {
            QColor tint = Theme::accent();
            tint.setAlphaF(0.12);
            p->setPen(Qt::NoPen);
            p->setBrush(tint);
            p->drawRoundedRect(r, 6, 6);
        } else if (option.state & QStyle::State_MouseOver) {
            p->setPen(Qt::NoPen);
            p->setBrush(Theme::surface3());
            p->drawRoundedRect(r, 6, 6);
        }
        // Depth 2 in a row starting at 0 gives x = 14 * 2 + 4 = 32: the icon column covers 32 to
        // 43 and the label starts at 32 + 18 = 50.
        const int x = option.rect.left() + 14 * index.data(DepthRole).toInt() + 4;
        const QRect icon(x, option.rect.top(), 12, option.rect.height());
        // An empty symbol marks a link: rows() leaves it empty for those, and the arrow is drawn
        // as text instead.
        if (const QString symbol = index.data(SymbolRole).toString(); !symbol.isEmpty()) {
            const int side = index.data(FolderRole).toBool() ? 9 : 11;
            // Both sides are odd, so the integer halves, 4 for 9 and 5 for 11, leave the box
            // exactly centred on the icon column's middle pixel.
            const QRect box(icon.center().x() - side / 2, icon.center().y() - side / 2, side, side);
            Icons::icon(symbol, Theme::textTertiary()).paint(p, box);
        } else {
            p->setPen(Theme::textTertiary());
            p->setFont(Theme::systemFont(11));
            p->drawText(icon, Qt::AlignCenter, QStringLiteral("\u21aa"));  // a link
        }
        const QRect label(x + 18, option.rect.top(), option.rect.right() - x - 20, option.rect.height());
        p->setFont(Theme::systemFont(12.5));
        p->setPen(current ? Theme::accent() : Theme::text());
        const QString text = p->fontMetrics().elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, label.width());
        p->drawText(label, Qt::AlignVCenter | Qt::AlignLeft, text);
        p->restore();
    }
};

QToolButton* closeButton(QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setText(QStringLiteral("\u2715"));
    b->setToolTip(QStringLiteral("Close (Esc)"));
    // The button's text is a bare symbol, so screen readers need a name in words.
    b->setAccessibleName(QStringLiteral("Close"));
    b->setAutoRaise(true);
    Styles::symbolToolButton(b);
    return b;
}

} // namespace

// Builds the tree column and the editor column, connects them, then starts the timer. The prompts
// and the hand-over to the system are function members, and the other methods go through them
// instead of calling the dialogs directly.
CodePanel::CodePanel(const QString& repo, std::function<void()> close, QWidget* parent)
    : QWidget(parent), m_repo(repo), m_close(std::move(close))
{
    askSave = [this](const QString& name, std::function<void(Answer)> answer) {
        alertPrompts().ask(Question{QStringLiteral("Save changes to %1?").arg(name), QString(),
                                    {QStringLiteral("Save"), QStringLiteral("Don't save"), QStringLiteral("Cancel")},
                                    std::nullopt, {}, std::nullopt},
                           this, [answer = std::move(answer)](const vesk::Answer& a) {
                               // The numbers follow the order of the button labels above: 0 is
                               // Save, 1 is Don't save. Any other reply counts as cancel, which
                               // keeps the edits and stops the pending action.
                               answer(a.is(0) ? Answer::save : a.is(1) ? Answer::dontSave : Answer::cancel);
                           });
    };
    showSaveError = [this](const QString& error) {
        alertPrompts().inform(QStringLiteral("The file could not be saved."), error, this);
    };
    handToSystem = [](const QString& path) { SystemOpen::open(path); };

    setAttribute(Qt::WA_StyledBackground);
    setObjectName(QStringLiteral("codePanel"));
    Styles::panelFrame(this);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(1, 1, 1, 1);
    row->setSpacing(0);

    // The tree column.
    auto* column = new QWidget(this);
    column->setFixedWidth(280);
    column->setAttribute(Qt::WA_StyledBackground);
    QColor half = Theme::surface2();
    half.setAlphaF(0.5);
    column->setObjectName(QStringLiteral("codeTree"));
    Styles::sideColumn(column, half);
    auto* col = new QVBoxLayout(column);
    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);
    col->addWidget(Theme::sectionLabel(QStringLiteral("Files"), column));
    m_search = new QLineEdit(column);
    m_search->setPlaceholderText(QStringLiteral("Search by name"));
    m_search->setFixedHeight(30);
    Styles::searchField(m_search);
    col->addWidget(m_search);
    m_list = new QListWidget(column);
    m_list->setItemDelegate(new RowDelegate(m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setUniformItemSizes(true);
    Styles::transparentList(m_list);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    col->addWidget(m_list, 1);
    row->addWidget(column);
    auto* divider = new QFrame(this);
    divider->setFixedWidth(1);
    Styles::divider(divider);
    row->addWidget(divider);

    // The right column.
    auto* right = new QWidget(this);
    auto* rl = new QVBoxLayout(right);
    rl->setContentsMargins(0, 0, 0, 0);
    rl->setSpacing(0);
    auto* header = new QWidget(right);
    header->setFixedHeight(50);
    auto* hl = new QHBoxLayout(header);
    hl->setContentsMargins(16, 0, 12, 0);
    hl->setSpacing(10);
    m_title = Theme::plainLabel(QStringLiteral("Code"), Theme::systemFont(13, QFont::DemiBold), Theme::text(), header);
    m_title->setMinimumWidth(40);
    hl->addWidget(m_title, 0);
    m_modifiedLabel = Theme::plainLabel(QStringLiteral("modified"), Theme::systemFont(11.5), Theme::amber(), header);
    hl->addWidget(m_modifiedLabel);
    hl->addStretch(1);
    m_saveButton = new VeskButton(QStringLiteral("Save"), false, header);
    m_addButton = new VeskButton(QStringLiteral("Add to board"), false, header);
    hl->addWidget(m_saveButton);
    hl->addWidget(m_addButton);
    auto* closer = closeButton(header);
    hl->addWidget(closer);
    rl->addWidget(header);
    auto* hdiv = new QFrame(right);
    hdiv->setFixedHeight(1);
    Styles::divider(hdiv);
    rl->addWidget(hdiv);

    m_banner = new QWidget(right);
    m_banner->setFixedHeight(40);
    m_banner->setAttribute(Qt::WA_StyledBackground);
    QColor amber = Theme::amber();
    amber.setAlphaF(0.10);
    Styles::roundedFill(m_banner, amber);
    auto* bl = new QHBoxLayout(m_banner);
    bl->setContentsMargins(16, 0, 12, 0);
    bl->addWidget(Theme::plainLabel(QStringLiteral("\u26a0"), Theme::systemFont(13), Theme::amber(), m_banner));
    bl->addWidget(Theme::plainLabel(QStringLiteral("The file changed on disk (maybe by an agent)."), Theme::systemFont(12), Theme::text(), m_banner));
    bl->addStretch(1);
    auto* reloadButton = new VeskButton(QStringLiteral("Reload"), true, m_banner);
    auto* keepButton = new VeskButton(QStringLiteral("Keep mine"), false, m_banner);
    bl->addWidget(reloadButton);
    bl->addWidget(keepButton);
    rl->addWidget(m_banner);

    m_noteLabel = Theme::wrappedLabel(QString(), Theme::systemFont(12), Theme::amber(), right);
    m_noteLabel->setContentsMargins(16, 8, 16, 8);
    rl->addWidget(m_noteLabel);

    // Holds the empty page and the current editor; load adds an editor when another file opens,
    // and refreshHeader goes back to the empty page when there is no file.
    m_stack = new QStackedWidget(right);
    m_empty = new QWidget(m_stack);
    auto* el = new QVBoxLayout(m_empty);
    el->addStretch(1);
    auto* glyph = Theme::plainLabel(QStringLiteral("</>"), Theme::systemFont(34, QFont::Light), Theme::textTertiary(), m_empty);
    glyph->setAlignment(Qt::AlignCenter);
    el->addWidget(glyph);
    auto* pick = Theme::plainLabel(QStringLiteral("Pick a file in the tree."), Theme::systemFont(14), Theme::textSecondary(), m_empty);
    pick->setAlignment(Qt::AlignCenter);
    el->addWidget(pick);
    auto* hint = Theme::plainLabel(QStringLiteral("Save edits with Ctrl+S; find in file with Ctrl+F."), Theme::systemFont(11.5),
                                   Theme::textTertiary(), m_empty);
    hint->setAlignment(Qt::AlignCenter);
    el->addWidget(hint);
    el->addStretch(1);
    m_stack->addWidget(m_empty);
    rl->addWidget(m_stack, 1);
    row->addWidget(right, 1);

    connect(m_search, &QLineEdit::textChanged, this, &CodePanel::setQuery);
    connect(m_list, &QListWidget::itemClicked, this, &CodePanel::rowClicked);
    connect(m_list, &QWidget::customContextMenuRequested, this, &CodePanel::rowMenu);
    connect(m_saveButton, &QPushButton::clicked, this, [this] { save(); });
    connect(m_addButton, &QPushButton::clicked, this, [this] {
        if (m_file)
            addToBoard(*m_file);
    });
    connect(closer, &QToolButton::clicked, this, &CodePanel::requestClose);
    connect(reloadButton, &QPushButton::clicked, this, &CodePanel::reload);
    connect(keepButton, &QPushButton::clicked, this, &CodePanel::keepMine);
    auto* saveKey = new QShortcut(QKeySequence::Save, this);
    // Ctrl+S works while the focus is in the panel or in one of its children, such as the editor
    // or the search field, and not elsewhere in the window.
    saveKey->setContext(Qt::WidgetWithChildrenShortcut);
    connect(saveKey, &QShortcut::activated, this, [this] {
        if (hasUnsavedEdits())
            save();
    });

    m_poll = new QTimer(this);
    m_poll->setInterval(1000);
    connect(m_poll, &QTimer::timeout, this, [this] {
        checkDisk();
        // With a query set the timer leaves the list alone, since rows() would then go through the
        // repository's files again each second. The hits are renewed when the query changes or a
        // file is loaded.
        if (m_query.isEmpty())
            rebuildList();  // the tree follows the file system
    });
    m_poll->start();

    // Both use widgets made above, so they must stay at the end of the constructor.
    rebuildList();
    refreshHeader();
}

CodePanel::~CodePanel() = default;

QString CodePanel::relative(const QString& path) const { return relativePath(m_repo, path); }

// Gives no value for a missing file as well as for a date the file system cannot tell; checkDisk
// takes either as nothing to compare.
std::optional<QDateTime> CodePanel::modified(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return std::nullopt;
    const QDateTime date = info.lastModified().toUTC();
    if (!date.isValid())
        return std::nullopt;
    return date;
}

void CodePanel::open(const QString& path)
{
    // A click on the open file's own row ends here, so it neither asks about edits nor reads the
    // file again.
    if (m_file == path)
        return;
    // When load refuses the new path, the file shown before stays open with its text.
    confirmDiscard([this, path] { load(path); });
}

namespace {

// Larger Markdown files open read-only (kEditorLimit); past this they go to the system.
constexpr qint64 kPanelReadLimit = 16'000'000;

} // namespace

// Returns true once the file is in the editor. Each failure returns before a member is changed,
// and checkDisk and reload count on that: after false the old file, text and date still stand.
bool CodePanel::load(const QString& path)
{
    const FileKind kind = fileKind(path);
    if (kind != FileKind::markdown && kind != FileKind::text) {
        handToSystem(path);
        return false;
    }
    FileProblem problem = FileProblem::none;
    const std::optional<QByteArray> bytes = readUserFile(path, kPanelReadLimit, &problem);
    // The text with line feeds only; a save writes it back with the file's own line ends.
    std::optional<TextForm> form = bytes ? TextForm::decode(*bytes) : std::nullopt;
    // The form is missing both when the read failed and when the bytes did not decode.
    if (!form) {
        // A device or a pipe behind the name is neither shown nor handed on.
        if (problem != FileProblem::notRegular && problem != FileProblem::missing)
            handToSystem(path);
        return false;
    }
    // The first reason that applies becomes the note, and a note that is not empty is also what
    // makes the file read-only. The size test holds for Markdown alone: by the figure in its
    // message, a 900 KB Markdown file is read-only while a source file of that size can be edited.
    QString note;
    if (!resolvesInside(m_repo, path))
        note = QStringLiteral("This file lies outside the repository (through a link); it opens read-only.");
    else if (kind == FileKind::markdown && QFileInfo(path).size() > kEditorLimit)
        note = QStringLiteral("This Markdown file is larger than the editor edits (800 KB); it opens read-only.");
    else if (!CodeEditor::keepsText(form->text()))
        note = QStringLiteral("This file holds characters the editor cannot keep as they are; it opens read-only.");
    // Must be worked out before m_file takes the new path, or it would be true for every file.
    const bool sameFile = m_file == path;
    m_file = path;
    m_form = std::move(*form);
    // Read from m_form, because form was moved from on the line before.
    m_text = m_form.text();
    m_saved = m_text;
    m_modified = modified(path);
    m_changedOnDisk = false;
    m_readOnly = !note.isEmpty();
    m_note = note;
    if (sameFile && m_editor) {
        // Keeps cursor and scroll position where they fit. The editor does not emit `edited` for
        // this call, which is why m_text and m_saved are set here by hand.
        m_editor->setText(m_text);
        m_editor->setReadOnly(m_readOnly);
    } else {
        // A new editor for every file: undo history, selection and scroll start afresh.
        if (m_editor)
            m_editor->deleteLater();
        m_editor = new CodeEditor(m_text, QFileInfo(path).suffix(), m_stack);
        m_editor->setReadOnly(m_readOnly);
        m_stack->addWidget(m_editor);
        // The signal carries the whole text, so m_text can simply be replaced; save writes m_text
        // and does not ask the editor.
        connect(m_editor, &CodeEditor::edited, this, [this](const QString& text) {
            m_text = text;
            refreshHeader();
        });
    }
    m_stack->setCurrentWidget(m_editor);
    refreshHeader();
    rebuildList();
    return true;
}

// Replaces the text as if the user had typed it. It goes to the inner text view because
// CodeEditor::setText mutes `edited`, and m_text would then keep the old text.
void CodePanel::setText(const QString& text)
{
    if (m_editor)
        m_editor->textEdit()->setPlainText(text);  // reported back through `edited`
}

bool CodePanel::save()
{
    // True means that nothing stands in the way of going on, not that a file was written: no file,
    // no change and read-only all count as done.
    if (!m_file || m_text == m_saved || m_readOnly)
        return true;
    std::string error;
    const QByteArray bytes = m_form.encode(m_text);
    // On failure m_saved stays as it was, so the text still counts as unsaved and confirmDiscard
    // does not go on.
    if (!writeFileAtomic(m_file->toStdString(), bytes.toStdString(), &error, usersOwnFile())) {
        showSaveError(QString::fromStdString(error));
        return false;
    }
    // The next save encodes from the form of the bytes now on disk; if they do not decode, the
    // earlier form is kept.
    if (std::optional<TextForm> written = TextForm::decode(bytes))
        m_form = std::move(*written);
    m_saved = m_text;
    // Taken after the write, so that the next checkDisk does not see the panel's own save as a
    // change from outside.
    m_modified = modified(*m_file);
    m_changedOnDisk = false;
    refreshHeader();
    return true;
}

// Runs `go` at once when there is nothing to lose, otherwise after the user's answer, which may
// come later. Whatever `go` needs must therefore be captured by value.
void CodePanel::confirmDiscard(std::function<void()> go)
{
    if (!hasUnsavedEdits()) {
        go();
        return;
    }
    // The panel may be gone by the time the answer comes, so it is held through a QPointer and
    // checked first.
    askSave(QFileInfo(*m_file).fileName(), [self = QPointer<CodePanel>(this), go = std::move(go)](Answer answer) {
        if (!self)
            return;
        // The edits as they are now.
        if (answer == Answer::save && self->hasUnsavedEdits() && !self->save())
            return;
        // Reached after a save that worked, after Don't save, and also when the edits went away
        // while the question was open.
        if (answer != Answer::cancel)
            go();
    });
}

void CodePanel::checkDisk()
{
    if (!m_file)
        return;
    const std::optional<QDateTime> date = modified(*m_file);
    // Skips a file that is gone, whose text stays in the editor, a date already known, and a
    // change the banner already shows.
    if (!date || date == m_modified || m_changedOnDisk)
        return;
    if (hasUnsavedEdits()) {
        // m_modified keeps the old date here: the change is settled by Reload, Keep mine or a
        // save, and each of them takes the new date.
        m_changedOnDisk = true;
        refreshHeader();
        return;
    }
    // Without unsaved edits the new content replaces the old without a question.
    if (!load(*m_file)) {
        // It no longer opens in the editor: handed to the system once, for this date; the
        // editor keeps the old text read-only so that a save cannot overwrite the new file.
        m_modified = date;
        m_readOnly = true;
        m_note = QStringLiteral("The file changed on disk into something the editor does not open; it was handed to the system.");
        if (m_editor)
            m_editor->setReadOnly(true);
        refreshHeader();
    }
}

// Drops the user's edits without asking, since the banner's button is the decision. If the file
// cannot be loaded the edits remain, and the flag is set again so that the banner stays.
void CodePanel::reload()
{
    if (!m_file)
        return;
    m_changedOnDisk = false;
    if (!load(*m_file))
        m_changedOnDisk = true;
    refreshHeader();
}

// Accepts the disk's present date as known and leaves text and file alone. With 10:00 known and
// 10:05 on disk, 10:05 becomes the known date; a further write at 10:09 brings the banner back,
// while a save before that overwrites the 10:05 version.
void CodePanel::keepMine()
{
    m_changedOnDisk = false;
    if (m_file)
        m_modified = modified(*m_file);
    refreshHeader();
}

void CodePanel::addToBoard(const QString& path)
{
    // The file may be another one than the open file, when it comes from the row menu; the
    // question is still about the open file's edits. The path is copied into the lambda because
    // the Add button passes m_file's own string.
    confirmDiscard([this, path] {
        if (addFileToBoard)
            addFileToBoard(path);
        if (m_close)
            m_close();
    });
}

void CodePanel::requestClose()
{
    confirmDiscard([this] {
        if (m_close)
            m_close();
    });
}

void CodePanel::keyPressEvent(QKeyEvent* event)
{
    // The editor uses Esc itself while its find bar is shown, so from there the first Esc closes
    // the bar and the next one asks to close the panel.
    if (event->key() == Qt::Key_Escape) {
        requestClose();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CodePanel::setQuery(const QString& query)
{
    if (m_query == query)
        return;
    // Set before the field is changed: setText emits textChanged, which calls this method again,
    // and the check above then ends that inner call.
    m_query = query;
    if (m_search->text() != query)
        m_search->setText(query);
    rebuildList();
}

void CodePanel::toggleFolder(const QString& path)
{
    // remove tells whether the path was in the set, so one call both closes an open folder and
    // finds out that a closed one must be added. Open folders inside a closed one stay in the set
    // and show open again with it.
    if (!m_expanded.remove(path))
        m_expanded.insert(path);
    rebuildList();
}

// Works out the rows afresh from disk, query and open folders. A query gives a flat list of files
// labelled with their relative paths; without one the rows are the tree, each parent directly
// before its children.
std::vector<CodePanel::Row> CodePanel::rows() const
{
    std::vector<Row> out;
    if (m_repo.isEmpty())
        return out;
    if (!m_query.isEmpty()) {
        int shown = 0;
        for (const QString& f : FileNode::allFiles(m_repo, 5000)) {
            const QString rel = relative(f);
            // The whole relative path is matched, not just the file name: "ui/" finds the files
            // below a folder ui.
            if (!rel.contains(m_query, Qt::CaseInsensitive))
                continue;
            const bool link = QFileInfo(f).isSymLink();
            out.push_back({rel, 0, f, false, link, m_file == f, link ? QString() : QStringLiteral("doc")});
            // Counts matches, not files looked at, and stops at the 200th row.
            if (++shown == 200)
                break;
        }
        return out;
    }
    std::function<void(const FileNode&, int)> tree = [&](const FileNode& node, int depth) {
        const QString symbol = node.isLink ? QString()
                               : node.isFolder ? (m_expanded.contains(node.path) ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"))
                                               : QStringLiteral("doc");
        out.push_back({node.name(), depth, node.path, node.isFolder, node.isLink, m_file == node.path, symbol});
        // Children are asked for in open folders alone, so a closed folder costs no directory
        // listing below it.
        if (node.isFolder && m_expanded.contains(node.path)) {
            const auto children = node.children();
            for (const FileNode& child : *children)
                tree(child, depth + 1);
        }
    };
    // The repository itself gets no row; its children start at depth 0.
    const FileNode root{m_repo, true, false};
    const auto children = root.children();
    for (const FileNode& child : *children)
        tree(child, 0);
    return out;
}

// Deletes the items and makes new ones, so a QListWidgetItem pointer must not be kept across a
// call. The scroll value is saved because clear() loses it, and updates are off meanwhile so that
// the empty list is not painted.
void CodePanel::rebuildList()
{
    const int scroll = m_list->verticalScrollBar() ? m_list->verticalScrollBar()->value() : 0;
    m_list->setUpdatesEnabled(false);
    m_list->clear();
    for (const Row& r : rows()) {
        auto* item = new QListWidgetItem(r.label, m_list);
        item->setData(PathRole, r.path);
        item->setData(DepthRole, r.depth);
        item->setData(FolderRole, r.folder);
        item->setData(LinkRole, r.link);
        item->setData(CurrentRole, r.current);
        item->setData(OpenRole, m_expanded.contains(r.path));
        item->setData(SymbolRole, r.icon);
        item->setToolTip(r.link ? QStringLiteral("Link to %1").arg(QFileInfo(r.path).symLinkTarget()) : QString());
    }
    m_list->verticalScrollBar()->setValue(scroll);
    m_list->setUpdatesEnabled(true);
}

void CodePanel::rowClicked(QListWidgetItem* item)
{
    // Copied out first: toggleFolder and open can both rebuild the list, which deletes this item.
    const QString path = item->data(PathRole).toString();
    if (item->data(FolderRole).toBool())
        toggleFolder(path);
    else
        open(path);
}

void CodePanel::rowMenu(const QPoint& pos)
{
    QListWidgetItem* item = m_list->itemAt(pos);
    if (!item)
        return;
    // The menu's actions hold the path and not the item, because the timer can rebuild the list
    // while the menu is open.
    const QString path = item->data(PathRole).toString();
    auto* menu = new QMenu(this);
    // The menu is a child of the panel; without this, one menu per right click would pile up until
    // the panel goes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Add to board"), this, [this, path] { addToBoard(path); });
    menu->addAction(QStringLiteral("Show in folder"), this, [path] { SystemOpen::reveal(path); });
    // The position comes in viewport coordinates, the same that itemAt takes, so it is mapped from
    // the viewport and not from the list.
    Floating::popup(menu, m_list->viewport()->mapToGlobal(pos));
}

// Sets the header, banner, note and empty page from the members alone, so it can be called at any
// time and repeated without harm.
void CodePanel::refreshHeader()
{
    m_title->setText(m_file ? relative(*m_file) : QStringLiteral("Code"));
    m_modifiedLabel->setVisible(hasUnsavedEdits());
    m_saveButton->setVisible(m_file.has_value());
    m_addButton->setVisible(m_file.has_value());
    // Save is visible for any open file but can be pressed only when there are edits that may be
    // written.
    m_saveButton->setEnabled(hasUnsavedEdits() && !m_readOnly);
    m_saveButton->setPrimary(hasUnsavedEdits() && !m_readOnly);
    m_banner->setVisible(m_changedOnDisk);
    m_noteLabel->setText(m_note);
    m_noteLabel->setVisible(!m_note.isEmpty());
    if (!m_file)
        m_stack->setCurrentWidget(m_empty);
}

} // namespace vesk

#include "moc_code_panel.cpp"
