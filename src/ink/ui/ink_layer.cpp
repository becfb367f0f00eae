#include "ink/ui/ink_layer.h"

#include "common/paths.h"
#include "ink/file_drop.h"
#include "ink/ink_files.h"
#include "ink/ink_state.h"
#include "ink/ui/ink_page.h"
#include "common/clock.h"
#include "orders/delivery.h"
#include "orders/orders.h"
#include "ui_kit/file_dialogs.h"
#include "ui_kit/web_composition.h"

#include <QApplication>
#include <QBuffer>
#include <QChildEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace vesk {

namespace {

bool debugLayer() { return InkPage::debugging(); }

} // namespace

int InkLayer::refusedRequests() { return InkPage::refusedRequests(); }

InkLayer::InkLayer(const std::optional<QString>& file, Ink& state, Delivery& delivery,
                   const std::optional<QString>& pageFolder, QWidget* parent)
    : QWebEngineView(WebComposition::forView(parent)), m_file(file), m_state(state), m_delivery(delivery)
{
    auto* page = new InkPage([this](const QJsonObject& message) { handleMessage(message); }, pageFolder, this);
    setPage(page);
    setAttribute(Qt::WA_TranslucentBackground);
    setAcceptDrops(true);
    setContextMenuPolicy(Qt::NoContextMenu);
    qApp->installEventFilter(this);
    for (QObject* child : children())
        watch(child);
    // A page that loads again (or whose process ended) answers no call still waiting: the
    // input held for them goes on.
    const auto restart = [this] {
        m_toolCalls = 0;
        releaseInput();
    };
    connect(page, &QWebEnginePage::loadStarted, this, restart);
    connect(page, &QWebEnginePage::renderProcessTerminated, this, restart);
    load(QUrl(QString::fromLatin1(ink::pageUrl)));
}

InkLayer::~InkLayer()
{
    qApp->removeEventFilter(this);
}

void InkLayer::js(const QString& name, const QJsonArray& args)
{
    const QString script = ink::callScript(name, args);
    if (!script.isEmpty())
        page()->runJavaScript(script, QWebEngineScript::MainWorld);
}

void InkLayer::setTool(const QString& name)
{
    if (name != QLatin1String("selection"))
        setFocus(Qt::OtherFocusReason);
    const QString call = ink::callScript(QString::fromLatin1(ink::PageFn::tool), QJsonArray{name});
    if (call.isEmpty())
        return;
    // A busy page runs the pointer's input ahead of scripts still waiting: a stroke begun right
    // after the switch would be drawn with the tool before. Input to the page is held until the
    // page has run the call (it answers true then, whether or not the editor took the call; the
    // page's tool function has the editor take the tool before it returns).
    ++m_toolCalls;
    QPointer<InkLayer> self(this);
    page()->runJavaScript(QStringLiteral("try { ") + call + QStringLiteral("; } catch (e) {} true;"),
                          QWebEngineScript::MainWorld, [self](const QVariant& result) {
                              // A page that goes away with the layer answers nothing (an invalid
                              // value) while the layer is half destroyed: then `self` is not read.
                              if (result.typeId() != QMetaType::Bool || !self)
                                  return;
                              self->m_toolCalls = std::max(0, self->m_toolCalls - 1);
                              self->releaseInput();
                          });
}

bool InkLayer::holdsInput() const { return m_toolCalls > 0; }

bool InkLayer::holdInput(QObject* watched, QEvent* event)
{
    if (m_toolCalls == 0)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        break;
    default:
        return false;
    }
    auto* w = qobject_cast<QWidget*>(watched);
    if (!w || (w != this && !isAncestorOf(w)))
        return false;
    m_held.push_back({QPointer<QObject>(watched), std::unique_ptr<QEvent>(event->clone())});
    return true;
}

void InkLayer::releaseInput()
{
    if (m_toolCalls > 0 || m_held.empty())
        return;
    // In order; a receiver gone meanwhile gets nothing. Input that comes while these are given
    // (a receiver that runs an event loop) goes behind them.
    auto held = std::move(m_held);
    m_held.clear();
    QPointer<InkLayer> self(this);
    for (auto& [receiver, event] : held) {
        if (!self)
            return;
        if (receiver)
            QCoreApplication::sendEvent(receiver, event.get());
    }
}

void InkLayer::setView(double x, double y, double zoom, std::function<void()> rendered)
{
    if (!m_mounted) {
        m_pendingView = ink::ViewMapping{x, y, zoom};
        if (rendered)
            rendered();
        return;
    }
    const QJsonArray args{x, y, zoom};
    if (!rendered) {
        js(QString::fromLatin1(ink::PageFn::view), args);
        return;
    }
    // The page answers "rendered" with the call's number after two animation frames; a page
    // that does not draw (hidden) is given up on half a second after it took the call. Never
    // before: a busy page runs the pointer's input ahead of calls still waiting, so a stroke
    // given to a page that has not yet taken the tool and the view sent before it is lost.
    const int seq = ++m_viewSeq;
    auto done = std::make_shared<std::function<void()>>(std::move(rendered));
    m_rendered.insert(seq, done);
    const QString script = QStringLiteral(
        "if (window.veskView) window.veskView(...%1); requestAnimationFrame(() => requestAnimationFrame(() => "
        "window.veskPost && window.veskPost({type: 'rendered', seq: %2}))); true;")
        .arg(QString::fromUtf8(QJsonDocument(args).toJson(QJsonDocument::Compact)))
        .arg(seq);
    QPointer<InkLayer> self(this);
    page()->runJavaScript(script, QWebEngineScript::MainWorld, [self, seq](const QVariant& result) {
        // A page that goes away with the layer answers nothing (an invalid value).
        if (result.typeId() != QMetaType::Bool || !self)
            return;
        QTimer::singleShot(500, self, [self, seq] {
            if (auto fn = self->m_rendered.take(seq); fn && *fn)
                (*fn)();
        });
    });
}

void InkLayer::flush()
{
    QPointer<InkLayer> self(this);
    page()->runJavaScript(QStringLiteral("window.veskFlush ? window.veskFlush() : null"),
                          QWebEngineScript::MainWorld, [self](const QVariant& result) {
                              // A page that goes away with the layer answers nothing (an invalid
                              // value) while the layer is half destroyed: then `self` is not read.
                              if (result.typeId() == QMetaType::QString && self)
                                  self->writeDrawing(result.toString());
                          });
}

void InkLayer::insertImage(const QImage& image, QPointF at)
{
    if (image.isNull())
        return;
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG") || png.isEmpty())
        return;
    const QSizeF size = ink::insertSize(image.deviceIndependentSize());
    js(QString::fromLatin1(ink::PageFn::insertImage),
       QJsonArray{ink::dataUrl(png, QStringLiteral("image/png")), QStringLiteral("image/png"), at.x(),
                  at.y(), size.width(), size.height()});
}

void InkLayer::insertImage(const QUrl& file, QPointF at)
{
    if (!file.isLocalFile())
        return;
    const QString path = file.toLocalFile();
    const QString mime = ink::imageMimeForFile(path);
    if (!ink::isInsertableImageType(mime))
        return;
    const std::optional<QByteArray> read = InkFiles::readImage(path);
    if (!read)
        return;
    QByteArray bytes = *read;
    // The size is read from the same bytes; the extension names the format first.
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, QFileInfo(path).suffix().toLower().toLatin1());
    const QSize pixels = reader.size();
    if (bytes.isEmpty() || !pixels.isValid())
        return;
    const QSizeF size = ink::insertSize(QSizeF(pixels));
    js(QString::fromLatin1(ink::PageFn::insertImage),
       QJsonArray{ink::dataUrl(bytes, mime), mime, at.x(), at.y(), size.width(), size.height()});
}

void InkLayer::insertDiagram(const QString& diagram, const QString& path, QPointF at)
{
    js(QString::fromLatin1(ink::PageFn::insert), QJsonArray{diagram, path, at.x(), at.y()});
}

void InkLayer::deselect() { js(QString::fromLatin1(ink::PageFn::deselect)); }
void InkLayer::exportPNG() { js(QString::fromLatin1(ink::PageFn::exportPNG)); }
void InkLayer::exportSelection() { js(QString::fromLatin1(ink::PageFn::exportSelection)); }
void InkLayer::requestRaster(double scale) { js(QString::fromLatin1(ink::PageFn::raster), QJsonArray{scale}); }

bool InkLayer::takesClick(QPointF layerPoint, bool viewportGesture) const
{
    ink::HitInput in;
    in.layerPoint = layerPoint;
    in.layerSize = QSizeF(size());
    in.viewportGesture = viewportGesture;
    in.tool = tool;
    in.uiRects = m_uiRects;
    in.shapes = shapes;
    in.toDocument = toDocument;
    return ink::takesClick(in);
}

void InkLayer::handleMessage(const QJsonObject& message)
{
    const QJsonValue typeValue = message.value(QStringLiteral("type"));
    if (!typeValue.isString())
        return;
    if (debugLayer())
        qInfo("ink message %s", qPrintable(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)).left(200)));
    if (typeValue.toString() == QLatin1String("rendered")) {
        if (auto fn = m_rendered.take(message.value(QStringLiteral("seq")).toInt()); fn && *fn)
            (*fn)();
        return;
    }
    const std::optional<ink::PageMessage> type = ink::pageMessageType(typeValue.toString());
    if (!type)
        return;
    using ink::PageMessage;
    switch (*type) {
    case PageMessage::ready:
        js(QString::fromLatin1(ink::PageFn::load), QJsonArray{m_file ? InkFiles::readDrawing(*m_file) : m_kept});
        break;
    case PageMessage::mounted: {
        m_mounted = true;
        if (m_pendingView) {
            const ink::ViewMapping v = *m_pendingView;
            m_pendingView.reset();
            setView(v.x, v.y, v.zoom, [this] {
                if (onFirstView)
                    onFirstView();
            });
        }
        if (onReady)
            onReady();
        break;
    }
    case PageMessage::save: {
        const QJsonValue json = message.value(QStringLiteral("json"));
        if (json.isString())
            writeDrawing(json.toString());
        break;
    }
    case PageMessage::bounds:
        if (onBounds)
            onBounds(ink::rectsFrom(message.value(QStringLiteral("rects"))));
        break;
    case PageMessage::ui:
        m_uiRects = ink::rectsFrom(message.value(QStringLiteral("rects")));
        break;
    case PageMessage::tool: {
        const QJsonValue t = message.value(QStringLiteral("tool"));
        if (onTool)
            onTool(t.isString() ? t.toString() : QStringLiteral("selection"));
        break;
    }
    case PageMessage::inserted:
        if (auto rect = ink::rectFrom(message.value(QStringLiteral("rect"))); rect && onInserted)
            onInserted(*rect);
        break;
    case PageMessage::selection: {
        const QJsonValue count = message.value(QStringLiteral("count"));
        const QJsonValue image = message.value(QStringLiteral("image"));
        const bool integral = count.isDouble() && count.toDouble() == double(count.toInteger());
        m_state.setSelection(integral ? int(count.toInteger()) : 0);
        m_state.setSelectedImage(image.isString() ? std::optional<QString>(image.toString()) : std::nullopt);
        break;
    }
    case PageMessage::markup: {
        const QJsonValue active = message.value(QStringLiteral("active"));
        m_state.setMarking(active.isBool() && active.toBool());
        if (m_state.marking())
            m_state.applyMarkTool();
        break;
    }
    case PageMessage::raster: {
        std::optional<std::pair<QImage, QRectF>> result;
        const auto rect = ink::rectFrom(message.value(QStringLiteral("rect")));
        const QJsonValue data = message.value(QStringLiteral("data"));
        if (rect && data.isString()) {
            if (auto bytes = ink::decodeDataUrl(data.toString()); bytes && !bytes->isEmpty()) {
                QImage image = QImage::fromData(*bytes);
                if (!image.isNull())
                    result = std::make_pair(std::move(image), *rect);
            }
        }
        if (onRaster)
            onRaster(result);
        break;
    }
    case PageMessage::attach:
        attach(message);
        break;
    case PageMessage::png:
        savePng(message);
        break;
    }
    Q_EMIT messageHandled(*type);
}

bool InkLayer::writeDrawing(const QString& text)
{
    if (!m_file)
        m_kept = text;
    else if (!InkFiles::writeDrawing(*m_file, text))
        return false;
    Q_EMIT saved();
    return true;
}

void InkLayer::attach(const QJsonObject& message)
{
    const QJsonValue tileValue = message.value(QStringLiteral("tile"));
    const QJsonValue data = message.value(QStringLiteral("data"));
    if (!tileValue.isString() || !data.isString())
        return;
    const QUuid tile = QUuid::fromString(tileValue.toString());
    if (tile.isNull())
        return;
    const auto bytes = ink::decodeDataUrl(data.toString());
    if (!bytes)
        return;
    const QString folder = QDir(Paths::agentDir()).filePath(QStringLiteral("attachments"));
    const std::optional<QString> written = InkFiles::writeAttachment(folder, *bytes, m_delivery.clock().now());
    if (!written)
        return;
    const QString& path = *written;
    m_delivery.insert(ink::attachmentPrompt(path), tile);
    Q_EMIT attached(tile, path);
}

void InkLayer::savePng(const QJsonObject& message)
{
    const QJsonValue data = message.value(QStringLiteral("data"));
    if (!data.isString())
        return;
    const auto bytes = ink::decodeDataUrl(data.toString());
    if (!bytes)
        return;
    const QJsonValue nameValue = message.value(QStringLiteral("name"));
    const QString name = nameValue.isString() ? nameValue.toString() : QStringLiteral("board.png");
    if (onPng) {
        onPng(*bytes, name);
        return;
    }
    // The file name is asked without waiting: the image is written once the dialog closes with
    // a choice, and nothing when it is cancelled or the layer is gone by then.
    auto* dialog = new QFileDialog(window(), QStringLiteral("Save Image"),
                                   QDir(Paths::homeDir()).filePath(QFileInfo(name).fileName()),
                                   QStringLiteral("PNG image (*.png)"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    FileDialogs::open(dialog, this, [image = *bytes](const QList<QUrl>& files) {
        InkFiles::writeImage(files.constFirst().toLocalFile(), image);
    });
}

void InkLayer::childEvent(QChildEvent* event)
{
    QWebEngineView::childEvent(event);
    if (event->added())
        watch(event->child());
}

void InkLayer::watch(QObject* child)
{
    if (!child || !child->isWidgetType())
        return;
    child->installEventFilter(this);
    // The page is drawn into a texture; composited on top of every widget, so drawings lie
    // over the tiles with the tiles showing through wherever nothing is drawn.
    static_cast<QWidget*>(child)->setAttribute(Qt::WA_AlwaysStackOnTop);
}

void InkLayer::updatePassThrough(QPointF layerPoint)
{
    const bool through = !takesClick(layerPoint);
    if (debugLayer()) qInfo("pass through at %f %f: %d", layerPoint.x(), layerPoint.y(), through);
    if (testAttribute(Qt::WA_TransparentForMouseEvents) != through)
        setAttribute(Qt::WA_TransparentForMouseEvents, through);
}

bool InkLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (holdInput(watched, event))
        return true;
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        // Seen as the window receives them, before they are routed to a widget: the layer
        // takes the pointer only where ink::takesClick says so and is transparent to it
        // elsewhere. A drag keeps the receiver its press chose.
        if (!isVisible() || watched != static_cast<QObject*>(window()->windowHandle()))
            break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const bool press = event->type() != QEvent::MouseMove;
        if (!press && mouse->buttons() != Qt::NoButton)
            break;
        if (press && (mouse->buttons() & ~mouse->button()) != Qt::NoButton)
            break;
        updatePassThrough(mapFromGlobal(mouse->globalPosition()));
        break;
    }
    case QEvent::Wheel: {
        // Scrolling and zooming always move the board: hand the wheel to the widget below.
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || (w != this && !isAncestorOf(w)))
            break;
        auto* wheel = static_cast<QWheelEvent*>(event);
        setAttribute(Qt::WA_TransparentForMouseEvents, true);
        QWidget* top = window();
        QWidget* below = top->childAt(top->mapFromGlobal(wheel->globalPosition().toPoint()));
        if (!below || below == this || isAncestorOf(below))
            below = parentWidget();
        if (below) {
            QWheelEvent copy(below->mapFromGlobal(wheel->globalPosition()), wheel->globalPosition(),
                             wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(), wheel->modifiers(),
                             wheel->phase(), wheel->inverted(), wheel->source());
            QApplication::sendEvent(below, &copy);
        }
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || (w != this && !isAncestorOf(w)))
            break;
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (onDrop && FileDrop::urls(drag->mimeData())) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto* w = qobject_cast<QWidget*>(watched);
        if (!w || (w != this && !isAncestorOf(w)))
            break;
        auto* drop = static_cast<QDropEvent*>(event);
        if (auto urls = FileDrop::urls(drop->mimeData()); urls && onDrop) {
            const QPointF layerPoint = mapFromGlobal(w->mapToGlobal(drop->position()));
            onDrop(*urls, toDocument ? toDocument(layerPoint) : layerPoint);
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void InkLayer::dragEnterEvent(QDragEnterEvent* event) { QWebEngineView::dragEnterEvent(event); }
void InkLayer::dragMoveEvent(QDragMoveEvent* event) { QWebEngineView::dragMoveEvent(event); }
void InkLayer::dropEvent(QDropEvent* event) { QWebEngineView::dropEvent(event); }

} // namespace vesk


#include "moc_ink_layer.cpp"
