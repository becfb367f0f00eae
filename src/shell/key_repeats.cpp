#include "shell/key_repeats.h"

#include <QCoreApplication>
#include <QKeyEvent>

namespace vesk {

KeyRepeats& KeyRepeats::shared()
{
    static KeyRepeats* repeats = new KeyRepeats;
    return *repeats;
}

KeyRepeats::KeyRepeats() : QObject(QCoreApplication::instance())
{
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

void KeyRepeats::watchFirst()
{
    if (!QCoreApplication::instance())
        return;
    QCoreApplication::instance()->removeEventFilter(this);
    QCoreApplication::instance()->installEventFilter(this);
}

quint32 KeyRepeats::keyOf(const QKeyEvent& e)
{
    // The physical key where the window system names it, so that Shift changing the character
    // (or letting go of it first) does not make another key of it.
    return e.nativeScanCode() ? e.nativeScanCode() | 0x80000000u : quint32(e.key());
}

bool KeyRepeats::isRepeat(const QKeyEvent& press) const
{
    if (press.isAutoRepeat())
        return true;
    // A press recorded already: as it was before it.
    if (&press == m_last && press.type() == QEvent::KeyPress)
        return m_lastRepeated;
    return repeats(press);
}

bool KeyRepeats::repeats(const QKeyEvent& press) const
{
    const auto it = m_keys.constFind(keyOf(press));
    if (it == m_keys.constEnd())
        return false;
    return it->down || (press.timestamp() != 0 && it->releasedAt == press.timestamp());
}

bool KeyRepeats::eventFilter(QObject*, QEvent* event)
{
    const QEvent::Type type = event->type();
    // Keys let go while another application has the keyboard are never seen here.
    if (type == QEvent::ApplicationDeactivate) {
        m_keys.clear();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (event == m_last && type == m_lastType && key->timestamp() == m_lastAt)
        return false;
    m_last = event;
    m_lastType = type;
    m_lastAt = key->timestamp();
    if (type == QEvent::KeyPress)
        m_lastRepeated = key->isAutoRepeat() || repeats(*key);
    Held& held = m_keys[keyOf(*key)];
    if (type == QEvent::KeyPress) {
        held.down = true;
    } else {
        held.down = false;
        held.releasedAt = key->timestamp();
    }
    return false;
}

} // namespace vesk
