#pragma once
// The ties of a front end of a terminal (a widget, or an item painted into a scene) to the
// session it shows: its screen's damage and its end, and whatever else the front end follows.
// They are cut when the front end shows another session and when the ties go, so a session
// owned elsewhere only loses that front end. Main thread only.
#include "platform/terminal/terminal_session.h"
#include "platform/terminal/ui/terminal_view_state.h"

#include <QObject>

#include <vector>

namespace vesk {

class TerminalLinks {
public:
    TerminalLinks() = default;
    TerminalLinks(const TerminalLinks&) = delete;
    TerminalLinks& operator=(const TerminalLinks&) = delete;
    ~TerminalLinks() { cut(); }

    void cut()
    {
        for (const QMetaObject::Connection& link : m_links)
            QObject::disconnect(link);
        m_links.clear();
    }

    // Cuts the old ties and gives `state` a fresh view of `session`'s screen (none: detached).
    // With a session, `damaged` runs in `front` at each damage of the screen and `gone` once
    // the session is destroyed.
    template <class Damaged, class Gone>
    void tie(QObject* front, TerminalSession* session, TerminalViewState& state, Damaged damaged, Gone gone)
    {
        cut();
        state.reset(session ? session->model() : nullptr);
        if (!session)
            return;
        m_links.push_back(QObject::connect(session->model(), &TerminalModel::damaged, front, std::move(damaged)));
        m_links.push_back(QObject::connect(session, &QObject::destroyed, front, std::move(gone)));
    }

    // A further tie to the session, cut with the others.
    void add(const QMetaObject::Connection& link) { m_links.push_back(link); }

private:
    std::vector<QMetaObject::Connection> m_links;
};

} // namespace vesk
