#include "ui_kit/layer_fade.h"

#include "common/settings.h"

#include <QDynamicPropertyChangeEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <functional>
#include <utility>

namespace vesk {

namespace {

// Waits, at most `ms`, for a layer's LayerFade::kPending to turn false; then calls `done`, once.
class PendingWait : public QObject {
public:
    PendingWait(QWidget* layer, int ms, std::function<void()> done)
        : QObject(layer), m_layer(layer), m_done(std::move(done))
    {
        layer->installEventFilter(this);
        m_bound.setSingleShot(true);
        connect(&m_bound, &QTimer::timeout, this, &PendingWait::finish);
        m_bound.start(ms);
    }

    // Never calls back; goes soon.
    void cancel()
    {
        m_layer->removeEventFilter(this);
        m_done = nullptr;
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_layer && event->type() == QEvent::DynamicPropertyChange
            && static_cast<QDynamicPropertyChangeEvent*>(event)->propertyName() == LayerFade::kPending
            && !m_layer->property(LayerFade::kPending).toBool())
            // Once the change is over: the layer's owner may still be updating the rest.
            QTimer::singleShot(0, this, &PendingWait::finish);
        return false;
    }

private:
    void finish()
    {
        if (!m_done)
            return;
        m_layer->removeEventFilter(this);
        std::exchange(m_done, nullptr)();
        deleteLater();
    }

    QWidget* m_layer;
    std::function<void()> m_done;
    QTimer m_bound;
};

} // namespace

void LayerFade::run(QWidget* layer, bool in, double from, Qt::Alignment anchor, int ms, QEasingCurve::Type easing,
                    QWidget* stage)
{
    if (!stage)
        stage = layer->parentWidget();
    if (Settings::shared().reduceMotion() || !stage)
        return;
    if (!in) {
        if (layer->isVisible())
            start(layer, stage, layer->grab(), false, from, anchor, ms, easing, offset(layer, stage));
        return;
    }
    // Coming in: once it is shown and placed, its picture stands in for it until faded in. Shown
    // several times before that, it comes in once.
    static constexpr char kQueued[] = "vesk.layerFadeQueued";
    if (layer->property(kQueued).toBool())
        return;
    layer->setProperty(kQueued, true);
    QTimer::singleShot(0, layer, [layer = QPointer<QWidget>(layer), stage = QPointer<QWidget>(stage), from, anchor, ms,
                                  easing] {
        if (layer)
            layer->setProperty(kQueued, false);
        if (!layer || !stage || !layer->isVisible())
            return;
        const auto fadeIn = [layer, stage, from, anchor, ms, easing] {
            const QPixmap picture = layer->grab();
            layer->hide();
            start(layer, stage, picture, true, from, anchor, ms, easing, offset(layer, stage));
        };
        if (!layer->property(kPending).toBool()) {
            fadeIn();
            return;
        }
        // Not fit to be seen yet: hidden (nothing of it painted) until it is, then its picture.
        // A wait left from an earlier coming in gives way to this one.
        layer->hide();
        for (QObject* child : layer->children())
            if (auto* earlier = dynamic_cast<PendingWait*>(child))
                earlier->cancel();
        new PendingWait(layer, kPendingWaitMs, [layer, stage, fadeIn] {
            // Hidden meanwhile for good (closed), or gone: nothing comes in.
            if (!layer || !stage || layer->property("vesk.layerHidden").toBool())
                return;
            layer->show();
            fadeIn();
        });
    });
}

void LayerFade::out(QWidget* layer, QWidget* stage, double from, Qt::Alignment anchor, int ms, QEasingCurve::Type easing)
{
    if (Settings::shared().reduceMotion() || !stage || !layer->isVisible())
        return;
    start(nullptr, stage, layer->grab(), false, from, anchor, ms, easing, offset(layer, stage));
}

QWidget* LayerFade::reveal(QWidget* stage, const QRect& place, int ms, QEasingCurve::Type easing)
{
    if (Settings::shared().reduceMotion() || !stage || !stage->isVisible() || place.isEmpty())
        return nullptr;
    // The picture of what was there goes out over the layer: the layer comes in.
    return start(nullptr, stage, stage->grab(place), false, 1.0, Qt::AlignCenter, ms, easing, place.topLeft());
}

QWidget* LayerFade::fadeOut(QWidget* stage, const QPixmap& picture, QPoint at, double from, Qt::Alignment anchor,
                            int ms, QEasingCurve::Type easing)
{
    if (Settings::shared().reduceMotion() || !stage || picture.isNull())
        return nullptr;
    return start(nullptr, stage, picture, false, from, anchor, ms, easing, at);
}

int LayerFade::running(const QWidget* stage)
{
    int n = 0;
    for (const QObject* child : stage->children())
        if (auto* fade = dynamic_cast<const LayerFade*>(child); fade && !fade->isHidden())
            ++n;
    return n;
}

QPoint LayerFade::offset(const QWidget* layer, const QWidget* stage)
{
    return layer->mapTo(layer->window(), QPoint()) - stage->mapTo(stage->window(), QPoint());
}

LayerFade* LayerFade::start(QWidget* layer, QWidget* stage, const QPixmap& picture, bool in, double from,
                            Qt::Alignment anchor, int ms, QEasingCurve::Type easing, QPoint at)
{
    if (picture.isNull()) {
        if (layer)
            layer->setVisible(in);
        return nullptr;
    }
    // The fades this one covers go: their pictures are part of this one's (a grab of the stage
    // draws them) or are of the same layer.
    const QRect place(at, picture.deviceIndependentSize().toSize());
    for (QObject* child : stage->children())
        if (auto* earlier = dynamic_cast<LayerFade*>(child); earlier && !earlier->isHidden()
            && ((layer && earlier->m_layer == layer) || place.contains(earlier->geometry())))
            earlier->finish(!layer || earlier->m_layer != layer);
    auto* fade = new LayerFade(layer, stage, picture, in, from, anchor, at);
    auto* animation = new QVariantAnimation(fade);
    animation->setStartValue(0.0);
    animation->setEndValue(1.0);
    animation->setDuration(ms);
    animation->setEasingCurve(easing);
    QObject::connect(animation, &QVariantAnimation::valueChanged, fade, [fade](const QVariant& v) {
        fade->m_t = v.toDouble();
        fade->update();
    });
    QObject::connect(animation, &QVariantAnimation::finished, fade, [fade] { fade->finish(true); });
    animation->start();
    animation->setCurrentTime(std::min(kFirstFrameMs, ms));
    return fade;
}

LayerFade::LayerFade(QWidget* layer, QWidget* stage, QPixmap picture, bool in, double from, Qt::Alignment anchor,
                     QPoint at)
    : QWidget(stage), m_layer(layer), m_picture(std::move(picture)), m_in(in), m_from(from), m_anchor(anchor)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setGeometry(QRect(at, m_picture.deviceIndependentSize().toSize()));
    show();
    raise();
}

void LayerFade::finish(bool showLayer)
{
    if (isHidden())
        return;
    // Shown again unless something hid the layer's place meanwhile.
    if (showLayer && m_in && m_layer && !m_layer->property("vesk.layerHidden").toBool())
        m_layer->show();
    hide();
    deleteLater();
}

void LayerFade::paintEvent(QPaintEvent*)
{
    const double t = m_in ? m_t : 1 - m_t;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.setOpacity(t);
    const QRectF r(rect());
    const QPointF at(m_anchor & Qt::AlignLeft ? r.left() : m_anchor & Qt::AlignRight ? r.right() : r.center().x(),
                     m_anchor & Qt::AlignTop ? r.top() : m_anchor & Qt::AlignBottom ? r.bottom() : r.center().y());
    const double scale = m_from + (1 - m_from) * t;
    p.translate(at);
    p.scale(scale, scale);
    p.translate(-at);
    p.drawPixmap(QPointF(0, 0), m_picture);
}

} // namespace vesk
