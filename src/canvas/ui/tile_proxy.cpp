#include "canvas/ui/tile_proxy.h"

#include <QGraphicsScene>
#include <QApplication>
#include <QFocusEvent>
#include <QHash>
#include <QPainter>
#include <QStyleOptionGraphicsItem>
#include <QWidget>

#include <limits>

namespace vesk {

namespace {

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
// input and paints nothing; its widget has no size.
class CardHost : public QGraphicsProxyWidget {
public:
    explicit CardHost(QGraphicsScene* scene) : m_scene(scene)
    {
        auto* host = new HostWidget;
        host->setObjectName(QStringLiteral("cardHost"));
        host->setAttribute(Qt::WA_NoSystemBackground);
        host->setFocusPolicy(Qt::NoFocus);
        host->resize(0, 0);
        setWidget(host);
        setAcceptedMouseButtons(Qt::NoButton);
        setAcceptHoverEvents(false);
        setFlag(ItemIsFocusable, true);
        setZValue(std::numeric_limits<double>::lowest());
        hosts().insert(scene, this);
        scene->addItem(this);
        qApp->installEventFilter(this);
    }
    ~CardHost() override
    {
        hosts().remove(m_scene);
        // The proxy would delete its widget, and the widget its children with it: cards whose
        // tiles are still there (a widget deleted as a window also hides its children first, and
        // a card told it is hidden asks a view that is being taken down where it is). The host
        // is let go instead, as it is: not hidden (its native window was never shown).
        auto* host = static_cast<HostWidget*>(widget());
        if (!host)
            return;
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

    // Hands the scene's focus to the proxy of the card that holds `w`.
    void focusCardOf(QWidget* w, Qt::FocusReason reason)
    {
        QWidget* card = cardOf(w);
        QGraphicsProxyWidget* proxy = card ? card->graphicsProxyWidget() : nullptr;
        if (proxy && proxy->scene() == scene() && scene()->focusItem() != proxy)
            proxy->setFocus(reason);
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
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::FocusIn && watched->isWidgetType())
            focusCardOf(static_cast<QWidget*>(watched), static_cast<QFocusEvent*>(event)->reason());
        // A window embedded in a proxy hands the parts of it to repaint to its own proxy: here
        // this one, which draws nothing. Which card changed is not told, so every card's proxy
        // paints its card again (those off screen only once they are drawn).
        if (event->type() == QEvent::UpdateRequest && watched == widget()) {
            for (QObject* child : widget()->children())
                if (child->isWidgetType())
                    if (QGraphicsProxyWidget* proxy = static_cast<QWidget*>(child)->graphicsProxyWidget())
                        proxy->update();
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
    static bool takesTab(const QWidget* w, const QWidget* card)
    {
        return w->isEnabled() && w->isVisibleTo(card) && (w->focusPolicy() & Qt::TabFocus) && !w->focusProxy();
    }

    const QGraphicsScene* m_scene;
};

} // namespace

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
        card->setParent(parent);
    setWidget(card);
    // A child is shown by hand; a window shows with its proxy.
    if (parent)
        card->show();
}

void TileProxy::focusInEvent(QFocusEvent* event)
{
    // The host's proxy answers for the focus of the cards' widgets: it has the focus while
    // this card does.
    if (CardHost* host = scene() ? CardHost::hosts().value(scene()) : nullptr; host && widget() && !widget()->isWindow())
        host->setFocusProxy(this);
    QGraphicsProxyWidget::focusInEvent(event);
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
    QGraphicsProxyWidget::paint(painter, option, widget);
    if (clip)
        painter->restore();
    painter->setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace vesk
