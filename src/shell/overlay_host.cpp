#include "shell/overlay_host.h"

#include "ui_kit/layer_fade.h"

#include <QPointer>

namespace vesk {

OverlayHost::OverlayHost(Overlays& overlays, QWidget* parent) : QWidget(parent), m_overlays(overlays)
{
    hide();
    connect(&m_overlays, &Overlays::openChanged, this, &OverlayHost::follow);
}

void OverlayHost::setView(Overlays::Studio studio, QWidget* view)
{
    if (auto old = m_views.value(static_cast<int>(studio)); old && old != view)
        old->deleteLater();
    m_views.insert(static_cast<int>(studio), view);
    view->setParent(this);
    view->setGeometry(rect());
    follow(studio, m_overlays.isOpen(studio));
}

QWidget* OverlayHost::view(Overlays::Studio studio) const { return m_views.value(static_cast<int>(studio)); }

void OverlayHost::setAlsoShown(Overlays::Studio studio, bool shown)
{
    if (shown == m_alsoShown.contains(static_cast<int>(studio)))
        return;
    if (shown)
        m_alsoShown.insert(static_cast<int>(studio));
    else
        m_alsoShown.remove(static_cast<int>(studio));
    follow(studio, m_overlays.isOpen(studio));
}

void OverlayHost::follow(Overlays::Studio studio, bool open)
{
    open = open || m_alsoShown.contains(static_cast<int>(studio));
    if (QWidget* v = m_views.value(static_cast<int>(studio))) {
        if (open == v->isHidden())
            fade(studio, v, open);
        v->setVisible(open);
        if (open)
            v->raise();
        refresh();
        if (QWidget* cover = m_fades.value(static_cast<int>(studio)); cover && !cover->isHidden())
            cover->raise();
        return;
    }
    refresh();
}

void OverlayHost::fade(Overlays::Studio studio, QWidget* view, bool open)
{
    QWidget* stage = parentWidget();
    // Flipped again while its fade runs: that fade's picture (the studio, or what lies under it)
    // shows one of the two states as well, and it goes on; no new picture is taken.
    if (QWidget* running = m_fades.value(static_cast<int>(studio)); !stage || (running && !running->isHidden()))
        return;
    // Studios fade in; going away they shrink to 0.98 about the centre as they fade (the home
    // screen only fades). The picture fades over the board, since the host may hide with it.
    QWidget* fade = nullptr;
    if (open) {
        fade = LayerFade::reveal(stage, QRect(LayerFade::offset(this, stage) + view->pos(), view->size()), 200);
    } else if (view->isVisible()) {
        const double from = studio == Overlays::Studio::home ? 1.0 : 0.98;
        fade = LayerFade::fadeOut(stage, view->grab(), LayerFade::offset(view, stage), from, Qt::AlignCenter, 200);
    }
    m_fades.insert(static_cast<int>(studio), fade);
}

void OverlayHost::refresh()
{
    bool any = false;
    for (const auto& v : std::as_const(m_views))
        any = any || (v && !v->isHidden());
    setVisible(any);
    if (any)
        raise();
}

void OverlayHost::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (const auto& v : std::as_const(m_views))
        if (v)
            v->setGeometry(rect());
}

} // namespace vesk

#include "moc_overlay_host.cpp"
