#include "files/ui/file_cards.h"

#include "app/ui/theme.h"
#include "app/ui/vesk_button_style.h"
#include "app/ui/icons.h"
#include "files/board_files.h"
#include "files/ui/note_studio.h"
#include "studios/ui/system_open.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileIconProvider>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPdfDocument>
#include <QPdfView>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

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
    d->setStyleSheet(QStringLiteral("background:%1").arg(Theme::css(Theme::border())));
    return d;
}

QLabel* pathLabel(const QString& text, QWidget* parent)
{
    auto* label = Theme::plainLabel(text, Theme::systemFont(11), Theme::textTertiary(), parent);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->setToolTip(text);
    return label;
}

const QFileIconProvider& iconProvider()
{
    static const QFileIconProvider provider;
    return provider;
}

} // namespace

// --- Folder card -----------------------------------------------------------------------------

FolderCard::FolderCard(const Tile& tile, QWidget* parent) : QWidget(parent), m_tile(tile)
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
    m_list = new QListWidget(this);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setIconSize(QSize(16, 16));
    m_list->setUniformItemSizes(true);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    m_list->setStyleSheet(QStringLiteral("QListWidget{background:transparent;color:%1;font-size:12.5px;outline:0}"
                                         "QListWidget::item{height:26px;padding:0 12px}")
                              .arg(Theme::css(Theme::text())));
    connect(m_list, &QListWidget::itemClicked, this, [](QListWidgetItem* item) { open(item->data(Qt::UserRole).toString()); });
    connect(m_list, &QListWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QListWidgetItem* item = m_list->itemAt(at);
        if (!item)
            return;
        const QString path = item->data(Qt::UserRole).toString();
        QMenu menu;
        menu.addAction(QStringLiteral("Show in File Manager"), [path] { SystemOpen::reveal(path); });
        menu.exec(m_list->viewport()->mapToGlobal(at));
    });
    col->addWidget(m_list, 1);
    auto* timer = new QTimer(this);
    timer->setInterval(2000);
    connect(timer, &QTimer::timeout, this, &FolderCard::relist);
    timer->start();
    relist();
}

QFileInfoList FolderCard::files() const
{
    const QString folder = BoardFiles::tilePath(m_tile);
    if (folder.isEmpty())
        return {};
    QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
    std::stable_sort(entries.begin(), entries.end(), [](const QFileInfo& a, const QFileInfo& b) {
        if (a.isDir() != b.isDir())
            return a.isDir();
        return BoardFiles::compareNames(a.fileName(), b.fileName()) < 0;
    });
    if (entries.size() > 40)
        entries.resize(40);
    return entries;
}

void FolderCard::relist()
{
    const QFileInfoList entries = files();
    QStringList now;
    for (const QFileInfo& e : entries)
        now << e.absoluteFilePath();
    QStringList shown;
    for (int i = 0; i < m_list->count(); ++i)
        shown << m_list->item(i)->data(Qt::UserRole).toString();
    if (now != shown || m_list->count() == 0) {
        m_list->clear();
        for (const QFileInfo& e : entries) {
            auto* item = new QListWidgetItem(iconProvider().icon(e), e.fileName(), m_list);
            item->setData(Qt::UserRole, e.absoluteFilePath());
        }
    }
    const QString folder = BoardFiles::tilePath(m_tile);
    QString message;
    if (entries.isEmpty())
        message = !folder.isEmpty() && QFileInfo::exists(folder) ? QStringLiteral("Folder is empty") : QStringLiteral("Folder not found");
    m_message->setText(message);
    m_message->setVisible(!message.isEmpty());
}

void FolderCard::open(const QString& path)
{
    if (QFileInfo(path).suffix().toLower() == QLatin1String("md"))
        NoteStudio::shared().open(path);
    else
        SystemOpen::open(path);
}

QString FolderCard::message() const
{
    return m_message->isHidden() ? QString() : m_message->text();
}

QStringList FolderCard::shownNames() const
{
    QStringList names;
    for (int i = 0; i < m_list->count(); ++i)
        names << m_list->item(i)->text();
    return names;
}

// --- File card -------------------------------------------------------------------------------

FileCard::FileCard(const Tile& tile, QWidget* parent) : QWidget(parent), m_tile(tile)
{
    paintBackground(this, Theme::surface1());
    const QString path = BoardFiles::tilePath(tile);
    const bool exists = !path.isEmpty() && QFileInfo::exists(path);
    auto* col = new QVBoxLayout(this);
    auto* open = new VeskButton(QStringLiteral("Open"), true, this);
    auto* reveal = new VeskButton(QStringLiteral("Show in File Manager"), false, this);
    connect(open, &QPushButton::clicked, this, [path] { SystemOpen::open(path); });
    connect(reveal, &QPushButton::clicked, this, [path] { SystemOpen::reveal(path); });
    m_open = open;

    if (exists && QFileInfo(path).suffix().toLower() == QLatin1String("pdf")) {
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        m_pdf = new QPdfDocument(this);
        m_pdf->load(path);
        auto* view = new QPdfView(this);
        view->setDocument(m_pdf);
        view->setPageMode(QPdfView::PageMode::MultiPage);
        view->setZoomMode(QPdfView::ZoomMode::FitToWidth);
        view->setFrameShape(QFrame::NoFrame);
        QPalette pal = view->palette();
        pal.setColor(QPalette::Dark, Theme::surface1());
        pal.setColor(QPalette::Window, Theme::surface1());
        view->setPalette(pal);
        col->addWidget(view, 1);
        auto* footer = new QWidget(this);
        paintBackground(footer, Theme::surface2());
        auto* row = new QHBoxLayout(footer);
        row->setContentsMargins(12, 8, 12, 8);
        row->setSpacing(8);
        const int pages = m_pdf->pageCount();
        m_caption = pathLabel(pages < 1 ? shortPath(tile) : QStringLiteral("%1 pages \u00b7 %2").arg(pages).arg(shortPath(tile)), footer);
        row->addWidget(m_caption, 1);
        row->addWidget(open);
        row->addWidget(reveal);
        col->addWidget(footer);
        return;
    }

    col->setContentsMargins(14, 14, 14, 14);
    col->setSpacing(10);
    auto* picture = new QLabel(this);
    picture->setAlignment(Qt::AlignCenter);
    picture->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    if (exists)
        picture->setPixmap(thumbnail(path, QSize(240, 200)));
    else
        picture->setPixmap(Icons::icon(QStringLiteral("questionmark.folder"), Theme::textTertiary()).pixmap(36, 36));
    col->addWidget(picture, 1);
    m_caption = Theme::wrappedLabel(exists ? shortPath(tile) : QStringLiteral("File not found: ") + shortPath(tile),
                                    Theme::systemFont(11), exists ? Theme::textSecondary() : Theme::red(), this);
    m_caption->setAlignment(Qt::AlignCenter);
    m_caption->setMaximumHeight(QFontMetrics(Theme::systemFont(11)).lineSpacing() * 2 + 2);
    col->addWidget(m_caption);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(open);
    row->addWidget(reveal);
    row->addStretch();
    col->addLayout(row);
    open->setEnabled(exists);
    reveal->setEnabled(exists);
}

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

QPixmap FileCard::thumbnail(const QString& path, const QSize& size)
{
    QImageReader reader(path);
    if (reader.canRead()) {
        QSize full = reader.size();
        if (full.isValid() && (full.width() > size.width() * 2 || full.height() > size.height() * 2))
            reader.setScaledSize(full.scaled(size * 2, Qt::KeepAspectRatio));
        const QImage image = reader.read();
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

    const QString text = tile.text.value_or(QString());
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setStyleSheet(QStringLiteral("QScrollArea{background:transparent}"));
    auto* body = new QWidget;
    paintBackground(body, Theme::surface1());
    auto* lines = new QHBoxLayout(body);
    lines->setContentsMargins(12, 12, 12, 12);
    lines->setSpacing(12);
    QFont mono = Theme::terminalFont();
    mono.setPixelSize(12);
    auto* numbers = Theme::plainLabel(gutter(text), mono, Theme::textTertiary(), body);
    numbers->setAlignment(Qt::AlignRight | Qt::AlignTop);
    auto* code = Theme::plainLabel(text, mono, Theme::text(), body);
    code->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    code->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(numbers, 0, Qt::AlignTop);
    lines->addWidget(code, 1, Qt::AlignTop);
    scroll->setWidget(body);
    col->addWidget(scroll, 1);
}

QString CodeCard::gutter(const QString& text)
{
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

void CodeCard::copy()
{
    QApplication::clipboard()->setText(m_tile.text.value_or(QString()));
    m_copy->setText(QStringLiteral("Copied"));
    // The first reset to run shows "Copy" again.
    QTimer::singleShot(1500, this, [this] { m_copy->setText(QStringLiteral("Copy")); });
}

} // namespace vesk
