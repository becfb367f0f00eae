/*
 * Keeps one open flag per studio and reports each flip through openChanged. Opening passes the
 * repository check, then the discard question, then closes the studios that cover the board before
 * the caller's action sets its own flag.
 */
#include "shell/overlays.h"

#include <QPointer>

namespace vesk {

void Overlays::setOpen(Studio studio, bool open)
{
    bool& flag = m_open[static_cast<int>(studio)];
    if (flag == open)
        return;
    flag = open;
    Q_EMIT openChanged(studio, open);
}

void Overlays::show(const std::function<void()>& open)
{
    if (m_hasRepo && !m_hasRepo())
        return;
    // The answer may come after this object is gone, so the guard is tested before any flag is
    // touched.
    confirmDiscard([self = QPointer<Overlays>(this), open] {
        if (!self)
            return;
        for (Studio s : {Studio::home, Studio::notes, Studio::missionMap, Studio::memory, Studio::document, Studio::code})
            self->setOpen(s, false);
        if (open)
            open();
    });
}

void Overlays::toggle(Studio studio)
{
    if (isOpen(studio)) {
        setOpen(studio, false);
        return;
    }
    // The callback in show tests its guard before running this, so capturing plain `this` is
    // enough.
    show([this, studio] { setOpen(studio, true); });
}

bool Overlays::closeTop()
{
    if (isOpen(Studio::home)) {
        setOpen(Studio::home, false);
        return true;
    }
    if (isOpen(Studio::code)) {
        confirmDiscard([self = QPointer<Overlays>(this)] {
            if (self)
                self->setOpen(Studio::code, false);
        });
        return true;  // a cancelled question still uses up the key
    }
    const Studio group[] = {Studio::notes, Studio::missionMap, Studio::memory, Studio::document, Studio::git};
    bool any = false;
    for (Studio s : group)
        any = any || isOpen(s);
    if (!any)
        return false;
    // Flags already closed emit nothing: with only notes and git open, two signals go out.
    for (Studio s : group)
        setOpen(s, false);
    return true;
}

bool Overlays::anyOpen() const
{
    for (Studio s : {Studio::home, Studio::notes, Studio::missionMap, Studio::memory, Studio::document, Studio::code})
        if (isOpen(s))
            return true;
    return false;
}

} // namespace vesk

#include "moc_overlays.cpp"
