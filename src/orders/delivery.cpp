// Delivery of orders into consoles and the queue of orders that wait for a console to stop
// asking the user for permission.
#include "orders/delivery.h"

#include "common/clock.h"
#include "common/prompts.h"
#include "consoles/claude_sessions.h"
#include "consoles/console_status.h"
#include "consoles/status_pass.h"
#include "consoles/terminals.h"
#include "orders/order_thread.h"
#include "orders/replies.h"
#include "platform/terminal/terminal_session.h"

#include <QTimer>

#include <algorithm>
#include <limits>
#include <optional>

namespace vesk {

namespace {

// What is typed into one terminal, in order: a step waits for the one before it, so a paste
// never lands in the input before the carriage return of the paste before it (two pastes in
// the input at once would be submitted as one message). Lives and dies with its terminal.
class Typist : public QObject {
public:
    static Typist* of(TerminalSession* terminal)
    {
        if (auto* found = terminal->findChild<QObject*>(name(), Qt::FindDirectChildrenOnly))
            return static_cast<Typist*>(found);
        return new Typist(terminal);
    }
    // Sends `bytes` `delayMs` after the step before it was sent.
    void add(const QByteArray& bytes, int delayMs) { enqueue({delayMs, bytes, std::nullopt}); }
    // Types `text` as a paste `delayMs` after the step before it. Whether it goes in bracketed
    // paste markers is decided when it is sent: by then the program may have turned them on.
    void addPaste(const QString& text, int delayMs) { enqueue({delayMs, {}, text}); }

private:
    struct Step {
        int delayMs = 0;
        QByteArray bytes;
        std::optional<QString> paste;
    };
    static QString name() { return QStringLiteral("vesk-orders-typist"); }
    explicit Typist(TerminalSession* terminal) : QObject(terminal), m_terminal(terminal) { setObjectName(name()); }
    void enqueue(Step step)
    {
        m_steps.append(std::move(step));
        if (!m_waiting)
            pump();
    }
    void send(const Step& step)
    {
        if (step.paste)
            m_terminal->sendPaste(*step.paste);
        else
            m_terminal->send(step.bytes);
    }
    void pump()
    {
        while (!m_steps.isEmpty()) {
            Step step = m_steps.takeFirst();
            if (step.delayMs > 0) {
                m_waiting = true;
                QTimer::singleShot(step.delayMs, this, [this, step = std::move(step)] {
                    m_waiting = false;
                    send(step);
                    pump();
                });
                return;
            }
            send(step);
        }
    }

    TerminalSession* m_terminal;
    QList<Step> m_steps;
    bool m_waiting = false;
};

// Types `text` as a paste (control characters removed; in bracketed paste markers while the
// program asked for them), and the carriage return `submitDelayMs` after it when `submit`.
void type(TerminalSession* terminal, const QString& text, bool submit, int submitDelayMs)
{
    Typist* typist = Typist::of(terminal);
    typist->addPaste(text, 0);
    if (submit)
        typist->add(QByteArrayLiteral("\r"), submitDelayMs);
}

} // namespace

Delivery::Transcripts Delivery::claudeTranscripts()
{
    return {
        [](const std::optional<QUuid>& session) { return ClaudeSessions::replies(session); },
        [](const std::optional<QUuid>& session, int after, double timeout) {
            return ClaudeSessions::nextReply(session, after, timeout);
        },
    };
}

Delivery::Delivery(Terminals& terminals, ConsoleStatus& consoles, OrderThread& thread, Clock& clock, QObject* parent)
    : QObject(parent), m_terminals(terminals), m_consoles(consoles), m_thread(thread), m_clock(clock),
      m_reports(consoles, thread, *this)
{
    connect(&consoles, &ConsoleStatus::passed, this, &Delivery::flush);
}

QStringList Delivery::replies(const std::optional<QUuid>& session) const
{
    if (!session || !m_transcripts.replies)
        return {};
    return m_transcripts.replies(session);
}

QFuture<std::optional<QString>> Delivery::nextReply(const std::optional<QUuid>& session, int after, double timeout) const
{
    if (!m_transcripts.nextReply)
        return QtFuture::makeReadyFuture(std::optional<QString>());
    return m_transcripts.nextReply(session, after, timeout);
}

void Delivery::deliver(const QString& text, const QUuid& tile, const QString& title, std::optional<QUuid> lead)
{
    if (!m_terminals.running(tile)) {
        m_thread.note(title + QStringLiteral(": agent is not running — order not delivered"), tile);
        if (lead)
            m_reports.done(tile, title, std::nullopt, *lead);
        return;
    }
    if (m_consoles.status().value(tile, AgentStatus::idle) == AgentStatus::needsYou) {
        const QDateTime until = m_clock.now().addMSecs(qint64(limits().queueSeconds * 1000));
        editPending([&](QList<Pending>& queue) { queue.append({tile, text, until, lead}); });
        awaitPass();
        m_thread.note(title + QStringLiteral(" is waiting for permission — order queued"), tile);
        return;
    }
    paste(text, tile, lead);
}

void Delivery::paste(const QString& text, const QUuid& tile, std::optional<QUuid> lead)
{
    TerminalSession* terminal = m_terminals.terminal(tile);
    if (!terminal)
        return;
    const QDateTime now = m_clock.now();
    const std::optional<QUuid> session = m_consoles.session(tile);

    // The reply to this order is the first final reply written after it: past the replies
    // already in the transcript, past the end of a turn that is running now (typed by hand or
    // by a loop), and past the replies still owed to earlier orders.
    int n = session ? int(replies(session).size()) : 0;
    if (m_consoles.turnRunning(tile))
        ++n;
    const QDateTime last = m_lastPaste.value(tile);
    const bool busy = m_consoles.status().value(tile, AgentStatus::idle) == AgentStatus::working
                      || (last.isValid() && last.msecsTo(now) < qint64(limits().busySeconds * 1000));
    editLastPaste([&](Dates& d) { d.insert(tile, now); });
    if (session && busy)
        n = std::max(n, m_nextReply.value(tile, 0));
    if (session)
        editNextReply([&](ReplyIndexes& r) { r.insert(tile, n + 1); });

    type(terminal, text, true, m_limits.submitDelayMs);

    const QString title = m_consoles.title(tile, QStringLiteral("Agent"));
    if (!session) {
        if (lead)
            m_reports.done(tile, title, std::nullopt, *lead);
        return;
    }
    awaitReply(*session, n, tile, title, lead);
}

void Delivery::insert(const QString& text, const QUuid& tile)
{
    if (TerminalSession* terminal = m_terminals.terminal(tile))
        type(terminal, text, false, m_limits.submitDelayMs);
}

void Delivery::stopSession(const QUuid& tile)
{
    if (!m_terminals.running(tile) || !m_prompts)
        return;
    const QString title = m_consoles.title(tile);
    m_prompts->confirm(
        QStringLiteral("Stop the %1 session?").arg(title.isEmpty() ? QStringLiteral("agent") : title),
        QStringLiteral("The agent process will stop; the tile stays on the board and the conversation can be resumed."),
        QStringLiteral("Stop"), this, [this, tile] {
            // Looked up again: the console may have gone or restarted while the question was open.
            TerminalSession* terminal = m_terminals.terminal(tile);
            if (terminal && terminal->pid() > 0)
                terminal->terminate();
        });
}

void Delivery::interrupt(const QUuid& tile)
{
    TerminalSession* terminal = m_terminals.terminal(tile);
    if (!terminal)
        return;
    terminal->send(QByteArrayLiteral("\x1b"));
    // An interrupted turn writes no final reply: the next order's reply is the next one written.
    if (m_nextReply.contains(tile))
        editNextReply([&](ReplyIndexes& r) { r.remove(tile); });
    if (m_lastPaste.contains(tile))
        editLastPaste([&](Dates& d) { d.remove(tile); });
    m_consoles.interrupted(tile);
}

void Delivery::flush()
{
    if (m_pending.isEmpty())
        return;
    const QDateTime now = m_clock.now();
    QSet<QUuid> handled;
    QList<Pending> stay, ready, dropped;
    for (const Pending& p : std::as_const(m_pending)) {
        if (m_terminals.running(p.tile) && p.until >= now) {
            if (m_consoles.status().value(p.tile, AgentStatus::idle) == AgentStatus::needsYou || handled.contains(p.tile)) {
                stay.append(p);
            } else {
                handled.insert(p.tile);
                ready.append(p);
            }
        } else {
            dropped.append(p);
        }
    }
    setPending(stay);
    awaitPass();
    // One note for every drop, whether the time ran out or the console ended. A dropped order
    // releases its lead too: the report then names the console without a reply.
    for (const Pending& d : std::as_const(dropped)) {
        m_thread.note(QStringLiteral("Order dropped (agent was not free within 15 min): ") + d.text, d.tile);
        if (d.lead)
            m_reports.done(d.tile, m_consoles.title(d.tile, QStringLiteral("Agent")), std::nullopt, *d.lead);
    }
    for (const Pending& p : std::as_const(ready))
        paste(p.text, p.tile, p.lead);
}

// Status passes run only when something may have moved; a queued order asks for the pass
// that drops it when its time runs out, and for an early one when its console is already free
// (one order per console and pass).
void Delivery::awaitPass()
{
    if (m_pending.isEmpty())
        return;
    const QDateTime now = m_clock.now();
    qint64 soonest = std::numeric_limits<qint64>::max();
    for (const Pending& p : std::as_const(m_pending)) {
        if (m_consoles.status().value(p.tile, AgentStatus::idle) != AgentStatus::needsYou)
            soonest = std::min<qint64>(soonest, StatusPass::kLatency.count());
        else
            soonest = std::min(soonest, now.msecsTo(p.until) + 1);
    }
    m_consoles.passWithin(std::chrono::milliseconds(soonest));
}

} // namespace vesk

#include "moc_delivery.cpp"
