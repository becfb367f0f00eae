#pragma once
// The board's drawing layer: a transparent web view running the drawing editor page, laid over
// the whole tile canvas by the board surface. It loads and saves the board's drawing file,
// reports drawn shapes and the page's controls, mirrors the editor's tool, selection and
// markup state into the window's Ink, hands over raster stand-ins, saves exported PNGs and
// sends images to agents. The page is reached only through the functions and messages of
// ink/ink_protocol.h; the page itself and its web channel are ink/ui/ink_page.h, the files
// ink/ink_files.h.
//
// Clicks: the layer takes a click inside a page control, with any drawing tool, or near a
// drawn shape (ink::takesClick); every other click, and every wheel or pinch, goes to the
// widgets below. Main thread only.
#include "ink/ink_protocol.h"

#include <QHash>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <QWebEngineView>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

class Delivery;
class Ink;

class InkLayer : public QWebEngineView {
    Q_OBJECT
public:
    // A layer on the board's drawing file `file` (see ink::drawingFilePath), mirroring into
    // `state`, with the editor page served from `pageFolder`. Starts loading the page at once.
    // Without a file (a board that is never saved) the drawing lives in the layer only: the
    // page's saves are kept in memory and given back when the page loads again, and nothing is
    // written. Attachments are typed into consoles through `delivery`, which outlives it (as
    // does `state`).
    InkLayer(const std::optional<QString>& file, Ink& state, Delivery& delivery,
             const std::optional<QString>& pageFolder, QWidget* parent = nullptr);
    ~InkLayer() override;

    const std::optional<QString>& file() const { return m_file; }

    // ---- Callbacks (the board surface connects them; each does nothing until set) ---------
    // The page reported the bounding rectangles of all drawn shapes (board coordinates).
    std::function<void(const QList<QRectF>&)> onBounds;
    // The page reported a tool change of its own.
    std::function<void(const QString&)> onTool;
    // The editor is mounted and takes calls.
    std::function<void()> onReady;
    // A view set before the page was mounted has been drawn.
    std::function<void()> onFirstView;
    // The page answered a raster request (image, board rectangle), or it failed (none).
    std::function<void(const std::optional<std::pair<QImage, QRectF>>&)> onRaster;
    // The page inserted a diagram (board rectangle); the board surface reveals it.
    std::function<void(const QRectF&)> onInserted;
    // Local files dragged onto the layer, with the board point they were dropped at
    // (toDocument of the drop position). Without it the layer refuses file drags.
    std::function<void(const QList<QUrl>&, QPointF)> onDrop;
    // The page exported a PNG ("png"): bytes and the suggested name. Unset: a save dialog.
    std::function<void(const QByteArray&, const QString&)> onPng;

    // ---- Hit testing state, kept by the board surface ---------------------------------------
    // The editor's current tool as far as clicks are concerned.
    QString tool = QStringLiteral("selection");
    // Bounding rectangles of the drawn shapes, board coordinates.
    QList<QRectF> shapes;
    // Layer point to board point; the identity until the board surface sets it.
    std::function<QPointF(QPointF)> toDocument;

    // Rectangles of the page's own controls, layer coordinates (from "ui").
    const QList<QRectF>& uiRects() const { return m_uiRects; }
    // The page has reported "mounted" (stays true).
    bool mounted() const { return m_mounted; }
    // The last view asked for before the page was mounted.
    const std::optional<ink::ViewMapping>& pendingView() const { return m_pendingView; }

    // ---- Calls into the page ----------------------------------------------------------------
    // Calls page function `name` (one of ink::pageFunctions(), else nothing is sent) with
    // `args` spread, not waiting and not looking at the result.
    void js(const QString& name, const QJsonArray& args = {});
    // Gives the keyboard to the layer for every tool but "selection", then calls veskTool. Does
    // not change `tool`. Input to the page is held until the page has run the call, then given
    // to it in order.
    void setTool(const QString& name);
    // Whether input to the page is held for a tool call not yet run.
    bool holdsInput() const;
    // Before "mounted": keeps (x, y, zoom) as the pending view and calls `rendered` at once.
    // After: calls veskView and `rendered` once the page has drawn two frames with it.
    void setView(double x, double y, double zoom, std::function<void()> rendered = {});
    // Asks the page for the drawing and writes it to the file (or keeps it, without a file)
    // when the answer is text.
    void flush();
    // Puts an image into the drawing at board point `at`: PNG from a QImage; from a file, its
    // bytes with the MIME type of its extension. Only PNG, JPEG, GIF, WebP and SVG go in;
    // wider than 800 is inserted 800 wide.
    void insertImage(const QImage& image, QPointF at);
    void insertImage(const QUrl& file, QPointF at);
    // veskInsert: an agent diagram (its file's text) at board point `at`.
    void insertDiagram(const QString& diagram, const QString& path, QPointF at);
    void deselect();
    void exportPNG();
    void exportSelection();
    // veskRaster: asks for a picture of the drawing at `scale`; answered through onRaster.
    void requestRaster(double scale);

    // How many requests of the editor pages went to another scheme than the page's own (or
    // data, blob, about) and were refused, since the start.
    static int refusedRequests();

    // Whether a pointer event at `layerPoint` goes to the page (see ink::takesClick).
    bool takesClick(QPointF layerPoint, bool viewportGesture = false) const;

    // Handles one message of the page (a JSON object with a text "type"); anything else is
    // ignored. The page's channel calls it; public so the bridge can be driven directly.
    void handleMessage(const QJsonObject& message);

Q_SIGNALS:
    // After every message handled, with its type.
    void messageHandled(vesk::ink::PageMessage type);
    // The drawing was written to its file, or kept without one ("save" or a flush).
    void saved();
    // An image was written to the attachments folder for `tile` (its path) and put into the
    // tile's prompt; the board brings the tile into view.
    void attached(const QUuid& tile, const QString& path);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void childEvent(QChildEvent* event) override;

private:
    // Keeps `event` for later when it is input to the page while a tool call waits.
    bool holdInput(QObject* watched, QEvent* event);
    // Gives the held input to its receivers once no tool call waits.
    void releaseInput();
    bool writeDrawing(const QString& text);
    void attach(const QJsonObject& message);
    void savePng(const QJsonObject& message);
    void updatePassThrough(QPointF layerPoint);
    void watch(QObject* child);

    std::optional<QString> m_file;
    // The drawing of a layer without a file, as the page last saved it.
    QString m_kept;
    Ink& m_state;
    Delivery& m_delivery;
    QList<QRectF> m_uiRects;
    bool m_mounted = false;
    std::optional<ink::ViewMapping> m_pendingView;
    int m_viewSeq = 0;
    // Tool calls sent and not yet run by the page, and the input held meanwhile with its
    // receivers.
    int m_toolCalls = 0;
    std::vector<std::pair<QPointer<QObject>, std::unique_ptr<QEvent>>> m_held;
    QHash<int, std::shared_ptr<std::function<void()>>> m_rendered;
};

} // namespace vesk
