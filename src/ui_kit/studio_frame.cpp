#include "ui_kit/studio_frame.h"

#include "ui_kit/web_composition.h"
#include "ui_kit/web_views.h"

#include <QApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace vesk {

StudioFrame::StudioFrame(Make make, Drawing drawing, QWidget* parent)
    : QWidget(parent), m_make(std::move(make)), m_drawing(drawing)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(84, 64, 84, 24);
}

StudioFrame::~StudioFrame() = default;

void StudioFrame::make()
{
    if (m_panel || m_waiting)
        return;
    // Where web views are off the panel shows none: nothing to compose the window for.
    if (m_drawing == Drawing::widgets || !WebViews::available() || WebComposition::prepared(*this)) {
        build();
        return;
    }
    m_waiting = true;
    m_typed.clear();
    // Keys typed until the panel comes are the panel's: the frame holds the focus meanwhile.
    setFocus();
    WebComposition::whenPrepared(*this, *this, [this, asked = ++m_asked] {
        if (asked != m_asked)
            return;
        m_waiting = false;
        build();
        auto typed = std::exchange(m_typed, {});
        for (const auto& key : typed) {
            QWidget* to = QApplication::focusWidget();
            if (!to || !isAncestorOf(to))
                to = m_panel;
            if (!to)
                break;
            const std::unique_ptr<QEvent> again(key->clone());
            QCoreApplication::sendEvent(to, again.get());
        }
    });
}

void StudioFrame::build()
{
    m_panel = m_make(this);
    if (!m_panel)
        return;
    layout()->addWidget(m_panel);
    m_panel->setFocus();
}

void StudioFrame::drop()
{
    // A panel still waiting for the window is not made.
    ++m_asked;
    m_waiting = false;
    m_typed.clear();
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

bool StudioFrame::event(QEvent* event)
{
    // Kept before anything acts on them (a tab would move the focus away).
    if (m_waiting && (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease)) {
        m_typed.emplace_back(static_cast<QKeyEvent*>(event->clone()));
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

} // namespace vesk

#include "moc_studio_frame.cpp"
