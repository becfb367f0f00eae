#include "ui_kit/studio_frame.h"

#include <QHideEvent>
#include <QVBoxLayout>

namespace vesk {

StudioFrame::StudioFrame(Make make, QWidget* parent) : QWidget(parent), m_make(std::move(make))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(84, 64, 84, 24);
}

void StudioFrame::make()
{
    if (m_panel)
        return;
    m_panel = m_make(this);
    if (!m_panel)
        return;
    layout()->addWidget(m_panel);
    m_panel->setFocus();
}

void StudioFrame::drop()
{
    if (!m_panel)
        return;
    if (onDrop)
        onDrop();
    QWidget* panel = m_panel;
    m_panel = nullptr;
    panel->hide();
    panel->deleteLater();
}

void StudioFrame::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    make();
}

void StudioFrame::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (!event->spontaneous())
        drop();
}

} // namespace vesk
