/*
 * Turns a symbol name into a tinted vector icon: the name is looked up in a fixed table, the SVG
 * bytes come from the compiled-in resources, and an icon engine swaps the artwork's stroke colour
 * and renders it on demand. Three stores cut repeated work: file bytes per path, finished icons
 * per path and colour, and rendered pictures in the application-wide QPixmapCache. An unknown name
 * or an unreadable file ends in a null icon.
 */
#include "ui_kit/icons.h"

#include "ui_kit/panel_picture.h"
#include "ui_kit/theme.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <cmath>
#include <utility>

// The SVGs are compiled into the library; a static library needs its resources pulled in by
// name, which must happen outside any namespace.
static void initIconResources() { Q_INIT_RESOURCE(icons); }

namespace vesk::Icons {

namespace {

// Symbol name -> SVG file (without ".svg") in the bundled icon set.
const QHash<QString, QString>& table()
{
    // Several symbols may share one file, as crown and crown.fill do. A value must name an SVG in
    // the resource set, otherwise icon() returns a null icon for its symbol.
    static const QHash<QString, QString> t = {
    {"1.magnifyingglass", "search"},
    {"arrow.clockwise", "rotate-cw"},
    {"arrow.left", "arrow-left"},
    {"arrow.right", "arrow-right"},
    {"arrow.triangle.branch", "git-branch"},
    {"arrow.up", "arrow-up"},
    {"arrow.up.forward", "square-arrow-out-up-right"},
    {"arrow.up.left.and.arrow.down.right", "maximize-2"},
    {"arrow.up.right", "arrow-up-right"},
    {"asterisk", "asterisk"},
    {"book.closed", "book"},
    {"brain", "brain"},
    {"brain.head.profile", "brain-circuit"},
    {"bubble.left.and.bubble.right", "messages-square"},
    {"calendar", "calendar"},
    {"calendar.badge.plus", "calendar-plus"},
    {"checklist", "list-checks"},
    {"checkmark", "check"},
    {"checkmark.circle.fill", "circle-check"},
    {"chevron.backward", "chevron-left"},
    {"chevron.down", "chevron-down"},
    {"chevron.left", "chevron-left"},
    {"chevron.left.forwardslash.chevron.right", "code-xml"},
    {"chevron.right", "chevron-right"},
    {"chevron.up.chevron.down", "chevrons-up-down"},
    {"circle", "circle"},
    {"circle.hexagongrid", "bot"},
    {"clock", "clock"},
    {"clock.arrow.circlepath", "history"},
    {"clock.badge.exclamationmark", "clock-alert"},
    {"crown", "crown"},
    {"crown.fill", "crown"},
    {"cursorarrow", "mouse-pointer-2"},
    {"diamond", "diamond"},
    {"doc", "file"},
    {"doc.on.clipboard", "clipboard-paste"},
    {"doc.on.doc", "copy"},
    {"doc.richtext", "notebook-text"},
    {"doc.text", "file-text"},
    {"ellipsis", "ellipsis"},
    {"ellipsis.circle", "circle-ellipsis"},
    {"eraser", "eraser"},
    {"exclamationmark.bubble.fill", "message-square-warning"},
    {"exclamationmark.circle", "circle-alert"},
    {"exclamationmark.shield", "shield-alert"},
    {"exclamationmark.triangle", "triangle-alert"},
    {"flag.fill", "flag"},
    {"flame", "flame"},
    {"folder", "folder"},
    {"folder.badge.plus", "folder-plus"},
    {"folder.fill", "folder"},
    {"gearshape", "settings"},
    {"globe", "globe"},
    {"highlighter", "highlighter"},
    {"iphone", "smartphone"},
    {"largecircle.fill.circle", "circle-dot"},
    {"lightbulb", "lightbulb"},
    {"line.diagonal", "slash"},
    {"link", "link"},
    {"magnifyingglass", "search"},
    {"map", "map"},
    {"minus", "minus"},
    {"minus.circle", "circle-minus"},
    {"moon.zzz", "moon"},
    {"note.text", "sticky-note"},
    {"paperplane", "send"},
    {"pencil", "pencil"},
    {"pencil.tip", "pen-tool"},
    {"pencil.tip.crop.circle", "pen-line"},
    {"person.3", "users"},
    {"person.crop.circle.badge.plus", "user-plus"},
    {"photo", "image"},
    {"pause", "pause"},
    {"play", "play"},
    {"play.rectangle.fill", "square-play"},
    {"plus", "plus"},
    {"plus.circle", "circle-plus"},
    {"plus.square.on.square", "copy-plus"},
    {"point.3.connected.trianglepath.dotted", "waypoints"},
    {"powerplug", "plug"},
    {"questionmark.bubble", "message-circle-question-mark"},
    {"questionmark.folder", "folder-search"},
    {"rectangle", "rectangle-horizontal"},
    {"rectangle.3.group", "group"},
    {"rectangle.3.group.bubble", "ungroup"},
    {"rectangle.badge.minus", "square-minus"},
    {"rectangle.landscape.rotate", "rotate-ccw-square"},
    {"rectangle.portrait.rotate", "rotate-cw-square"},
    {"rectangle.split.3x1", "kanban"},
    {"repeat", "repeat"},
    {"safari", "compass"},
    {"scope", "crosshair"},
    {"scribble.variable", "line-squiggle"},
    {"shippingbox", "package"},
    {"slider.horizontal.3", "sliders-horizontal"},
    {"sparkle", "sparkle"},
    {"square.3.layers.3d", "layers"},
    {"square.and.arrow.down", "download"},
    {"square.grid.2x2.fill", "layout-grid"},
    {"square.on.circle", "shapes"},
    {"stop", "square"},
    {"stop.circle", "circle-stop"},
    {"terminal", "square-terminal"},
    {"text.bubble", "message-square-text"},
    {"textformat", "type"},
    {"transform.scale", "scaling"},
    {"trash", "trash-2"},
    {"xmark", "x"},
    };
    return t;
}

QByteArray svgBytes(const QString& path)
{
    // The static's initializer runs the registration once, and it has to come before the first
    // QFile on a resource path.
    static const bool loaded = (initIconResources(), true);
    (void)loaded;
    // Read once per file and keep: icons are asked for on every menu and rail build.
    static QHash<QString, QByteArray> cache;
    auto it = cache.find(path);
    if (it != cache.end())
        return *it;
    QFile f(path);
    QByteArray bytes = f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    // A failed read is kept too, as empty bytes, so a missing file is not tried again.
    cache.insert(path, bytes);
    return bytes;
}

// Draws one line-art SVG in a chosen colour. The icon set strokes with "currentColor", which
// the SVG renderer would otherwise take as black, invisible on the dark surfaces.
class TintedSvgEngine final : public QIconEngine {
public:
    TintedSvgEngine(QByteArray svg, QColor color)
        : m_svg(std::move(svg))
        , m_color(std::move(color))
    {
        QByteArray tinted = m_svg;
        // HexRgb leaves out the colour's alpha; draw() applies it as painter opacity instead. The
        // replacement works on a copy, so m_svg keeps its "currentColor" for clone().
        tinted.replace("currentColor", m_color.name(QColor::HexRgb).toLatin1());
        m_renderer.load(tinted);
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        if (!m_renderer.isValid())
            return;
        // Chrome over the board paints its icons again with every canvas frame: at one device
        // pixel per pixel the icon is copied from a picture rendered once per size and look.
        const QTransform t = painter->deviceTransform();
        // The cached picture is one bitmap pixel per logical unit, so it fits only a painter that
        // neither scales nor rotates and whose offset is whole: an offset of 10.5 falls through to
        // the vector path. Reduced opacity and other composition modes go there as well, because
        // the copy below is meant for plain drawing only.
        if (t.type() <= QTransform::TxTranslate && t.dx() == std::round(t.dx()) && t.dy() == std::round(t.dy())
            && painter->opacity() >= 1
            && painter->compositionMode() == QPainter::CompositionMode_SourceOver) {
            // The key holds everything that changes the pixels: artwork, colour with alpha, size
            // and mode. The state is left out because draw() ignores it; if draw() starts using
            // it, it must join the key.
            const QString key = QStringLiteral("vesk-icon:%1:%2:%3x%4:%5")
                                    .arg(m_key)
                                    .arg(m_color.rgba(), 0, 16)
                                    .arg(rect.width())
                                    .arg(rect.height())
                                    .arg(int(mode));
            QPixmap picture;
            if (!QPixmapCache::find(key, &picture)) {
                picture = QPixmap(rect.size());
                picture.fill(Qt::transparent);
                QPainter p(&picture);
                p.setRenderHints(painter->renderHints());
                draw(&p, QRect(QPoint(), rect.size()), mode, state);
                // Painting has to end before the pixmap is stored and copied.
                p.end();
                // Counts cache misses, so a picture that QPixmapCache has evicted counts again
                // when it is next drawn.
                ++s_rendered;
                QPixmapCache::insert(key, picture);
            }
            copyUnfiltered(*painter, rect.topLeft(), picture);
            return;
        }
        draw(painter, rect, mode, state);
    }

    static int rendered() { return s_rendered; }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // The bitmap is allocated in device pixels while painting stays in logical units: size 16
        // at scale 2 gives 32 × 32 pixels, drawn into a 16 × 16 rectangle. The pixel ratio makes
        // the painter's device transform a scaling one, so paint() renders the SVG directly there;
        // at scale 1 it goes through the picture cache.
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        pm.setDevicePixelRatio(scale);
        QPainter p(&pm);
        paint(&p, QRect(QPoint(0, 0), size), mode, state);
        return pm;
    }

    // Vector artwork has no native size, so whatever size is asked for is available.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    // Artwork the renderer could not parse makes the icon null, and paint() then draws nothing.
    bool isNull() override { return !m_renderer.isValid(); }
    QString key() const override { return QStringLiteral("vesk-tinted-svg"); }
    QIconEngine* clone() const override { return new TintedSvgEngine(m_svg, m_color); }

private:
    void draw(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State)
    {
        painter->save();
        double opacity = m_color.alphaF();
        if (mode == QIcon::Disabled)
            opacity *= 0.4;
        // Multiplied into the painter's own opacity, so a fading caller fades the icon too. A
        // colour at alpha 0.5 in disabled mode gives 0.5 × 0.4 = 0.2 of whatever the painter had.
        painter->setOpacity(painter->opacity() * opacity);
        // Keep the square aspect of the artwork inside whatever rectangle is given.
        const int side = qMin(rect.width(), rect.height());
        // Centres the square along the longer side: a 20 × 16 rectangle at the origin gives side
        // 16 at x = 2, y = 0.
        const QRect square(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
        m_renderer.render(painter, square);
        painter->restore();
    }

    static inline int s_rendered = 0;
    QByteArray m_svg;
    // Computed from m_svg, so it must stay declared after it: members are initialized in
    // declaration order. It identifies the untinted artwork by hash and length; the colour is
    // added in paint(). The hash only needs to be stable within the process, as QPixmapCache does
    // not outlive it.
    QString m_key = QString::number(qHash(m_svg), 16) + QLatin1Char('.') + QString::number(m_svg.size());
    QColor m_color;
    QSvgRenderer m_renderer;
};

} // namespace

QString file(const QString& symbolName)
{
    auto it = table().find(symbolName);
    if (it == table().end())
        return {};
    // Only the table is consulted here; whether the resource exists shows when svgBytes() opens
    // it.
    return QStringLiteral(":/vesk/icons/") + *it + QStringLiteral(".svg");
}

// The theme colour is read at each call, so an icon obtained earlier keeps the colour it was made
// with.
QIcon icon(const QString& symbolName) { return icon(symbolName, Theme::text()); }

QIcon icon(const QString& symbolName, const QColor& color)
{
    const QString path = file(symbolName);
    if (path.isEmpty())
        return {};
    // Views ask for their icons on every paint: each symbol and colour is read and parsed once.
    // Kept for the life of the process (never destroyed after the application object).
    static auto* made = new QHash<QString, QIcon>;
    // Built on the file path rather than the symbol, so symbols that share a file also share one
    // icon per colour. The alpha is part of the key, since it changes how the icon is drawn.
    const QString key = path + QLatin1Char('|') + QString::number(color.rgba(), 16);
    if (const auto it = made->constFind(key); it != made->cend())
        return *it;
    QByteArray svg = svgBytes(path);
    // Returned without being stored in the icon table.
    if (svg.isEmpty())
        return {};
    // QIcon takes ownership of the engine. The caller gets an implicitly shared copy of the stored
    // icon, so handing it out is cheap.
    return *made->insert(key, QIcon(new TintedSvgEngine(std::move(svg), color)));
}

int iconPicturesRendered() { return TintedSvgEngine::rendered(); }

QStringList names()
{
    // Hash order is arbitrary, hence the sort.
    QStringList all = table().keys();
    all.sort();
    return all;
}

} // namespace vesk::Icons
