/*
 * Shows each studio's view across the whole host while Overlays reports that studio open or
 * setAlsoShown() keeps it up, and hides the host itself once no view is left to show.
 */
#include "app/ui/overlay_host.h"

namespace vesk {

OverlayHost::OverlayHost(QWidget* parent) : QWidget(parent)
{
    hide();
    connect(&Overlays::shared(), &Overlays::openChanged, this, &OverlayHost::follow);
}

void OverlayHost::setView(Overlays::Studio studio, QWidget* view)
{
    // Setting the same view again must not delete it; a different one replaces the old view, which
    // goes later through the event loop.
    if (auto old = m_views.value(static_cast<int>(studio)); old && old != view)
        old->deleteLater();
    m_views.insert(static_cast<int>(studio), view);
    view->setParent(this);
    view->setGeometry(rect());
    // A view may arrive after its studio was opened, so it takes the current state at once.
    follow(studio, Overlays::shared().isOpen(studio));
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
    follow(studio, Overlays::shared().isOpen(studio));
}

void OverlayHost::follow(Overlays::Studio studio, bool open)
{
    open = open || m_alsoShown.contains(static_cast<int>(studio));
    if (QWidget* v = m_views.value(static_cast<int>(studio))) {
        v->setVisible(open);
        if (open)
            v->raise();
    }
    refresh();
}

void OverlayHost::refresh()
{
    bool any = false;
    // Asks isHidden(), not isVisible(): children of a hidden host are never visible, so the host
    // could not come back.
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
