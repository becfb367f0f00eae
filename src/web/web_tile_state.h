#pragma once
// A web tile: how a new one is placed on the board, and the state of its card (tabs, the
// active tab, page titles, the emulated device, the page zoom, the start page's port field)
// with the rules that change it. The card is built from its tile once and is then the source
// of truth; every change to the stored tile leaves as an edit function that the card sends to
// the board (Canvas::Command::update), never as a write to a copy.
//
// What the board file keeps of a web tile: `url` (the active tab's address, absent for an
// empty tab), `tabs` (every tab's address, "" for an empty one), `device` (absent for "Fit
// tile"), `landscape` (true or absent), `title`, `frame` and `links` (the console it was
// opened for). Only http, https and about addresses are kept. Titles, zoom and scroll
// positions live only in the card.
//
// Main thread only.
#include "board/board_fwd.h"
#include "board/placement.h"
#include "web/web_device.h"

#include <QHash>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

namespace WebTiles {

inline constexpr double kWidth = 720;
inline constexpr double kHeight = 520;
// Around a device's page: the card's margins, its tab row and toolbar, and the tile header.
inline constexpr double kDeviceExtraWidth = 32;
inline constexpr double kDeviceExtraHeight = 34 + 67 + 32;
// How long after a device change the canvas frames the resized tile.
inline constexpr int kFrameDelayMs = 150;

// The web tile a board gets: 720 x 520, titled "Web", at the board's repository folder,
// linked to `near` when given, showing `url` when given (and kept). Placed 40 points right of
// the tile `near` (tops aligned) when that spot is free, else at `at` when free, else at a
// free origin that also keeps clear of the drawings. None without a repository folder.
std::optional<Tile> make(const Board& board, const BoardOps::Placement& placement,
                         const std::optional<QString>& url, const std::optional<QUuid>& near,
                         const std::optional<QPointF>& at);

// make() appended to the board; the new tile's id, or none (and no change).
std::optional<QUuid> addWeb(BoardEdit& edit, const std::optional<QString>& url,
                            const std::optional<QUuid>& near, const std::optional<QPointF>& at);
std::optional<QUuid> addWeb(BoardDocument& document, const std::optional<QString>& url,
                            const std::optional<QUuid>& near, const std::optional<QPointF>& at);

} // namespace WebTiles

class WebTileState {
public:
    // The card's state from a stored tile: its tabs (one empty tab without any), the first tab
    // equal to its url active (else the first), its device (Fit tile for none or an unknown
    // one) and orientation; zoom 1, no titles.
    explicit WebTileState(const Tile& tile);

    QUuid id;                      // the tile every edit goes to
    QString address;               // the address field's text
    std::vector<QString> tabs;     // never empty
    std::vector<QUuid> tabIDs;     // one identity per tab: a new one means a new page
    int active = 0;
    QHash<int, QString> titles;    // page titles by tab index
    WebDevice device = WebDevice::fit();
    bool landscape = false;
    double zoom = 1;
    QString port;                  // the start page's port field

    // The active tab's address as a URL; none for an empty tab or one that does not parse.
    std::optional<QUrl> current() const;
    // The page size of the device (turned in landscape); none for Fit tile.
    std::optional<QSizeF> viewport() const;
    bool phone() const { return device.isPhone(); }
    std::optional<QUuid> activeID() const;
    // A tab's label: its page title, else its host (and port), else "New tab".
    QString tabTitle(int index) const;

    // The edit that stores the tabs, the active tab's address (absent when empty) and, when
    // `title` is given and not empty, the title.
    std::function<void(Tile&)> saveEdit(const std::optional<QString>& title) const;
    // The edit that stores the device and orientation and, with a device, sizes the tile for it.
    std::function<void(Tile&)> reshapeEdit() const;

    // A change of the active tab: the title to save with, and whether the start page should
    // look for servers (the new tab is empty).
    struct Switched {
        std::optional<QString> title;
        bool probe = false;
    };
    Switched switchTo(int index);
    Switched newTab();
    // Removes a tab (never the last one); titles follow their tabs; the same page stays active
    // when it can, else the tab that slid into its place.
    std::optional<Switched> closeTab(int index);

    // The page reported an address and a title: the active tab follows it, and the address
    // field too unless the user is typing in it.
    void navigated(const QUrl& url, const std::optional<QString>& title, bool addressFocused);

    // Typed text opened in the active tab. None when it gives no http(s) address (nothing
    // changed). `same` tells that the tab already showed that address (the page should load
    // again).
    struct Opened {
        QUrl url;
        bool same = false;
    };
    std::optional<Opened> open(const QString& text);
};

} // namespace vesk
