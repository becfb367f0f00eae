/*
 * Builds three read-only widgets that show a file tile: a polled folder listing, a preview of one
 * file, and a text snapshot with a copy button. The folder and file cards resolve the tile to a
 * path through BoardFiles::tilePath and hand opening and revealing to SystemOpen, except Markdown
 * files in a listing, which go to the notes studio. The folder card relists on a timer and resets
 * its model only when the paths differ, while the file card examines its file once, in its
 * constructor. Private helpers give the cards a wrapping button row, a row painter and one shared
 * icon provider.
 */
#include "files/ui/file_cards.h"

#include "ui_kit/floating.h"

#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/icons.h"
#include "common/text_file.h"
#include "files/board_files.h"
#include "files/ui/code_lines_view.h"
#include "files/ui/note_studio.h"
#include "studios/ui/system_open.h"

#include <QAbstractListModel>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListView>
#include <QMenu>
#include <QPdfDocument>
#include <QPainter>
#include <QPdfView>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

namespace vesk {

namespace {

// Colours the widget through its palette's Window role. A plain child widget does not paint that
// role by itself, so without the auto-fill flag the colour would not show.
void paintBackground(QWidget* w, const QColor& color)
{
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
}

QWidget* divider(QWidget* parent)
{
    auto* d = new QWidget(parent);
    d->setFixedHeight(1);
    Look::setBackground(d, Theme::border());
    return d;
}

// The ignored horizontal size policy keeps a long path from widening the card: the label takes
// whatever width the layout leaves it. The tooltip holds the whole text for when the label is cut.
QLabel* pathLabel(const QString& text, QWidget* parent)
{
    auto* label = Theme::plainLabel(text, Theme::systemFont(11), Theme::textTertiary(), parent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setToolTip(text);
    return label;
}

// The provider is built at the first call and then shared by all cards, so it is not constructed
// during static initialisation, before the application object exists.
const QFileIconProvider& iconProvider()
{
    static const QFileIconProvider provider;
    return provider;
}

// Lays its items out in rows, aligned as asked, and starts a new row when the next item does
// not fit: a row of buttons that stacks them on a narrow card instead of cutting one off.
class WrapRow : public QLayout {
public:
    WrapRow(Qt::Alignment align, int spacing) : m_align(align) { setSpacing(spacing); setContentsMargins(0, 0, 0, 0); }
    // The layout owns its items, and the QLayout base does not delete them, so they are taken out
    // and deleted here. Deleting the item of a widget leaves the widget itself to its parent.
    ~WrapRow() override
    {
        while (QLayoutItem* item = takeAt(0))
            delete item;
    }

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int i) const override { return i >= 0 && i < m_items.size() ? m_items.at(i) : nullptr; }
    QLayoutItem* takeAt(int i) override { return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr; }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    // A dry run of the same code that places the items, so the height promised to the parent
    // layout matches what setGeometry later uses.
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    // The preferred size is everything on one row: buttons 60 and 150 wide with a spacing of 8 ask
    // for 218. The gap is added only once something is already in the row.
    QSize sizeHint() const override
    {
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : shown()) {
            width += (width ? spacing() : 0) + item->sizeHint().width();
            height = std::max(height, item->sizeHint().height());
        }
        return {width, height};
    }
    // The minimum width is that of the widest single item, not the sum, because the items can be
    // stacked. This is what lets a card get narrower than its row of buttons; the height for
    // stacked rows comes from heightForWidth.
    QSize minimumSize() const override
    {
        int width = 0;
        int height = 0;
        for (QLayoutItem* item : shown()) {
            width = std::max(width, item->minimumSize().width());
            height = std::max(height, item->minimumSize().height());
        }
        return {width, height};
    }
    void setGeometry(const QRect& rect) override
    {
        // The base class records the rectangle, so that geometry() answers correctly, before the
        // items are placed in it.
        QLayout::setGeometry(rect);
        arrange(rect, true);
    }

private:
    // Leaves out items that report themselves empty, such as those of hidden widgets, so they take
    // neither room nor spacing.
    QList<QLayoutItem*> shown() const
    {
        QList<QLayoutItem*> out;
        for (QLayoutItem* item : m_items)
            if (!item->isEmpty())
                out << item;
        return out;
    }
    // Places the items when `apply` is set; returns the height the rows take.
    int arrange(const QRect& rect, bool apply) const
    {
        // Fills rows greedily. With items 60 and 150 wide, both 28 high, and a spacing of 8, a
        // width of 218 holds both in one row of height 28; at 200 the second would reach 218, so
        // it starts a new row and the result is 28 + 8 + 28 = 64.
        const QList<QLayoutItem*> items = shown();
        int y = rect.y();
        qsizetype first = 0;
        while (first < items.size()) {
            // As many items as fit (at least one), each at its preferred size.
            qsizetype end = first;
            int width = 0;
            int height = 0;
            while (end < items.size()) {
                const QSize hint = items.at(end)->sizeHint();
                // An item wider than the whole row counts as just the row's width. Together with
                // the `end > first` test, which accepts the first item of a row whatever its size,
                // this makes each pass of the outer loop consume at least one item, so the loop
                // ends.
                const int wider = width + (end > first ? spacing() : 0) + std::min(hint.width(), rect.width());
                if (end > first && wider > rect.width())
                    break;
                width = wider;
                height = std::max(height, hint.height());
                ++end;
            }
            if (apply) {
                // The row is shifted by the space it leaves free: half of it when centred, all of
                // it when right-aligned. Any other alignment starts at the left edge.
                int x = rect.x();
                if (m_align & Qt::AlignHCenter)
                    x += (rect.width() - width) / 2;
                else if (m_align & Qt::AlignRight)
                    x += rect.width() - width;
                for (qsizetype i = first; i < end; ++i) {
                    const QSize hint = items.at(i)->sizeHint();
                    // This must be the same clamp as in the measuring loop above, or the placed
                    // items would not add up to the `width` used for the alignment.
                    const int w = std::min(hint.width(), rect.width());
                    items.at(i)->setGeometry(QRect(x, y, w, hint.height()));
                    x += w + spacing();
                }
            }
            // Spacing goes between rows only, so the returned height has no gap after the last
            // one.
            y += height + (end < items.size() ? spacing() : 0);
            first = end;
        }
        return y - rect.y();
    }

    Qt::Alignment m_align;
    QList<QLayoutItem*> m_items;
};

// A folder row drawn as a borderless button: 26 high, the entry's icon at 16 x 16 and its
// name, 12 from either side and 8 between them; lit while the pointer is over it.
class FolderRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The width can be 0 because a list view in its default top-to-bottom mode stretches rows to
    // its viewport. The height must stay the same for all rows, as the list is set to uniform item
    // sizes.
    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override { return {0, 26}; }
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const QRect r = option.rect;
        if (option.state & QStyle::State_MouseOver)
            p->fillRect(r, Theme::surface2());
        // For a row 200 wide starting at 0, the icon covers 12 to 27, the text starts at 27 + 1 +
        // 8 = 36 and is 199 - 12 - 27 - 8 = 152 wide, which leaves 12 free on the right. The
        // inclusive right() of QRect is why the + 1 appears; the maximum with 0 covers a row too
        // narrow for any text.
        const QRect icon(r.left() + 12, r.top() + (r.height() - 16) / 2, 16, 16);
        // Asking for the decoration here is what triggers the icon lookup in the model. The view
        // paints only rows in sight, so entries that are never scrolled to cost no lookup.
        index.data(Qt::DecorationRole).value<QIcon>().paint(p, icon);
        const QFont font = Theme::systemFont(12.5);
        const QRect text(icon.right() + 1 + 8, r.top(), std::max(0, r.right() - 12 - icon.right() - 8), r.height());
        p->setFont(font);
        p->setPen(Theme::text());
        p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, text.width()));
        p->restore();
    }
};

} // namespace

// The folder's entries as rows; an entry's icon is looked up when its row is first drawn.
class FolderCard::Entries : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    const QFileInfoList& entries() const { return m_entries; }
    // Replaces the whole listing. The icon slots are cleared and resized together with the
    // entries, inside the reset, because data() indexes both by the same row.
    void set(const QFileInfoList& entries)
    {
        beginResetModel();
        m_entries = entries;
        m_icons.assign(size_t(entries.size()), std::nullopt);
        endResetModel();
    }
    int lookups() const { return m_lookups; }

    int rowCount(const QModelIndex& parent) const override { return parent.isValid() ? 0 : int(m_entries.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || index.row() >= m_entries.size())
            return {};
        const QFileInfo& entry = m_entries.at(index.row());
        switch (role) {
        case Qt::DisplayRole:
            return entry.fileName();
        case Qt::DecorationRole: {
            // An empty optional means "not looked up yet", which differs from a lookup that
            // returned a null icon; the latter is cached too and not repeated.
            std::optional<QIcon>& icon = m_icons[size_t(index.row())];
            if (!icon) {
                icon = iconProvider().icon(entry);
                ++m_lookups;
            }
            return *icon;
        }
        case Qt::UserRole:
            return entry.absoluteFilePath();
        default:
            return {};
        }
    }

private:
    QFileInfoList m_entries;
    // Mutable because the cache is filled from data(), which is const. It has one slot per entry,
    // in the same order.
    mutable std::vector<std::optional<QIcon>> m_icons;
    // Counts lookups over the life of the model; a new listing does not set it back to zero.
    mutable int m_lookups = 0;
};

// --- Folder card -----------------------------------------------------------------------------

FolderCard::FolderCard(const Tile& tile, NoteStudio& notes, QWidget* parent)
    : QWidget(parent), m_tile(tile), m_notes(notes)
{
    paintBackground(this, Theme::surface1());
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = pathLabel(tile.file.value_or(QString()), this);
    header->setContentsMargins(12, 0, 12, 0);
    header->setFixedHeight(30);
    col->addWidget(header);
    col->addWidget(divider(this));
    m_message = Theme::plainLabel(QString(), Theme::systemFont(12), Theme::textTertiary(), this);
    m_message->setContentsMargins(12, 12, 12, 12);
    col->addWidget(m_message);
    // The message label, the model and the list must exist before relist() runs at the end of this
    // constructor, since it fills the model and sets the message.
    m_entries = new Entries(this);
    m_list = new QListView(this);
    m_list->setModel(m_entries);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(16, 16));
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Mouse tracking and the hover attribute make the view follow the pointer with no button
    // pressed; the delegate relies on the resulting mouse-over state to light a row.
    m_list->setMouseTracking(true);
    m_list->viewport()->setAttribute(Qt::WA_Hover);
    m_list->viewport()->setCursor(Qt::PointingHandCursor);
    m_list->setItemDelegate(new FolderRowDelegate(m_list));
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    Look::setTransparent(m_list);
    connect(m_list, &QListView::clicked, this, [this](const QModelIndex& index) { open(index.data(Qt::UserRole).toString()); });
    connect(m_list, &QListView::customContextMenuRequested, this, [this](const QPoint& at) {
        // The position of this signal is in viewport coordinates for a scroll area, which is what
        // indexAt expects and why the menu is placed relative to the viewport. A click below the
        // last row gives an invalid index and no menu.
        const QModelIndex index = m_list->indexAt(at);
        if (!index.isValid())
            return;
        // The path is copied out now, as a relisting while the menu is open can reset the model
        // and make the index stale.
        const QString path = index.data(Qt::UserRole).toString();
        auto* menu = new QMenu(this);
        // Without this, each right click would leave another menu behind as a child of the card
        // until the card is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction(QStringLiteral("Show in File Manager"), [path] { SystemOpen::reveal(path); });
        Floating::popup(menu, Floating::screenPoint(m_list->viewport(), at));
    });
    col->addWidget(m_list, 1);
    auto* timer = new QTimer(this);
    timer->setInterval(2000);
    connect(timer, &QTimer::timeout, this, &FolderCard::relist);
    timer->start();
    // Fills the card at once instead of after the first timer interval.
    relist();
}

// Reads the disk on each call and does not touch the rows shown. An unresolved tile path gives an
// empty list; the filter does not ask for hidden entries, so they are left out.
QFileInfoList FolderCard::files() const
{
    const QString folder = BoardFiles::tilePath(m_tile);
    if (folder.isEmpty())
        return {};
    QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    // Folders sort before files, then by name. The stable sort keeps entries whose names compare
    // equal in the order the listing gave them.
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.isDir() != b.isDir())
            return a.isDir();
        return BoardFiles::compareNames(a.fileName(), b.fileName()) < 0;
    });
    // The cut comes after the sort, so the 40 kept are the first in display order: a folder with
    // 50 subfolders and 10 files shows 40 subfolders and no file.
    if (entries.size() > 40)
        entries.resize(40);
    return entries;
}

void FolderCard::relist()
{
    const QFileInfoList entries = files();
    const auto samePaths = [&] {
        const QFileInfoList& shown = m_entries->entries();
        // Compares paths in order, and the four-iterator form also reports lists of different
        // length as unequal. An added, removed or renamed entry among those listed causes a reset;
        // a file whose contents alone changed does not.
        return std::equal(entries.begin(), entries.end(), shown.begin(), shown.end(),
                          [](const QFileInfo& a, const QFileInfo& b) { return a.absoluteFilePath() == b.absoluteFilePath(); });
    };
    // An unchanged listing keeps the rows, their icons and the scroll position.
    if (!samePaths())
        m_entries->set(entries);
    const QString folder = BoardFiles::tilePath(m_tile);
    QString message;
    // An empty listing has two causes, so the folder is checked again to tell an existing one
    // without visible entries from one that is missing or has no path.
    if (entries.isEmpty())
        message = !folder.isEmpty() && QFileInfo::exists(folder) ? QStringLiteral("Folder is empty") : QStringLiteral("Folder not found");
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

void FolderCard::open(const QString& path)
{
    // The suffix is lowercased, so "README.MD" is treated as Markdown too.
    if (QFileInfo(path).suffix().toLower() == QLatin1String("md"))
        m_notes.open(path);
    else
        SystemOpen::open(path);
}

QString FolderCard::message() const
{
    // isHidden() reflects the explicit hide made by relist(), whereas isVisible() would also be
    // false while the card itself is not on screen.
    return m_message->isHidden() ? QString() : m_message->text();
}

QStringList FolderCard::shownNames() const
{
    QStringList names;
    for (const QFileInfo& e : m_entries->entries())
        names << e.fileName();
    return names;
}

int FolderCard::iconsLookedUp() const
{
    return m_entries->lookups();
}

// --- File card -------------------------------------------------------------------------------

FileCard::FileCard(const Tile& tile, QWidget* parent) : QWidget(parent), m_tile(tile)
{
    paintBackground(this, Theme::surface1());
    const QString path = BoardFiles::tilePath(tile);
    const bool exists = !path.isEmpty() && QFileInfo::exists(path);
    // The suffix alone decides between PDF and other handling, and with it the size limit. The PDF
    // layout is used only if the file was also opened; otherwise the picture layout below applies.
    const bool pdf = QFileInfo(path).suffix().toLower() == QLatin1String("pdf");
    // Opened once, so that a device or a pipe behind the name is never read (nor waited for).
    FileProblem problem = FileProblem::none;
    std::unique_ptr<QFile> file = exists ? openUserFile(path, pdf ? kPdfLimit : kPictureLimit, &problem) : nullptr;
    auto* col = new QVBoxLayout(this);
    // The buttons are made before the layouts divide, as both use them. Their handlers capture the
    // path by value, so they act on the path found at construction.
    auto* open = new VeskButton(QStringLiteral("Open"), true, this);
    auto* reveal = new VeskButton(QStringLiteral("Show in File Manager"), false, this);
    connect(open, &QPushButton::clicked, this, [path] { SystemOpen::open(path); });
    connect(reveal, &QPushButton::clicked, this, [path] { SystemOpen::reveal(path); });
    m_open = open;
    m_reveal = reveal;

    if (file && pdf) {
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        m_pdf = new QPdfDocument(this);
        // load() does not take ownership of the device, and the document reads from it later as
        // well. Making the document its parent before releasing the unique_ptr keeps the file
        // alive exactly as long as it is needed.
        file->setParent(m_pdf);
        m_pdf->load(file.release());
        auto* view = new QPdfView(this);
        view->setDocument(m_pdf);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        view->setFrameShape(QFrame::NoFrame);
        QPalette pal = view->palette();
        // QPdfView paints the area around the pages with the Dark role, so setting Window alone
        // would leave a differently coloured surround.
        pal.setColor(QPalette::Dark, Theme::surface1());
        pal.setColor(QPalette::Window, Theme::surface1());
        view->setPalette(pal);
        col->addWidget(view, 1);
        auto* footer = new QWidget(this);
        paintBackground(footer, Theme::surface2());
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        // A document that did not load has no pages, and the caption is then the path alone. With
        // 12 pages it reads like "12 pages · ~/Docs/a.pdf".
        const int pages = m_pdf->pageCount();
        m_caption = pathLabel(pages < 1 ? shortPath(tile) : QStringLiteral("%1 pages \u00b7 %2").arg(pages).arg(shortPath(tile)), footer);
        row->addWidget(m_caption, 1);
        auto* actions = new WrapRow(Qt::AlignRight, 8);
        actions->addWidget(open);
        actions->addWidget(reveal);
        row->addLayout(actions);
        col->addWidget(footer);
        return;
    }

    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);
    auto* picture = new QLabel(this);
    picture->setAlignment(Qt::AlignCenter);
    // Ignoring the size hint keeps a large pixmap from dictating the card's size; the label gets
    // the space left over by the caption and the buttons.
    picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // There are three cases: an opened file gets a thumbnail, one that exists but was not opened
    // gets the icon for its name, and a missing one gets a question mark.
    if (file)
        picture->setPixmap(thumbnail(file.get(), path, QSize(240, 200)));
    else if (exists)
        picture->setPixmap(iconProvider().icon(QFileInfo(path)).pixmap(64, 64));
    else
        picture->setPixmap(Icons::icon(QStringLiteral("questionmark.folder"), Theme::textTertiary()).pixmap(36, 36));
    col->addWidget(picture, 1);
    // A file that exists but is not read (a device, a pipe, too large) says so; a large
    // picture still shows as its icon.
    const bool refused = problem == FileProblem::notRegular || (pdf && problem == FileProblem::tooLarge);
    // A 70,000,000-byte picture exceeds its limit but is not refused here, so it keeps the
    // ordinary caption under its icon. A 600,000,000-byte PDF gets the problem note in red. Only
    // PDFs are refused for size, hence kPdfLimit in the note.
    QString caption = exists ? shortPath(tile) : QStringLiteral("File not found: ") + shortPath(tile);
    if (refused)
        caption = problemNote(problem, shortPath(tile), kPdfLimit);
    m_caption = Theme::wrappedLabel(caption, Theme::systemFont(11), exists && !refused ? Theme::textSecondary() : Theme::red(), this);
    m_caption->setAlignment(Qt::AlignCenter);
    // Caps the wrapped caption at two lines and a little slack, so a long path cannot squeeze out
    // the picture.
    m_caption->setMaximumHeight(QFontMetrics(Theme::systemFont(11)).lineSpacing() * 2 + 2);
    col->addWidget(m_caption);
    auto* row = new WrapRow(Qt::AlignHCenter, 8);
    row->addWidget(open);
    row->addWidget(reveal);
    col->addLayout(row);
    // Only a missing file disables the buttons; one that was refused for preview can still be
    // opened or revealed.
    open->setEnabled(exists);
    reveal->setEnabled(exists);
}

// Works on the text alone. Requiring the slash after the home folder keeps "/home/annex/a" whole
// when home is "/home/ann", while "/home/ann/a" becomes "~/a". The home folder itself is returned
// unchanged.
QString FileCard::shortPath(const Tile& tile)
{
    const QString file = tile.file.value_or(QString());
    const QString home = QDir::homePath();
    if (file.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + file.mid(home.size());
    return file;
}

int FileCard::pages() const
{
    return m_pdf ? m_pdf->pageCount() : 0;
}

QString FileCard::caption() const
{
    return m_caption ? m_caption->text() : QString();
}

bool FileCard::buttonsEnabled() const
{
    return m_open && m_open->isEnabled();
}

QList<QWidget*> FileCard::actions() const
{
    return {m_open, m_reveal};
}

QPixmap FileCard::thumbnail(const QString& path, const QSize& size)
{
    if (const std::unique_ptr<QFile> file = openUserFile(path, kPictureLimit))
        return thumbnail(file.get(), path, size);
    return iconProvider().icon(QFileInfo(path)).pixmap(64, 64);
}

// Reads from the device's current position and does not take ownership of it. Anything that cannot
// be decoded ends in the icon for the path's type.
QPixmap FileCard::thumbnail(QIODevice* file, const QString& path, const QSize& size)
{
    QImageReader reader(file, QFileInfo(path).suffix().toLower().toLatin1());
    if (reader.canRead()) {
        QSize full = reader.size();
        // Large images are shrunk while decoding, which saves memory. For a size of 240 x 200 the
        // bound is 480 x 400, so a 6000 x 4000 photo is read at 480 x 320. An invalid size means
        // the format did not tell it in advance, and the image is then read in full.
        if (full.isValid() && (full.width() > size.width() * 2 || full.height() > size.height() * 2))
            reader.setScaledSize(full.scaled(size * 2, Qt::KeepAspectRatio));
        const QImage image = reader.read();
        // The final scaling fits every decoded image to twice the requested size, and enlarges
        // small ones: 100 x 50 becomes 480 x 240 for a size of 240 x 200.
        if (!image.isNull())
            return QPixmap::fromImage(image.scaled(size * 2, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    return iconProvider().icon(QFileInfo(path)).pixmap(64, 64);
}

// --- Code card -------------------------------------------------------------------------------

CodeCard::CodeCard(const Tile& tile, QWidget* parent) : QWidget(parent), m_tile(tile)
{
    paintBackground(this, Theme::surface1());
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* header = new QWidget(this);
    header->setFixedHeight(38);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->addWidget(pathLabel(tile.file.value_or(QString()), header), 1);
    m_copy = new VeskButton(QStringLiteral("Copy"), false, header);
    connect(m_copy, &QPushButton::clicked, this, &CodeCard::copy);
    row->addWidget(m_copy);
    col->addWidget(header);
    col->addWidget(divider(this));

    // Only the lines on screen are laid out, when painted: a card of a large snapshot costs
    // nothing until it is seen, and little then.
    QFont mono = Theme::terminalFont();
    mono.setPixelSize(12);
    // A tile without a snapshot is shown as empty text.
    m_lines = new CodeLinesView(tile.text.value_or(QString()), mono, this);
    col->addWidget(m_lines, 1);
}

QString CodeCard::gutter(const QString& text)
{
    // There is one more piece than there are line feeds, so "a\nb\n" counts three lines and an
    // empty text counts one.
    const qsizetype n = text.count(QLatin1Char('\n')) + 1;
    QStringList numbers;
    numbers.reserve(n);
    for (qsizetype i = 1; i <= n; ++i)
        numbers << QString::number(i);
    return numbers.join(QLatin1Char('\n'));
}

QString CodeCard::copyLabel() const
{
    return m_copy->text();
}

// Copies the tile's whole snapshot, whatever is selected in the view. The timer has the card as
// its context, so the callback does not run once the card has been destroyed.
void CodeCard::copy()
{
    QApplication::clipboard()->setText(m_tile.text.value_or(QString()));
    m_copy->setText(QStringLiteral("Copied"));
    // The first reset to run shows "Copy" again.
    QTimer::singleShot(1500, this, [this] { m_copy->setText(QStringLiteral("Copy")); });
}

} // namespace vesk

#include "moc_file_cards.cpp"
