#pragma once
// Symbol icons by name. Views ask for an icon by its symbol name ("folder.fill", "xmark",
// "plus", ...); each name maps to one bundled line-art SVG. An unknown name gives a null icon,
// so callers can pass any name and simply show no image for one that is not in the table.
#include <QColor>
#include <QIcon>
#include <QString>
#include <QStringList>

namespace vesk::Icons {

// Main thread only (the SVG files are read once and kept).

// The icon for `symbolName`, drawn in Theme::text(). Null when the name is unknown.
QIcon icon(const QString& symbolName);

// The same icon drawn in `color`. The disabled mode draws it at 40 % opacity.
QIcon icon(const QString& symbolName, const QColor& color);

// How many icon pictures have been rendered from their SVG in this process. A painter that maps
// an icon onto whole device pixels without scaling gets a copy of a picture rendered once per
// symbol, colour, size and mode; any other painter gets the SVG rendered.
int iconPicturesRendered();

// The resource path of the SVG behind `symbolName`, or an empty string when unknown.
QString file(const QString& symbolName);

// Every symbol name in the table, sorted.
QStringList names();

} // namespace vesk::Icons
