/*
 * Keeps a table from tile kind to widget factory and builds a card's content from it.
 * registerFactory() fills the table and a second set of the kinds that show a web page; make()
 * looks the kind up and falls back to a placeholder label. Both containers are shared and
 * unlocked, so calls belong on one thread.
 */
#include "canvas/ui/tile_content.h"

#include "board/board.h"
#include "common/std/log.h"
#include "ui_kit/theme.h"

#include <QHash>
#include <QLabel>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk::TileContent {

namespace {

QHash<QString, Factory>& factories()
{
    // Built on first use, so a registration during static initialization finds it ready.
    static QHash<QString, Factory> table;
    return table;
}

QSet<QString>& webPageKinds()
{
    static QSet<QString> kinds;
    return kinds;
}

} // namespace

void registerFactory(const QString& kind, Factory factory, Drawing drawing)
{
    // Both containers change together: registering a kind again with widgets, or with an empty
    // factory, also takes it off the web page set.
    if (factory && drawing == Drawing::webPage)
        webPageKinds().insert(kind);
    else
        webPageKinds().remove(kind);
    if (factory)
        factories().insert(kind, std::move(factory));
    else
        factories().remove(kind);
}

bool hasFactory(const QString& kind) { return factories().contains(kind); }

bool showsWebPage(const QString& kind) { return webPageKinds().contains(kind); }

bool showsWebPage(const Board& board)
{
    const QSet<QString>& kinds = webPageKinds();
    return !kinds.isEmpty()
           && std::any_of(board.tiles.cbegin(), board.tiles.cend(), [&kinds](const Tile& t) { return kinds.contains(t.kind); });
}

QStringList kinds()
{
    QStringList out = factories().keys();
    // A QHash gives its keys in no fixed order.
    out.sort();
    return out;
}

QString placeholderText(const QString& kind)
{
    return kind.isEmpty() ? QStringLiteral("A tile of no kind") : QStringLiteral("A %1 tile").arg(kind);
}

QWidget* make(const Tile& tile, const CardContext& context)
{
    if (const auto it = factories().constFind(tile.kind); it != factories().cend()) {
        // A factory that returns null falls through to the placeholder without a log line.
        if (QWidget* w = (*it)(tile, context))
            return w;
    } else {
        log(QStringLiteral("No view for cards of kind \"%1\": tile %2 shows a placeholder")
                .arg(tile.kind, tile.id.toString(QUuid::WithoutBraces))
                .toStdString());
    }
    // Colours through the palette: a style sheet per widget costs a style of its own for each
    // of the many cards of a board.
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("tilePlaceholder"));
    QPalette palette = box->palette();
    palette.setColor(QPalette::Window, Theme::surface1());
    palette.setColor(QPalette::WindowText, Theme::textTertiary());
    box->setPalette(palette);
    box->setAutoFillBackground(true);
    auto* column = new QVBoxLayout(box);
    auto* label = new QLabel(placeholderText(tile.kind), box);
    label->setObjectName(QStringLiteral("placeholderText"));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Theme::systemFont(12));
    column->addWidget(label, 1);
    return box;
}

} // namespace vesk::TileContent
