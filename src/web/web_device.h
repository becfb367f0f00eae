#pragma once
// The device sizes a web tile can emulate: phones, tablets, laptops and monitors, each with the
// identifier the board file stores, and "Fit tile", which emulates nothing.
#include <QSizeF>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

struct WebDevice {
    enum class Kind { phone, tablet, desktop };

    QString rawValue;             // stored in Tile::device
    QString title;                // shown in the device menu
    std::optional<QSizeF> size;   // portrait, in points; none for "Fit tile"
    Kind kind = Kind::desktop;

    // The page fills the tile: raw value "fit", no size.
    static const WebDevice& fit();
    // The 24 emulated devices, phones first, then tablets, then laptops and monitors.
    static const std::vector<WebDevice>& all();
    // "fit" gives fit(); another text the first device of all() with that raw value; else none.
    static std::optional<WebDevice> fromRaw(const QString& rawValue);
    static std::vector<Kind> kinds() { return {Kind::phone, Kind::tablet, Kind::desktop}; }

    bool isPhone() const { return size && kind == Kind::phone; }

    friend bool operator==(const WebDevice&, const WebDevice&) = default;
};

} // namespace vesk
