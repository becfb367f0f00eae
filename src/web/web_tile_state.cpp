/*
 * Places new web tiles on a board and holds the state of a web tile's card. make() only builds a
 * Tile value; the addWeb() overloads insert it, the document one by opening an edit and calling
 * the other. WebTileState reads a stored tile once, then changes only its own fields, and the
 * functions from saveEdit() and reshapeEdit() carry results back to a Tile. tabs and tabIDs run in
 * parallel and titles is keyed by tab index, so adding or removing a tab must keep them in step
 * before switchTo() sets active and address.
 */
#include "web/web_tile_state.h"

#include "board/board_document.h"
#include "board/board_ops.h"
#include "web/web_address.h"

#include <algorithm>

namespace vesk {

namespace WebTiles {

namespace {

// Growing each taken rectangle by 20 on every side demands a gap of at least 20 points. Rectangles
// that merely touch do not intersect, so a gap of exactly 20 is free.
bool blocked(const Board& board, const QRectF& r)
{
    const auto taken = BoardOps::occupied(board);
    return std::any_of(taken.begin(), taken.end(),
                       [&](const QRectF& t) { return t.adjusted(-20, -20, 20, 20).intersects(r); });
}

} // namespace

std::optional<Tile> make(const Board& board, const BoardOps::Placement& placement,
                         const std::optional<QString>& url, const std::optional<QUuid>& near,
                         const std::optional<QPointF>& at)
{
    if (!board.repo)
        return std::nullopt;
    const QSizeF size(kWidth, kHeight);
    QPointF origin;
    if (at && !blocked(board, QRectF(*at, size)))
        origin = *at;
    else
        origin = BoardOps::freeOrigin(board, placement.view, size, placement.drawings);
    // A free spot beside `near` overrides the origin chosen above, even a free `at`. With right
    // edge 820 the new tile starts at 860; the neighbour's grown edge is 840, so it never blocks
    // this spot itself.
    if (near) {
        if (const Tile* n = board.tile(*near)) {
            const QPointF beside(n->frame.right() + 40, n->frame.top());
            if (!blocked(board, QRectF(beside, size)))
                origin = beside;
        }
    }
    Tile t;
    t.kind = QStringLiteral("web");
    t.title = QStringLiteral("Web");
    t.cwd = BoardOps::repoPath(*board.repo);
    t.frame = QRectF(origin, size);
    if (near)
        t.links = std::vector<QUuid>{*near};
    // An address that is not kept is dropped without failing: the tile is still made, just without
    // a url.
    if (url && !url->isEmpty() && WebAddress::isKept(*url))
        t.url = *url;
    return t;
}

std::optional<QUuid> addWeb(BoardDocument::Edit& edit, const std::optional<QString>& url,
                            const std::optional<QUuid>& near, const std::optional<QPointF>& at)
{
    auto tile = make(edit.board(), edit.placement(), url, near, at);
    if (!tile)
        return std::nullopt;
    return edit.insert(std::move(*tile)).id;
}

std::optional<QUuid> addWeb(BoardDocument& document, const std::optional<QString>& url,
                            const std::optional<QUuid>& near, const std::optional<QPointF>& at)
{
    return document.edit([&](BoardDocument::Edit& e) { return addWeb(e, url, near, at); });
}

} // namespace WebTiles

WebTileState::WebTileState(const Tile& tile)
    : id(tile.id)
{
    const auto kept = [](const QString& a) { return WebAddress::isKept(a) ? a : QString(); };
    const QString url = tile.url ? kept(*tile.url) : QString();
    // Addresses that are not kept become empty tabs instead of being removed, so the number and
    // order of tabs survive. No stored list gives one tab with the url; a stored but empty list
    // gives one empty tab.
    if (tile.tabs && !tile.tabs->empty()) {
        for (const QString& t : *tile.tabs)
            tabs.push_back(kept(t));
    } else {
        tabs.push_back(tile.tabs ? QString() : url);
    }
    for (std::size_t i = 0; i < tabs.size(); ++i)
        tabIDs.push_back(QUuid::createUuid());
    // The first match wins: tabs a, b, b with url b make index 1 active. Without a url the search
    // is for an empty string and finds the first empty tab.
    const auto it = std::find(tabs.begin(), tabs.end(), url);
    active = it == tabs.end() ? 0 : int(it - tabs.begin());
    address = url;
    device = tile.device ? WebDevice::fromRaw(*tile.device).value_or(WebDevice::fit()) : WebDevice::fit();
    landscape = tile.landscape.value_or(false);
}

std::optional<QUrl> WebTileState::current() const
{
    if (active < 0 || active >= int(tabs.size()) || tabs[active].isEmpty())
        return std::nullopt;
    const QUrl url(tabs[active], QUrl::StrictMode);
    // Text without a scheme can still parse as a valid relative URL, so validity alone is not
    // enough.
    if (!url.isValid() || url.scheme().isEmpty())
        return std::nullopt;
    return url;
}

std::optional<QSizeF> WebTileState::viewport() const
{
    if (!device.size)
        return std::nullopt;
    return landscape ? device.size->transposed() : *device.size;
}

std::optional<QUuid> WebTileState::activeID() const
{
    if (active < 0 || active >= int(tabIDs.size()))
        return std::nullopt;
    return tabIDs[active];
}

QString WebTileState::tabTitle(int index) const
{
    if (const auto it = titles.constFind(index); it != titles.cend())
        return *it;
    if (index < 0 || index >= int(tabs.size()))
        return QStringLiteral("New tab");
    return WebAddress::tabLabel(tabs[index]);
}

std::function<void(Tile&)> WebTileState::saveEdit(const std::optional<QString>& title) const
{
    const QString activeAddress = active >= 0 && active < int(tabs.size()) ? tabs[active] : QString();
    // The lambda captures copies and not `this`, so it stores the state as it was at this call and
    // may outlive the card.
    return [tabs = tabs, activeAddress, title](Tile& t) {
        t.tabs = tabs;
        if (activeAddress.isEmpty())
            t.url.reset();
        else
            t.url = activeAddress;
        if (title && !title->isEmpty())
            t.title = *title;
    };
}

std::function<void(Tile&)> WebTileState::reshapeEdit() const
{
    const WebDevice d = device;
    const bool turned = landscape;
    const auto size = viewport();
    return [d, turned, size](Tile& t) {
        if (d == WebDevice::fit())
            t.device.reset();
        else
            t.device = d.rawValue;
        if (turned)
            t.landscape = true;
        else
            t.landscape.reset();
        // A 390 x 844 viewport gives a frame of 422 x 977. For Fit tile there is no viewport and
        // the frame keeps its size.
        if (size)
            t.frame.setSize(QSizeF(size->width() + WebTiles::kDeviceExtraWidth,
                                   size->height() + WebTiles::kDeviceExtraHeight));
    };
}

WebTileState::Switched WebTileState::switchTo(int index)
{
    active = index;
    address = index >= 0 && index < int(tabs.size()) ? tabs[index] : QString();
    Switched s;
    if (const auto it = titles.constFind(index); it != titles.cend())
        s.title = *it;
    s.probe = address.isEmpty();
    return s;
}

WebTileState::Switched WebTileState::newTab()
{
    tabs.push_back(QString());
    tabIDs.push_back(QUuid::createUuid());
    return switchTo(int(tabs.size()) - 1);
}

std::optional<WebTileState::Switched> WebTileState::closeTab(int index)
{
    if (tabs.size() < 2 || index < 0 || index >= int(tabs.size()))
        return std::nullopt;
    tabs.erase(tabs.begin() + index);
    if (index < int(tabIDs.size()))
        tabIDs.erase(tabIDs.begin() + index);
    // Titles are keyed by index, so those after the closed tab move down one: {0: A, 1: B, 2: C}
    // without tab 1 becomes {0: A, 1: C}.
    QHash<int, QString> moved;
    for (auto it = titles.cbegin(); it != titles.cend(); ++it) {
        if (it.key() < index)
            moved.insert(it.key(), it.value());
        else if (it.key() > index)
            moved.insert(it.key() - 1, it.value());
    }
    titles = moved;
    // With three tabs and tab 2 active, closing tab 0 makes 1 active, the same page. Closing tab 2
    // itself leaves next at 2, which the min() below cuts to 1, the new last tab.
    const int next = index < active ? active - 1 : active;
    return switchTo(std::min(next, int(tabs.size()) - 1));
}

void WebTileState::navigated(const QUrl& url, const std::optional<QString>& title, bool addressFocused)
{
    if (active < 0 || active >= int(tabs.size()))
        return;
    const QString shown = url.toString(QUrl::FullyEncoded);
    const bool kept = WebAddress::isKept(shown);
    if (kept)
        tabs[active] = shown;
    if (title && !title->isEmpty())
        titles.insert(active, *title);
    if (kept && !addressFocused)
        address = shown;
}

std::optional<WebTileState::Opened> WebTileState::open(const QString& text)
{
    const auto url = WebAddress::fromTyped(text);
    if (!url || active < 0 || active >= int(tabs.size()))
        return std::nullopt;
    const QString shown = url->toString(QUrl::FullyEncoded);
    // The comparison has to come before the tab is overwritten on the next line, or `same` would
    // always be true.
    Opened o{*url, tabs[active] == shown};
    tabs[active] = shown;
    // The old title belongs to the page being left; until navigated() reports a new one,
    // tabTitle() falls back to the address label.
    titles.remove(active);
    address = shown;
    port.clear();
    return o;
}

} // namespace vesk
