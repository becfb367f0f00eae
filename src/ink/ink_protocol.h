#pragma once
// The bridge between the application and the drawing editor page, as both sides keep it:
// the page's global functions the application calls, the messages the page posts back, the
// coordinate rules between the board and the layer, and the small pure rules around them
// (rectangles in messages, data URLs, attachment names, image insertion sizes, navigations,
// which clicks the layer takes). No QtGui here: the views use it, and it is tested without a
// display.
#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonValue>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <optional>

namespace vesk::ink {

// ---- The page's functions (the names are fixed; never built from message text) ----------

namespace PageFn {
inline constexpr char load[] = "veskLoad";                    // (text): the whole drawing
inline constexpr char view[] = "veskView";                    // (x, y, zoom)
inline constexpr char flush[] = "veskFlush";                  // () -> text or null
inline constexpr char tool[] = "veskTool";                    // (tool name)
inline constexpr char deselect[] = "veskDeselect";            // ()
inline constexpr char exportPNG[] = "veskExportPNG";          // () -> "png"
inline constexpr char exportSelection[] = "veskExportSelection"; // () -> "png"
inline constexpr char insertImage[] = "veskInsertImage";      // (dataUrl, mime, x, y, w, h)
inline constexpr char insert[] = "veskInsert";                // (diagram JSON text, path, x, y) -> "inserted"
inline constexpr char raster[] = "veskRaster";                // (scale) -> "raster"
inline constexpr char markupTool[] = "veskMarkupTool";        // (tool, colour, width)
inline constexpr char markupStart[] = "veskMarkupStart";      // (image element id)
inline constexpr char markupCancel[] = "veskMarkupCancel";    // ()
inline constexpr char markupClear[] = "veskMarkupClear";      // ()
inline constexpr char markupSave[] = "veskMarkupSave";        // ()
inline constexpr char exportForAgent[] = "veskExportForAgent"; // (console tile id) -> "attach"
} // namespace PageFn

// Every page function above, in the order listed.
const QList<QString>& pageFunctions();

// Whether a markup request (Ink::markupRequested) may call `fn`: names that begin with
// "veskMarkup", and "veskExportForAgent". Everything else is ignored.
bool isMarkupFunction(const QString& fn);

// ---- The page's messages ------------------------------------------------------------------

// The "type" of a message the page posts.
enum class PageMessage {
    ready,      // scripts loaded; answer with veskLoad
    mounted,    // editor on screen; views go to the page from now on
    save,       // "json": the whole drawing text
    bounds,     // "rects": bounding rectangles of all drawn elements (board coordinates)
    ui,         // "rects": rectangles of the page's own controls (layer coordinates)
    tool,       // "tool": the editor's active tool
    inserted,   // "rect": the inserted diagram's bounding rectangle (board coordinates)
    selection,  // "count": selected elements; "image": the selected image's element id
    markup,     // "active": image markup mode began (true) or ended (false)
    raster,     // "rect": board rectangle; "data": PNG data URL
    attach,     // "tile": a console tile id; "data": PNG data URL
    png,        // "data": PNG data URL; "name": suggested file name
};

// The type's text ("ready", "mounted", ...), and back; none for any other text.
QString pageMessageName(PageMessage type);
std::optional<PageMessage> pageMessageType(const QString& name);

// The script message handler's name the page posts to, and the page's address.
inline constexpr char messageHandlerName[] = "vesk";
inline constexpr char scheme[] = "vesk-ink";
inline constexpr char pageUrl[] = "vesk-ink://app/index.html";
// The resource folder that holds the page.
inline constexpr char resourceFolder[] = "excalidraw";

// ---- Reading messages -----------------------------------------------------------------------

// A list of [x, y, width, height] lists; numbers that are not numbers read as 0; the empty
// list when `value` is not a list of lists. Entries with fewer than four elements are skipped.
QList<QRectF> rectsFrom(const QJsonValue& value);
// One rectangle, only when `value` is a list of exactly four elements.
std::optional<QRectF> rectFrom(const QJsonValue& value);

// The bytes of a data URL: everything after the first "," decoded as standard Base64 with no
// whitespace allowed; none without a "," or with invalid Base64.
std::optional<QByteArray> decodeDataUrl(const QString& url);
// "data:" + mime + ";base64," + Base64 of `bytes`.
QString dataUrl(const QByteArray& bytes, const QString& mime);

// ---- Coordinates ----------------------------------------------------------------------------

// The page's view: after veskView(x, y, zoom) board point b shows at layer point (b + (x, y)) *
// zoom. The application passes the negated top-left board point of the visible area and the
// board's magnification.
struct ViewMapping {
    double x = 0;
    double y = 0;
    double zoom = 1;

    // The view showing `topLeft` (board coordinates) at the layer's top-left corner.
    static ViewMapping showing(QPointF topLeft, double zoom);

    QPointF toLayer(QPointF board) const;
    QRectF toLayer(const QRectF& board) const;
    QPointF toDocument(QPointF layer) const;

    friend bool operator==(const ViewMapping&, const ViewMapping&) = default;
};

// ---- Clicks -----------------------------------------------------------------------------------

// Whether the layer takes a pointer event at `layerPoint`: never for a viewport gesture
// (wheel, pinch); otherwise inside a page control (grown by 4), with any tool but "selection",
// or inside a drawn shape's bounds grown by 10 (board coordinates, through `toDocument`).
struct HitInput {
    QPointF layerPoint;
    QSizeF layerSize;            // outside [0, size) is never taken
    bool viewportGesture = false;
    QString tool;
    QList<QRectF> uiRects;       // layer coordinates
    QList<QRectF> shapes;        // board coordinates
    std::function<QPointF(QPointF)> toDocument;  // layer to board; none: the identity
};
bool takesClick(const HitInput& in);

// ---- Images -----------------------------------------------------------------------------------

// The five image types the page accepts.
bool isInsertableImageType(const QString& mime);
// The MIME type an image file's extension names (case-insensitive), "image/png" when unknown.
QString imageMimeForFile(const QString& path);
// The size an image of `size` points is inserted at: wider than 800 shrinks to 800 wide,
// proportions kept; smaller keeps its size.
QSizeF insertSize(QSizeF size);

// ---- Files --------------------------------------------------------------------------------------

// The board's drawing file name: "<UPPER-CASE-ID>.ink.excalidraw".
QString drawingFileName(const QUuid& board);
// The drawing file of a board in the boards folder `boardsDir`.
QString drawingFilePath(const QString& boardsDir, const QUuid& board);

// "board-<UTC yyyy-MM-ddTHH-mm-ss>.png" for `now`.
QString attachmentBaseName(const QDateTime& now);
// A name in `folder` for an attachment made at `now` that no file holds yet: the base name, or
// with "-2", "-3" ... before ".png" when taken (two images in one second do not overwrite).
QString uniqueAttachmentPath(const QString& folder, const QDateTime& now);
// The text typed into a console for an attachment at `path` (ends with one space, no return).
QString attachmentPrompt(const QString& path);

// ---- Navigation -------------------------------------------------------------------------------

enum class Navigation { allow, openExternally, cancel };
// vesk-ink, about, blob, data: allow; http, https, mailto: open externally when it is a link
// click, cancel in the page either way; anything else: cancel.
Navigation navigationFor(const QUrl& url, bool linkClick);

// ---- Calls ------------------------------------------------------------------------------------

// The script calling page function `name` with `args` spread: "window.<name>(...<json>)".
// Empty when `name` is not one of pageFunctions().
QString callScript(const QString& name, const QJsonArray& args);

} // namespace vesk::ink
