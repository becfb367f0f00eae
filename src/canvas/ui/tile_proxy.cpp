#include "canvas/ui/tile_proxy.h"

#include <QGraphicsScene>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGraphicsSceneContextMenuEvent>
#include <QHash>
#include <QPointer>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <utility>

namespace vesk {

namespace {

// Focus hand-overs to cards under way (see TileProxy::focusHandOverDepth).
int g_handOverDepth = 0;
int g_deepestHandOver = 0;

class HandOver {
public:
    HandOver() { g_deepestHandOver = std::max(g_deepestHandOver, ++g_handOverDepth); }
    ~HandOver() { --g_handOverDepth; }
    HandOver(const HandOver&) = delete;
    HandOver& operator=(const HandOver&) = delete;
};

// The widget the cards' widgets are children of. It is their parent, not their owner: each card
// is deleted by its proxy, with its tile. The scene deletes its items in the order they came, so
// the host's proxy may go before some tiles; it then lets go of the host, which stays (never
// shown, its cards untouched) until the last of its cards is deleted, and goes with that card.
class HostWidget : public QWidget {
public:
    // The host's proxy is gone: the host goes with its last card.
    void release()
    {
        m_released = true;
        deleteIfDone();
    }
    // A card of it was deleted.
    void cardGone() { deleteIfDone(); }

private:
    void deleteIfDone()
    {
        if (!m_released)
            return;
        for (QObject* child : children())
            if (child->isWidgetType())
                return;
        delete this;
    }

    bool m_released = false;
};

// The scene's one embedded window, which the cards' widgets are children of. It takes no
// input and paints nothing; its proxy has no size.
//
// How a card is painted again where it changed. A widget embedded in a proxy asks its window to
// be repainted; an embedded window hands the parts of it to repaint to its own proxy, in the
// window's coordinates. The cards share this window and overlap in it (each sits where its proxy
// sits in its tile), so those parts would not tell which card changed. The host paints on the
// screen instead: a widget of a window that paints on the screen is sent a repaint request of
// its own (the window is never asked), and the host hands it to the proxy of the widget's card,
// for the widget's rectangle there. Nothing is painted on the screen: the host is never shown
// there, and a card is drawn by its proxy only, with the host an ordinary window meanwhile
// (TileProxy::DrawnAsChild), so that its widgets draw as they do in one.
//
// Moves, resizes, shows and hides within a card repaint what they expose through the same
// requests, clipped to the widget's window: the host is kept as large as the cards it holds.
class CardHost : public QGraphicsProxyWidget {
public:
    explicit CardHost(QGraphicsScene* scene) : m_scene(scene)
    {
        auto* host = new HostWidget;
        host->setObjectName(QStringLiteral("cardHost"));
        host->setAttribute(Qt::WA_NoSystemBackground);
        host->setAttribute(Qt::WA_PaintOnScreen);
        host->setFocusPolicy(Qt::NoFocus);
        host->resize(0, 0);
        setWidget(host);
        setFlag(ItemHasNoContents, true);
        // Wholly transparent, so that the scene drops what the host asks its proxy to repaint (the
        // host paints nothing; its cards are painted by their own proxies). A repaint of it queued
        // on the scene would have the scene repaint the view's window at once on that turn, ahead
        // of what came in the queue after it (a board switch the window's next repaint is to show).
        setOpacity(0);
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
        setFlag(ItemIsFocusable, true);
        setZValue(std::numeric_limits<double>::lowest());
        hosts().insert(scene, this);
        scene->addItem(this);
    }
    ~CardHost() override
    {
        hosts().remove(m_scene);
        // The proxy would delete its widget, and the widget its children with it: cards whose
        // tiles are still there (a widget deleted as a window also hides its children first, and
        // a card told it is hidden asks a view that is being taken down where it is). The host
        // is let go instead, as it is: not hidden (its native window was never shown), and no
        // longer painting on the screen (nothing hands its cards' requests on any more).
        auto* host = static_cast<HostWidget*>(widget());
        if (!host)
            return;
        for (QWidget* w : host->findChildren<QWidget*>())
            w->removeEventFilter(this);
        host->setAttribute(Qt::WA_PaintOnScreen, false);
        setWidget(nullptr);
        host->release();
    }

    // The card (a child of the host) `w` is part of, if any.
    QWidget* cardOf(QWidget* w) const
    {
        QWidget* host = widget();
        while (w && w->parentWidget() != host)
            w = w->isWindow() ? nullptr : w->parentWidget();
        return w;
    }

    // Hands the scene's focus to the proxy of the card that holds `w`. Not while a hand-over is
    // under way: that one is putting the keyboard where it belongs.
    void focusCardOf(QWidget* w, Qt::FocusReason reason)
    {
        if (g_handOverDepth > 0)
            return;
        QWidget* card = cardOf(w);
        QGraphicsProxyWidget* proxy = card ? card->graphicsProxyWidget() : nullptr;
        if (proxy && proxy->scene() == scene() && scene()->focusItem() != proxy) {
            const HandOver handOver;
            proxy->setFocus(reason);
        }
    }

    // The widget of `card` that Tab (`next`) or Shift+Tab reaches first coming into it: its first
    // or last widget that takes Tab, in the focus chain, never one of another card's.
    static QWidget* tabEntry(QWidget* card, bool next)
    {
        QWidget* found = nullptr;
        for (QWidget* w = card; w && (w == card || card->isAncestorOf(w)); w = w->nextInFocusChain()) {
            if (takesTab(w, card)) {
                found = w;
                if (next)
                    break;
            }
            if (w->nextInFocusChain() == card)
                break;
        }
        return found;
    }

    // Makes `card` a child of the host. A child given to a window that paints on the screen is
    // made a native window (so that it can be painted there): the host is an ordinary window
    // while it takes the card.
    void adopt(QWidget* card)
    {
        QWidget* host = widget();
        const bool onScreen = host->testAttribute(Qt::WA_PaintOnScreen);
        host->setAttribute(Qt::WA_PaintOnScreen, false);
        card->setParent(host);
        host->setAttribute(Qt::WA_PaintOnScreen, onScreen);
        watch(card);
        cover(card);
    }

    // The host draws as an ordinary window while one of these is held (nested ones count).
    void beginDrawing()
    {
        if (m_drawing++ > 0)
            return;
        QWidget* host = widget();
        host->setAttribute(Qt::WA_PaintOnScreen, false);
        // A widget changed while drawn asks the host (an ordinary window now), not itself: what
        // such requests the host was left with are settled first, so that any made meanwhile
        // show as a request of the host's.
        QCoreApplication::removePostedEvents(host, QEvent::UpdateRequest);
        settle();
        m_changedWhileDrawn = false;
    }
    // Returns whether a widget of the host changed while it was drawn.
    bool endDrawing()
    {
        if (m_drawing > 1) {
            --m_drawing;
            return false;
        }
        QWidget* host = widget();
        QCoreApplication::sendPostedEvents(host, QEvent::UpdateRequest);
        m_drawing = 0;
        host->setAttribute(Qt::WA_PaintOnScreen, true);
        return std::exchange(m_changedWhileDrawn, false);
    }

    void repaintAll() const
    {
        for (QObject* child : widget()->children())
            if (child->isWidgetType())
                if (QGraphicsProxyWidget* proxy = static_cast<QWidget*>(child)->graphicsProxyWidget())
                    proxy->update();
    }

protected:
    // Tab goes round the widgets of the card that has the keys, as it would in a window of the
    // card's own; it never walks on into the next card (all the cards share one focus chain).
    bool focusNextPrevChild(bool next) override
    {
        QWidget* from = widget() ? widget()->focusWidget() : nullptr;
        QWidget* card = cardOf(from);
        if (!card)
            return false;
        for (QWidget* w = next ? from->nextInFocusChain() : from->previousInFocusChain(); w && w != from;
             w = next ? w->nextInFocusChain() : w->previousInFocusChain()) {
            if ((w == card || card->isAncestorOf(w)) && takesTab(w, card)) {
                w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
                return true;
            }
        }
        // The only widget of its card that takes the keys keeps them.
        return true;
    }
    // A widget of a card took the keys by itself: the card's proxy gets the scene's focus, as it
    // would if the card were a window of its own (the widgets ask the host's proxy).
    void focusInEvent(QFocusEvent* event) override { focusCardOf(widget() ? widget()->focusWidget() : nullptr, event->reason()); }
    // The host never takes the focus from its cards' widgets.
    void focusOutEvent(QFocusEvent*) override {}
    // Sees the events of the host (as its proxy) and of its cards' widgets, each watched from when
    // it joins a card until it leaves (watch()); never those of the rest of the application.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!watched->isWidgetType())
            return QGraphicsProxyWidget::eventFilter(watched, event);
        auto* w = static_cast<QWidget*>(watched);
        QWidget* host = widget();
        switch (event->type()) {
        case QEvent::ChildAdded:
        case QEvent::ChildPolished:
            // A widget joins a card (made in it or moved into it), with what it holds.
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType() && (w == host || cardOf(w)))
                watch(static_cast<QWidget*>(child));
            break;
        case QEvent::ChildRemoved:
            // It leaves (moved elsewhere, or being deleted: then it holds nothing any more).
            if (QObject* child = static_cast<QChildEvent*>(event)->child(); child->isWidgetType()) {
                child->removeEventFilter(this);
                for (QObject* under : child->findChildren<QObject*>())
                    under->removeEventFilter(this);
            }
            break;
        case QEvent::FocusIn:
            focusCardOf(w, static_cast<QFocusEvent*>(event)->reason());
            break;
        case QEvent::UpdateRequest:
            if (w == host)
                return hostRequest();
            if (host && !w->isWindow() && w->window() == host)
                repaintIn(w);
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (host && w->parentWidget() == host && !w->isWindow())
                cover(w);
            // The host's proxy keeps its place and no size, whatever the host's size.
            if (w == host)
                return false;
            break;
        default:
            break;
        }
        return QGraphicsProxyWidget::eventFilter(watched, event);
    }

public:
    static QHash<const QGraphicsScene*, CardHost*>& hosts()
    {
        static QHash<const QGraphicsScene*, CardHost*> all;
        return all;
    }

private:
    // The events of `w` and of every widget in it come to eventFilter().
    void watch(QWidget* w)
    {
        w->installEventFilter(this);
        for (QWidget* under : w->findChildren<QWidget*>())
            under->installEventFilter(this);
    }

    static bool takesTab(const QWidget* w, const QWidget* card)
    {
        return w->isEnabled() && w->isVisibleTo(card) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
    }

    // `w` (a widget of a card) asks to be repainted: its card's proxy paints that card again
    // where the widget is.
    void repaintIn(QWidget* w) const
    {
        QWidget* card = cardOf(w);
        QGraphicsProxyWidget* proxy = card ? card->graphicsProxyWidget() : nullptr;
        if (!proxy || proxy->scene() != scene())
            return;
        if (w == card) {
            proxy->update();
            // A card made as a window keeps what a window has, and would be painted (nowhere)
            // on its request if it counted as on the screen; it is drawn by its proxy only.
            card->setAttribute(Qt::WA_Mapped, false);
            return;
        }
        // Within the card: a widget inside a scrolled area (a long list) asks for the whole of
        // itself, and the card would be drawn into a picture as large as that.
        const QRectF within = proxy->subWidgetRect(w) & proxy->subWidgetRect(card);
        if (!within.isEmpty())
            proxy->update(within);
    }

    // The host itself asks to be repainted. Painting on the screen, it would paint itself
    // (nowhere) and its cards are not its to paint: the request is dropped. Its widget keeps
    // what it was asked to repaint, the whole of it, so that it never asks again. As an ordinary
    // window (while a card is drawn) it settles what its widgets asked meanwhile.
    bool hostRequest()
    {
        QWidget* host = widget();
        if (!host->testAttribute(Qt::WA_PaintOnScreen)) {
            m_changedWhileDrawn = m_changedWhileDrawn || m_drawing > 0;
            return false;
        }
        host->update();
        return true;
    }

    // A window's repaint request handled at once (what its widgets asked is forgotten).
    void settle()
    {
        QEvent request(QEvent::UpdateRequest);
        QCoreApplication::sendEvent(widget(), &request);
    }

    // The host grows to hold `card` where it is, so that what changes within the card is not
    // clipped away.
    void cover(const QWidget* card)
    {
        QWidget* host = widget();
        const QRect bounds = host->rect().united(QRect(QPoint(0, 0), card->geometry().bottomRight() + QPoint(1, 1)));
        if (bounds.size() == host->size())
            return;
        host->resize(bounds.size());
        // What it keeps to repaint covers it whole again (hostRequest()).
        host->update();
    }

    const QGraphicsScene* m_scene;
    int m_drawing = 0;
    bool m_changedWhileDrawn = false;
};

} // namespace

TileProxy::DrawnAsChild::DrawnAsChild(const QWidget* card)
{
    QWidget* window = card && !card->isWindow() ? card->window() : nullptr;
    auto* proxy = window ? window->graphicsProxyWidget() : nullptr;
    if (proxy && dynamic_cast<CardHost*>(proxy)) {
        m_host = proxy;
        static_cast<CardHost*>(proxy)->beginDrawing();
    }
}

TileProxy::DrawnAsChild::~DrawnAsChild()
{
    if (!m_host)
        return;
    auto* host = static_cast<CardHost*>(m_host.data());
    if (host->endDrawing()) {
        // Some widget changed while drawn (one laid out as it paints, say), and which is not told:
        // the drawn card paints again, and so does every other.
        host->repaintAll();
    }
}

QWidget* TileProxy::host(QGraphicsScene* scene)
{
    if (!scene)
        return nullptr;
    CardHost* host = CardHost::hosts().value(scene);
    if (!host)
        host = new CardHost(scene);
    return host->widget();
}

void TileProxy::setCard(QWidget* card)
{
    QWidget* parent = host(scene());
    if (parent)
        CardHost::hosts().value(scene())->adopt(card);
    setWidget(card);
    // A child is shown by hand; a window shows with its proxy.
    if (parent)
        card->show();
}

int TileProxy::focusHandOverDepth() { return g_handOverDepth; }
int TileProxy::deepestFocusHandOver() { return g_deepestHandOver; }
void TileProxy::resetDeepestFocusHandOver() { g_deepestHandOver = g_handOverDepth; }

void TileProxy::focusInEvent(QFocusEvent* event)
{
    CardHost* host = scene() ? CardHost::hosts().value(scene()) : nullptr;
    QWidget* card = widget();
    if (!host || !card || card->isWindow()) {
        QGraphicsProxyWidget::focusInEvent(event);
        return;
    }
    // The host's proxy answers for the focus of the cards' widgets: it has the focus while
    // this card does.
    host->setFocusProxy(this);
    const HandOver handOver;
    // Tab and Shift+Tab come in at the card's first or last widget. The base class would walk
    // the focus chain from the card, and the cards share one: Shift+Tab would start in the card
    // before this one, whose proxy would then take the focus and walk on to the card before it,
    // round the board until the stack ran out.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        updateMicroFocus();
        if (QWidget* entry = CardHost::tabEntry(card, event->reason() == Qt::TabFocusReason))
            entry->setFocus(event->reason());
        return;
    }
    QGraphicsProxyWidget::focusInEvent(event);
}

void TileProxy::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    QWidget* card = widget();
    if (hasFocus() || !card || !card->isVisible() || event->reason() != QGraphicsSceneContextMenuEvent::Mouse) {
        QGraphicsProxyWidget::contextMenuEvent(event);
        return;
    }
    // As the base class does with the focus: to the widget under the pointer, at the pointer's
    // place on the screen (what the widget opens is a window of its own there).
    const QPoint at = event->pos().toPoint();
    QWidget* receiver = card->childAt(at);
    if (!receiver)
        receiver = card;
    QContextMenuEvent menu(QContextMenuEvent::Mouse, receiver == card ? at : receiver->mapFrom(card, at), event->screenPos(),
                           event->modifiers());
    QCoreApplication::sendEvent(receiver, &menu);
    event->setAccepted(menu.isAccepted());
}

QVariant TileProxy::itemChange(GraphicsItemChange change, const QVariant& value)
{
    if (change == ItemSceneHasChanged && scene()) {
        QWidget* card = widget();
        if (card && card->isWindow()) {
            // Made before its tile was on a scene: it moves under the scene's host.
            const bool hidden = card->isHidden();
            setWidget(nullptr);
            setCard(card);
            card->setHidden(hidden);
        }
    }
    return QGraphicsProxyWidget::itemChange(change, value);
}

TileProxy::TileProxy(QGraphicsItem* tile, QGraphicsItem* parent) : QGraphicsProxyWidget(parent), m_tile(tile) {}

TileProxy::~TileProxy()
{
    QWidget* card = widget();
    auto* host = card ? dynamic_cast<HostWidget*>(card->parentWidget()) : nullptr;
    if (!host)
        return;  // a window: the base class deletes it
    // The card is this proxy's to delete (as the base class would), then its host may go.
    card->removeEventFilter(this);
    disconnect(card, nullptr, this, nullptr);
    delete card;
    host->cardGone();
}

std::optional<QPainterPath> TileProxy::cornerClip(const QRectF& r) const
{
    if (!m_tile)
        return std::nullopt;
    const QPainterPath outline = mapFromItem(m_tile, m_tile->shape());
    // The outline's own rectangle less its corners: a rectangle of it that reaches no corner
    // lies inside once it lies inside the outline.
    if (outline.contains(r))
        return std::nullopt;
    return outline;
}

void TileProxy::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget)
{
    const bool smooth = painter->testRenderHint(QPainter::SmoothPixmapTransform);
    painter->setRenderHint(QPainter::SmoothPixmapTransform, true);
    const QRectF exposed = option ? option->exposedRect & boundingRect() : boundingRect();
    const std::optional<QPainterPath> clip = cornerClip(exposed);
    if (clip) {
        painter->save();
        painter->setClipPath(*clip, Qt::IntersectClip);
    }
    {
        const DrawnAsChild drawn(this->widget());
        QGraphicsProxyWidget::paint(painter, option, widget);
    }
    if (clip)
        painter->restore();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace vesk
