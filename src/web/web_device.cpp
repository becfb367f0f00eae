/*
 * Holds the fixed table of emulated devices and finds entries by the identifier a tile stores.
 * fit() stands outside the table because it has no size, so fromRaw() checks it separately before
 * searching all(). Both are built on first use and returned by reference, while fromRaw() hands
 * out copies.
 */
#include "web/web_device.h"

namespace vesk {

const WebDevice& WebDevice::fit()
{
    static const WebDevice device{QStringLiteral("fit"), QStringLiteral("Fit tile"), std::nullopt, Kind::desktop};
    return device;
}

const std::vector<WebDevice>& WebDevice::all()
{
    using K = Kind;
    // Decodes as UTF-8 because some titles hold characters beyond ASCII, such as the inch mark and
    // the multiplication sign.
    const auto d = [](const char* raw, const char* title, double w, double h, K kind) {
        return WebDevice{QString::fromUtf8(raw), QString::fromUtf8(title), QSizeF(w, h), kind};
    };
    // The first text is the stored identifier and must stay as it is even where it differs from
    // the title: "iPhone14Pro" is shown as "iPhone 15 Pro". Renaming one would make fromRaw()
    // return none for tiles saved with it. The order matters too, as phones, tablets and desktops
    // each form one run.
    static const std::vector<WebDevice> devices{
        d("iPhoneSE", "iPhone SE", 375, 667, K::phone),
        d("iPhoneMini", "iPhone 13 mini", 375, 812, K::phone),
        d("iPhone15", "iPhone 15", 393, 852, K::phone),
        d("iPhone14Pro", "iPhone 15 Pro", 393, 852, K::phone),
        d("iPhone16Pro", "iPhone 16 Pro", 402, 874, K::phone),
        d("iPhone14ProMax", "iPhone 15 Pro Max", 430, 932, K::phone),
        d("iPhone16ProMax", "iPhone 16 Pro Max", 440, 956, K::phone),
        d("pixel7", "Pixel 7 / 8", 412, 915, K::phone),
        d("galaxyS24", "Galaxy S24", 360, 780, K::phone),
        d("galaxyS8", "Galaxy S8+", 360, 740, K::phone),
        d("iPadMini", "iPad mini", 744, 1133, K::tablet),
        d("iPadAir", "iPad Air 11\u2033", 820, 1180, K::tablet),
        d("iPadPro11", "iPad Pro 11\u2033", 834, 1210, K::tablet),
        d("iPadPro13", "iPad Pro 13\u2033", 1032, 1376, K::tablet),
        d("galaxyTab", "Galaxy Tab S9", 800, 1280, K::tablet),
        d("laptop1280", "Laptop \u00b7 1280\u00d7800", 1280, 800, K::desktop),
        d("laptop1366", "Laptop \u00b7 1366\u00d7768", 1366, 768, K::desktop),
        d("macbookAir13", "MacBook Air 13\u2033 \u00b7 1470\u00d7956", 1470, 956, K::desktop),
        d("macbookPro14", "MacBook Pro 14\u2033 \u00b7 1512\u00d7982", 1512, 982, K::desktop),
        d("macbookPro16", "MacBook Pro 16\u2033 \u00b7 1728\u00d71117", 1728, 1117, K::desktop),
        d("desktop1440", "Monitor \u00b7 1440\u00d7900", 1440, 900, K::desktop),
        d("desktop1536", "Monitor \u00b7 1536\u00d7864", 1536, 864, K::desktop),
        d("desktop24", "24\u2033 \u00b7 1920\u00d71080", 1920, 1080, K::desktop),
        d("desktop27", "27\u2033 \u00b7 2560\u00d71440", 2560, 1440, K::desktop),
    };
    return devices;
}

std::optional<WebDevice> WebDevice::fromRaw(const QString& rawValue)
{
    if (rawValue == fit().rawValue)
        return fit();
    // The comparison is exact and case-sensitive, so "iphonese" finds nothing.
    for (const WebDevice& d : all())
        if (d.rawValue == rawValue)
            return d;
    return std::nullopt;
}

} // namespace vesk
