#include "consoles/console_registry.h"

#include "board/board_document.h"

#include "consoles/claude_config.h"
#include "consoles/claude_sessions.h"
#include "consoles/console_launch.h"
#include "consoles/console_status.h"
#include "consoles/hook_installer.h"
#include "consoles/reaper.h"
#include "consoles/terminals.h"
#include "orchestration/canvas_command.h"
#include "orchestration/orchestration.h"
#include "platform/terminal/terminal_session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSet>
#include <QTimer>

namespace vesk {

namespace {

// No event loop turn is coming: objects are deleted at once rather than later.
bool quitting()
{
    return !QCoreApplication::instance() || QCoreApplication::closingDown();
}

} // namespace

// Console

QString Console::Exit::message() const
{
    if (reason)
        return *reason;
    const QString status = ConsoleLaunch::exitMessage(code);
    return refusal ? status + QStringLiteral(". ") + *refusal : status;
}

Console::Console(const Tile& tile, QObject* parent)
    : QObject(parent), m_tile(std::make_unique<Tile>(tile)), m_session(tile.sessionID)
{
    if (!ClaudeSessions::exists(m_session))
        m_resume = false;
}

Console::~Console()
{
    takeDown(true);
    m_shown.clear();
    updateAwaiting();
}

QUuid Console::id() const { return m_tile->id; }

TerminalSession* Console::terminal() const { return m_terminal; }

pid_t Console::pid() const { return m_terminal ? m_terminal->pid() : 0; }

std::optional<QString> Console::firstPrompt() const
{
    if (!m_resume || *m_resume || m_restarts != 0 || !m_tile->initialPrompt || ClaudeSessions::exists(m_session))
        return std::nullopt;
    return m_tile->initialPrompt;
}

QString Console::command(std::optional<bool> resume) const
{
    return ConsoleLaunch::command(*m_tile, m_session, resume.value_or(false), firstPrompt(),
                                  ConsoleLaunch::veskTools(*m_tile));
}

void Console::setTile(const Tile& tile)
{
    if (tile.sessionID && tile.sessionID != m_tile->sessionID)
        m_session = tile.sessionID;
    *m_tile = tile;
}

void Console::start(bool resume, bool newSession)
{
    if (m_closed)
        return; // the tile has left the board; a view that still shows it cannot bring it back
    if (newSession && m_session) {
        m_session = QUuid::createUuid();
        Q_EMIT sessionStarted(*m_session);
    }
    m_exit.reset();
    m_resume = resume;
    ++m_restarts;
    launch();
    updateAwaiting();
    Q_EMIT changed();
}

void Console::attach(const QObject* view)
{
    m_views.insert(view);
}

void Console::detach(const QObject* view)
{
    m_views.remove(view);
    m_shown.remove(view);
    updateAwaiting();
}

void Console::setShown(const QObject* view, bool shown)
{
    if (shown) {
        m_views.insert(view);
        m_shown.insert(view);
    } else {
        m_shown.remove(view);
    }
    updateAwaiting();
}

void Console::updateAwaiting()
{
    const bool asking = !m_closed && !m_resume && !m_shown.isEmpty();
    if (!asking && !m_awaiting)
        return;
    m_awaiting = asking;
    auto* registry = qobject_cast<ConsoleRegistry*>(parent());
    ConsoleStatus* consoles = registry ? registry->consoleStatus() : nullptr;
    if (!consoles || consoles->awaitingResume().contains(m_tile->id) == asking)
        return;
    consoles->editAwaitingResume([&](QSet<QUuid>& s) {
        if (asking)
            s.insert(m_tile->id);
        else
            s.remove(m_tile->id);
    });
}

void Console::launch()
{
    m_queued = false;
    takeDown();
    const std::optional<QString> prompt = firstPrompt();
    const QString line = command(m_resume);
    // claude reads its hooks when it starts: with live status on, its folder gets them first
    // (a folder claude made on its first run, or one whose settings were replaced, has none).
    if (m_tile->kind == u"claude")
        HookInstaller::ensureWhileOn({ConsoleLaunch::configDir(*m_tile).value_or(ClaudeConfig::defaultDir())});

    const ConsoleLaunch::Launch plan
        = ConsoleLaunch::prepare(m_tile->id, line, m_tile->cwd, prompt, ConsoleLaunch::configDir(*m_tile),
                                 ConsoleLaunch::runFor(*m_tile));
    if (plan.failure) {
        // Nothing runs: the console says why instead of starting the agent without its prompt.
        // The board keeps the prompt.
        m_exit = Exit{std::nullopt, plan.failure};
        Q_EMIT terminalChanged(nullptr);
        Q_EMIT changed();
        return;
    }
    auto* session = new TerminalSession(m_columns, m_rows, this);
    m_terminal = session;
    m_promptFile = plan.promptFile;
    auto finished = std::make_shared<bool>(false);
    m_finished = finished;
    QPointer<Console> self(this);
    QPointer<TerminalSession> weakSession(session);
    // The terminal and the watcher may both report the exit; the first report wins.
    auto ended = [self, finished, weakSession](std::optional<int> code) {
        if (*finished)
            return;
        *finished = true;
        if (self && weakSession && self->m_terminal == weakSession)
            self->setLive(false);
        if (self)
            self->reportExit(code);
    };
    connect(session, &TerminalSession::finished, this, [ended](std::optional<int> raw) {
        ended(raw ? Reaper::detail::exitStatus(*raw) : std::nullopt);
    });

    if (!session->start(plan.program, plan.arguments, plan.environment, plan.cwd)) {
        QTimer::singleShot(0, this, [ended] { ended(std::nullopt); });
        Q_EMIT terminalChanged(session);
        return;
    }
    Reaper::watch(session->pid(), ended);

    setLive(true);

    if (prompt) {
        // Handed over once: the board forgets the prompt, so a later launch never sends it again.
        if (auto* registry = qobject_cast<ConsoleRegistry*>(parent())) {
            CommandChannel* commands = &registry->m_orchestration.commands();
            QTimer::singleShot(0, registry, [commands, tile = m_tile->id] {
                commands->send(Canvas::Command::update(tile, [](Tile& t) { t.initialPrompt.reset(); }));
            });
        }
    }
    Q_EMIT terminalChanged(session);
}

void Console::takeDown(bool now)
{
    if (TerminalSession* session = m_terminal) {
        m_terminal = nullptr;
        m_columns = session->columns();
        m_rows = session->rows();
        setLive(false);
        if (m_finished)
            *m_finished = true;
        disconnect(session, nullptr, this, nullptr);
        session->terminate();
        // Deleting the session hands a child that has not ended yet to the terminal's own
        // follow-up, which kills its group after the grace period, even while quitting.
        if (now || quitting())
            delete session;
        else
            session->deleteLater();
    }
    removePromptFile();
}

void Console::setLive(bool live)
{
    if (m_live == live)
        return;
    m_live = live;
    if (auto* registry = qobject_cast<ConsoleRegistry*>(parent()))
        Q_EMIT registry->terminals().changed();
}

void Console::reportExit(std::optional<int> code)
{
    m_exit = Exit{code, std::nullopt, std::nullopt};
    if (m_session && code && *code != 0 && m_terminal) {
        // The program's last words may still wait in the terminal: read them before judging.
        m_terminal->drainPending();
        m_exit->refusal = ConsoleLaunch::sessionRefusal(m_terminal->visibleLines());
    }
    removePromptFile();
    Q_EMIT changed();
}

void Console::removePromptFile()
{
    if (m_promptFile) {
        QFile::remove(*m_promptFile);
        m_promptFile.reset();
    }
}

// ConsoleRegistry

class ConsoleRegistry::RunningTerminals final : public Terminals {
public:
    explicit RunningTerminals(const ConsoleRegistry& registry)
        : Terminals(const_cast<ConsoleRegistry*>(&registry)), m_registry(registry)
    {
    }

    TerminalSession* terminal(const QUuid& tile) const override
    {
        const Console* console = m_registry.m_consoles.value(tile);
        return console && console->m_live ? console->m_terminal.data() : nullptr;
    }

    QList<QUuid> tiles() const override
    {
        QList<QUuid> out;
        for (auto it = m_registry.m_consoles.cbegin(); it != m_registry.m_consoles.cend(); ++it)
            if ((*it)->m_live && (*it)->m_terminal)
                out.append(it.key());
        return out;
    }

private:
    const ConsoleRegistry& m_registry;
};

Terminals& ConsoleRegistry::terminals() const { return *m_terminals; }

void ConsoleRegistry::setConsoleStatus(ConsoleStatus* status) { m_status = status; }

ConsoleStatus* ConsoleRegistry::consoleStatus() const { return m_status; }

ConsoleRegistry::ConsoleRegistry(Orchestration& orchestration, QObject* parent)
    : QObject(parent), m_orchestration(orchestration), m_terminals(new RunningTerminals(*this))
{
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &ConsoleRegistry::shutdown);
    follow(orchestration.openBoard().document());
    connect(&orchestration.openBoard(), &OpenBoard::documentChanged, this, &ConsoleRegistry::follow);
}

ConsoleRegistry::~ConsoleRegistry()
{
    // Also when the owner goes without the event loop having quit.
    shutdown();
}

void ConsoleRegistry::follow(BoardDocument* document)
{
    if (document == m_document)
        return;
    disconnect(m_removed);
    disconnect(m_changed);
    disconnect(m_replaced);
    m_document = document;
    if (!document)
        return;
    m_removed = connect(document, &BoardDocument::tilesRemoved, this, [this](const QList<QUuid>& ids) {
        for (const QUuid& id : ids)
            close(id);
    });
    m_changed = connect(document, &BoardDocument::tileChanged, this,
                        [this](const QUuid& id, BoardDocument::Parts parts) {
                            if (!(parts & (BoardDocument::Part::session | BoardDocument::Part::title
                                           | BoardDocument::Part::launch)))
                                return;
                            Console* console = m_consoles.value(id);
                            const Tile* tile = m_document ? m_document->tile(id) : nullptr;
                            if (console && tile)
                                console->setTile(*tile);
                        });
    // A replaced board keeps the consoles of the tiles it still has (a restored snapshot of the
    // same board); every other console belonged to the board that was left, and is closed. A
    // console that a view opened for the new board, in its own handler before this one, is one of
    // the tiles the board has.
    m_replaced = connect(document, &BoardDocument::replaced, this, [this] {
        QList<QUuid> left;
        for (auto it = m_consoles.cbegin(); it != m_consoles.cend(); ++it) {
            if (const Tile* tile = m_document ? m_document->tile(it.key()) : nullptr)
                it.value()->setTile(*tile);
            else
                left.push_back(it.key());
        }
        for (const QUuid& id : left)
            close(id);
    });
}

Console* ConsoleRegistry::open(const Tile& tile, Start start)
{
    if (Console* existing = m_consoles.value(tile.id)) {
        existing->setTile(tile);
        if (start == Start::now && existing->m_queued)
            existing->launch();
        return existing;
    }
    auto* console = new Console(tile, this);
    m_consoles.insert(tile.id, console);
    if (console->resume()) {
        if (start == Start::now) {
            console->launch();
        } else {
            console->m_queued = true;
            m_queue.push_back(tile.id);
            if (!m_queueScheduled) {
                m_queueScheduled = true;
                QTimer::singleShot(0, this, &ConsoleRegistry::startQueued);
            }
        }
    }
    Q_EMIT opened(tile.id);
    return console;
}

void ConsoleRegistry::startQueued()
{
    // A few milliseconds of starts per turn of the event loop, at least one: paints and input
    // go between the turns.
    constexpr qint64 kTurnNs = 4'000'000;
    m_queueScheduled = false;
    QElapsedTimer turn;
    turn.start();
    while (!m_queue.isEmpty()) {
        Console* console = m_consoles.value(m_queue.takeFirst());
        if (!console || !console->m_queued)
            continue; // closed, or started meanwhile
        console->launch();
        if (turn.nsecsElapsed() >= kTurnNs)
            break;
    }
    if (!m_queue.isEmpty()) {
        m_queueScheduled = true;
        QTimer::singleShot(0, this, &ConsoleRegistry::startQueued);
    }
}

Console* ConsoleRegistry::console(const QUuid& tile) const { return m_consoles.value(tile); }

void ConsoleRegistry::close(const QUuid& tile)
{
    Console* console = m_consoles.take(tile);
    if (!console)
        return;
    console->m_closed = true;
    console->takeDown();
    console->updateAwaiting();
    Q_EMIT closed(tile);
    if (quitting())
        delete console;
    else
        console->deleteLater(); // a view may be reading it in this very event
}

void ConsoleRegistry::closeAll()
{
    m_queue.clear();
    const QList<QUuid> ids = m_consoles.keys();
    for (const QUuid& id : ids) {
        Console* console = m_consoles.take(id);
        console->m_closed = true;
        console->takeDown(true);
        console->updateAwaiting();
        Q_EMIT closed(id);
        delete console;
    }
}

void ConsoleRegistry::shutdown()
{
    closeAll();
    TerminalSession::finishOrphans();
}

void ConsoleRegistry::restart(const QUuid& tile)
{
    if (Console* console = m_consoles.value(tile))
        console->start(ClaudeSessions::exists(console->session()), false);
}

void ConsoleRegistry::resumeAll()
{
    // Only the consoles still asking.
    const QList<Console*> consoles = m_consoles.values();
    for (Console* console : consoles)
        if (!console->resume())
            console->start(true, false);
}

} // namespace vesk

#include "moc_console_registry.cpp"
