/*
 * Sets the rules between the board and the editor page. Calls to the page go out as script text
 * from `callScript`, limited to the names in `pageFunctions`; values from the page are checked for
 * their shape before they become rectangles or bytes. ViewMapping converts between board points
 * and layer points, and `takesClick` uses such a conversion to decide whether the drawing gets a
 * click. The rest settles image types and sizes, file names and which links the page may follow.
 */
#include "ink/ink_protocol.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimeZone>

#include <QHash>

#include <algorithm>
#include <array>
#include <utility>

namespace vesk::ink {

// A new page function has to be added here too, or `callScript` returns an empty text for it.
const QList<QString>& pageFunctions()
{
    static const QList<QString> names{
        QString::fromLatin1(PageFn::load),         QString::fromLatin1(PageFn::view),
        QString::fromLatin1(PageFn::flush),        QString::fromLatin1(PageFn::tool),
        QString::fromLatin1(PageFn::deselect),     QString::fromLatin1(PageFn::exportPNG),
        QString::fromLatin1(PageFn::exportSelection), QString::fromLatin1(PageFn::insertImage),
        QString::fromLatin1(PageFn::insert),       QString::fromLatin1(PageFn::raster),
        QString::fromLatin1(PageFn::markupTool),   QString::fromLatin1(PageFn::markupStart),
        QString::fromLatin1(PageFn::markupCancel), QString::fromLatin1(PageFn::markupClear),
        QString::fromLatin1(PageFn::markupSave),   QString::fromLatin1(PageFn::exportForAgent),
    };
    return names;
}

bool isMarkupFunction(const QString& fn)
{
    // The prefix alone is not enough: a name that merely starts like a markup function must also
    // be in the list.
    return (fn.startsWith(QLatin1String("veskMarkup")) || fn == QLatin1String(PageFn::exportForAgent))
        && pageFunctions().contains(fn);
}

namespace {
constexpr std::array<std::pair<PageMessage, const char*>, 12> kMessages{{
    {PageMessage::ready, "ready"},
    {PageMessage::mounted, "mounted"},
    {PageMessage::save, "save"},
    {PageMessage::bounds, "bounds"},
    {PageMessage::ui, "ui"},
    {PageMessage::tool, "tool"},
    {PageMessage::inserted, "inserted"},
    {PageMessage::selection, "selection"},
    {PageMessage::markup, "markup"},
    {PageMessage::raster, "raster"},
    {PageMessage::attach, "attach"},
    {PageMessage::png, "png"},
}};

double number(const QJsonValue& v) { return v.isDouble() ? v.toDouble() : 0.0; }

QRectF rectOf(const QJsonArray& a)
{
    return QRectF(number(a.at(0)), number(a.at(1)), number(a.at(2)), number(a.at(3)));
}
} // namespace

QString pageMessageName(PageMessage type)
{
    for (const auto& [t, name] : kMessages)
        if (t == type)
            return QString::fromLatin1(name);
    return {};
}

std::optional<PageMessage> pageMessageType(const QString& name)
{
    for (const auto& [t, n] : kMessages)
        if (name == QLatin1String(n))
            return t;
    return std::nullopt;
}

// An item that is not an array voids the whole list, but an array that is too short is only
// skipped: [[0,0,10,10],[5,5]] gives one rectangle, [[0,0,10,10],"a"] gives none. Numbers after
// the fourth are ignored, and a value that is not a number counts as 0.
QList<QRectF> rectsFrom(const QJsonValue& value)
{
    QList<QRectF> rects;
    if (!value.isArray())
        return rects;
    const QJsonArray list = value.toArray();
    for (const QJsonValue& item : list)
        if (!item.isArray())
            return {};
    for (const QJsonValue& item : list) {
        const QJsonArray a = item.toArray();
        if (a.size() >= 4)
            rects.append(rectOf(a));
    }
    return rects;
}

std::optional<QRectF> rectFrom(const QJsonValue& value)
{
    if (!value.isArray() || value.toArray().size() != 4)
        return std::nullopt;
    return rectOf(value.toArray());
}

std::optional<QByteArray> decodeDataUrl(const QString& url)
{
    // Only the part after the first comma is read; the media type and encoding named before it are
    // not looked at. An empty payload gives empty bytes, not none.
    const qsizetype comma = url.indexOf(QLatin1Char(','));
    if (comma < 0)
        return std::nullopt;
    const QString text = url.mid(comma + 1);
    for (const QChar c : text)
        if (c.unicode() > 0x7f)
            return std::nullopt;
    const QByteArray payload = text.toLatin1();
    auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return decoded.decoded;
}

QString dataUrl(const QByteArray& bytes, const QString& mime)
{
    return QStringLiteral("data:") + mime + QStringLiteral(";base64,") + QString::fromLatin1(bytes.toBase64());
}

ViewMapping ViewMapping::showing(QPointF topLeft, double zoom)
{
    return ViewMapping{-topLeft.x(), -topLeft.y(), zoom};
}

QPointF ViewMapping::toLayer(QPointF b) const
{
    return QPointF((b.x() + x) * zoom, (b.y() + y) * zoom);
}

QRectF ViewMapping::toLayer(const QRectF& b) const
{
    return QRectF(toLayer(b.topLeft()), b.size() * zoom);
}

QPointF ViewMapping::toDocument(QPointF l) const
{
    // A zoom of zero or less counts as 1, which keeps the division defined.
    const double z = zoom > 0 ? zoom : 1.0;
    return QPointF(l.x() / z - x, l.y() / z - y);
}

bool takesClick(const HitInput& in)
{
    if (in.viewportGesture)
        return false;
    const QPointF p = in.layerPoint;
    // The right and bottom edges are outside: on a layer 800 wide, x = 800 is refused.
    if (p.x() < 0 || p.y() < 0 || p.x() >= in.layerSize.width() || p.y() >= in.layerSize.height())
        return false;
    // The page's own controls come before the tool test, so they stay clickable while the
    // selection tool leaves empty canvas alone.
    for (const QRectF& r : in.uiRects)
        if (r.adjusted(-4, -4, 4, 4).contains(p))
            return true;
    if (in.tool != QLatin1String("selection"))
        return true;
    const QPointF d = in.toDocument ? in.toDocument(p) : p;
    // Shapes are compared in document coordinates, unlike the controls above. Normalizing comes
    // first because the margin would shrink a rectangle of negative width: x 50 with width -30 has
    // to become 20 to 50 before it grows to 10 to 60.
    for (const QRectF& r : in.shapes)
        if (r.normalized().adjusted(-10, -10, 10, 10).contains(d))
            return true;
    return false;
}

bool isInsertableImageType(const QString& mime)
{
    static const QStringList types{QStringLiteral("image/png"), QStringLiteral("image/jpeg"),
                                   QStringLiteral("image/gif"), QStringLiteral("image/webp"),
                                   QStringLiteral("image/svg+xml")};
    return types.contains(mime);
}

QString imageMimeForFile(const QString& path)
{
    static const QHash<QString, QString> types{
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("tif"), QStringLiteral("image/tiff")},
        {QStringLiteral("tiff"), QStringLiteral("image/tiff")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("heic"), QStringLiteral("image/heic")},
        {QStringLiteral("ico"), QStringLiteral("image/vnd.microsoft.icon")},
    };
    // An unknown or absent suffix counts as PNG. The table also names types that
    // `isInsertableImageType` refuses, such as TIFF and BMP, so a result from here is not yet
    // known to be insertable.
    return types.value(QFileInfo(path).suffix().toLower(), QStringLiteral("image/png"));
}

QSizeF insertSize(QSizeF size)
{
    double scale = 1.0;
    // Only the width is limited, and nothing is enlarged: 1600 by 900 gives scale 0.5 and 800 by
    // 450, while 300 by 2000 stays as it is.
    if (size.width() > 1)
        scale = std::min(800.0 / size.width(), 1.0);
    return size * scale;
}

QString drawingFileName(const QUuid& board)
{
    return board.toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".ink.excalidraw");
}

QString drawingFilePath(const QString& boardsDir, const QUuid& board)
{
    return QDir(boardsDir).filePath(drawingFileName(board));
}

QString attachmentBaseName(const QDateTime& now)
{
    // UTC keeps the names independent of the local time zone. The stamp ends at whole seconds, so
    // two images within one second share a base name.
    QString stamp = now.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    stamp.replace(QLatin1Char(':'), QLatin1Char('-'));
    return QStringLiteral("board-") + stamp + QStringLiteral(".png");
}

QString uniqueAttachmentPath(const QString& folder, const QDateTime& now)
{
    const QDir dir(folder);
    const QString base = attachmentBaseName(now);
    QString path = dir.filePath(base);
    const QString stem = base.chopped(4);
    // Counting starts at 2, so the second file ends in "-2.png". The name is only found free, not
    // claimed; whoever writes it must be ready to find it taken.
    for (int n = 2; QFileInfo::exists(path) || QFileInfo(path).isSymLink(); ++n)
        path = dir.filePath(stem + QLatin1Char('-') + QString::number(n) + QStringLiteral(".png"));
    return path;
}

QString attachmentPrompt(const QString& path)
{
    // The closing space keeps text typed afterwards from running into the path.
    return QStringLiteral("Look at this image from the Vesk board: ") + path + QLatin1Char(' ');
}

Navigation navigationFor(const QUrl& url, bool linkClick)
{
    if (url.isEmpty() || !url.isValid())
        return Navigation::cancel;
    const QString s = url.scheme().toLower();
    // Web and mail addresses leave the page only through a click; the same address reached by a
    // redirect or a script is cancelled.
    if (s == QLatin1String("http") || s == QLatin1String("https") || s == QLatin1String("mailto"))
        return linkClick ? Navigation::openExternally : Navigation::cancel;
    if (s == QLatin1String(scheme) || s == QLatin1String("about") || s == QLatin1String("blob")
        || s == QLatin1String("data"))
        return Navigation::allow;
    return Navigation::cancel;
}

QString callScript(const QString& name, const QJsonArray& args)
{
    if (!pageFunctions().contains(name))
        return {};
    const QByteArray json = QJsonDocument(args).toJson(QJsonDocument::Compact);
    // The spread turns the JSON array into separate arguments: ["pen",2] is called as
    // (...["pen",2]), and an empty array makes a call with none.
    return QStringLiteral("window.") + name + QStringLiteral("(...") + QString::fromUtf8(json)
        + QStringLiteral(")");
}

} // namespace vesk::ink
