#include "consoles/ui/terminal_tile.h"

#include "app/ui/icons.h"
#include "app/ui/theme.h"
#include "app/ui/vesk_button_style.h"
#include "common/event_bus.h"
#include "consoles/claude_sessions.h"
#include "consoles/console_launch.h"
#include "consoles/reaper.h"
#include "orchestration/orchestration.h"
#include "orders/orders.h"
#include "platform/terminal/ui/terminal_view.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The view names of the tile's parts, for tests and style sheets.
const QString kTerminalFrame = QStringLiteral("terminalFrame");

QLabel* symbol(const QString& name, const QColor& color, int size, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setPixmap(Icons::icon(name, color).pixmap(size, size));
    label->setFixedSize(size, size);
    return label;
}

QLabel* text(const QString& s, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(s, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(Theme::css(color)));
    return label;
}

void unregister(const QUuid& tile, TerminalSession* session)
{
    Orders& orders = Orders::shared();
    const auto it = orders.terminals().constFind(tile);
    if (it != orders.terminals().constEnd() && it->data() == session)
        orders.editTerminals([&](Orders::Terminals& t) { t.remove(tile); });
}

} // namespace

QString TerminalTile::Exit::message() const { return ConsoleLaunch::exitMessage(code); }

TerminalTile::TerminalTile(const Tile& tile, std::function<void(QUuid)> onNewSession, QWidget* parent)
    : QWidget(parent), m_tile(tile), m_onNewSession(std::move(onNewSession)), m_session(tile.sessionID)
{
    if (!m_onNewSession)
        m_onNewSession = [](QUuid) {};
    if (!ClaudeSessions::exists(m_session))
        m_resume = false;

    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    EventBus::shared().observe(QStringLiteral("VeskRestartTile"), this, [this](const QVariant& object) {
        if (object.value<QUuid>() == m_tile.id)
            start(ClaudeSessions::exists(m_session), false);
    });
    EventBus::shared().observe(Orders::resumeAll, this, [this](const QVariant&) {
        if (!m_resume)
            start(true, false);
    });

    if (m_resume)
        launch();
    rebuild();
}

TerminalTile::~TerminalTile()
{
    takeDown();
    Orders::shared().editAwaitingResume([&](QSet<QUuid>& s) { s.remove(m_tile.id); });
}

void TerminalTile::setTile(const Tile& tile)
{
    if (tile.sessionID && tile.sessionID != m_tile.sessionID)
        m_session = tile.sessionID;
    m_tile = tile;
}

std::optional<QString> TerminalTile::firstPrompt() const
{
    if (!m_resume || *m_resume || m_run != 0 || !m_tile.initialPrompt || ClaudeSessions::exists(m_session))
        return std::nullopt;
    return m_tile.initialPrompt;
}

QString TerminalTile::command(std::optional<bool> resume) const
{
    return ConsoleLaunch::command(m_tile, m_session, resume.value_or(false), firstPrompt(),
                                  ConsoleLaunch::veskTools(m_tile));
}

void TerminalTile::start(bool resume, bool newSession)
{
    if (newSession && m_session) {
        m_session = QUuid::createUuid();
        m_onNewSession(*m_session);
    }
    m_exit.reset();
    m_resume = resume;
    ++m_run;
    launch();
    rebuild();
    Orders::shared().editAwaitingResume([&](QSet<QUuid>& s) { s.remove(m_tile.id); });
}

void TerminalTile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_resume)
        Orders::shared().editAwaitingResume([&](QSet<QUuid>& s) { s.insert(m_tile.id); });
}

void TerminalTile::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    Orders::shared().editAwaitingResume([&](QSet<QUuid>& s) { s.remove(m_tile.id); });
}

void TerminalTile::launch()
{
    takeDown();
    const std::optional<QString> prompt = firstPrompt();
    const QString line = command(m_resume);

    m_terminalFrame = new QWidget(this);
    m_terminalFrame->setObjectName(kTerminalFrame);
    auto* frameLayout = new QVBoxLayout(m_terminalFrame);
    frameLayout->setContentsMargins(8, 6, 8, 6);
    m_view = new TerminalView(m_terminalFrame);
    m_view->setBackgroundColor(Theme::surface1());
    m_view->setForegroundColor(Theme::text());
    m_view->setCaretColor(Theme::accent());
    m_view->setTerminalFont(Theme::terminalFont());
    for (QScrollBar* bar : m_view->findChildren<QScrollBar*>())
        bar->hide();
    frameLayout->addWidget(m_view);

    const ConsoleLaunch::Launch plan
        = ConsoleLaunch::prepare(m_tile.id, line, m_tile.cwd, prompt, ConsoleLaunch::configDir(m_tile));
    m_promptFile = plan.promptFile;
    TerminalSession* session = m_view->session();
    auto finished = std::make_shared<bool>(false);
    m_finished = finished;
    QPointer<TerminalTile> self(this);
    QPointer<TerminalSession> weakSession(session);
    auto ended = [self, finished, weakSession, tile = m_tile.id](std::optional<int> code) {
        if (*finished)
            return;
        *finished = true;
        if (weakSession)
            unregister(tile, weakSession);
        if (self)
            self->reportExit(code);
    };
    connect(session, &TerminalSession::finished, this, [ended](std::optional<int> raw) {
        ended(raw ? Reaper::detail::exitStatus(*raw) : std::nullopt);
    });

    if (!session->start(plan.program, plan.arguments, plan.environment, plan.cwd)) {
        QTimer::singleShot(0, this, [ended] { ended(std::nullopt); });
        return;
    }
    Reaper::watch(session->pid(), ended);

    Orders& orders = Orders::shared();
    orders.editTerminals([&](Orders::Terminals& t) { t.insert(m_tile.id, session); });
    orders.editTitles([&](Orders::Titles& t) { t.insert(m_tile.id, m_tile.title); });
    if (m_session)
        orders.editSessions([&](Orders::Sessions& s) { s.insert(m_tile.id, *m_session); });

    if (prompt) {
        // Handed over once: the board forgets the prompt, so a later rebuild never sends it again.
        QTimer::singleShot(0, [tile = m_tile.id] {
            Orchestration::shared().send(Canvas::Command::update(tile, [](Tile& t) { t.initialPrompt.reset(); }));
        });
    }
}

void TerminalTile::takeDown()
{
    if (m_view) {
        TerminalSession* session = m_view->session();
        unregister(m_tile.id, session);
        if (m_finished)
            *m_finished = true;
        const pid_t pid = session->pid();
        session->terminate();
        Reaper::ensureExit(pid);
        m_view->hide();
        m_view->deleteLater();
        m_view = nullptr;
    }
    if (m_terminalFrame) {
        m_terminalFrame->deleteLater();
        m_terminalFrame = nullptr;
    }
    if (m_promptFile) {
        QFile::remove(*m_promptFile);
        m_promptFile.reset();
    }
}

void TerminalTile::reportExit(std::optional<int> code)
{
    m_exit = Exit{code};
    if (m_promptFile) {
        QFile::remove(*m_promptFile);
        m_promptFile.reset();
    }
    rebuild();
}

void TerminalTile::rebuild()
{
    if (m_card) {
        m_card->deleteLater();
        m_card = nullptr;
    }
    if (m_exitBar) {
        m_exitBar->deleteLater();
        m_exitBar = nullptr;
    }
    while (m_layout->count())
        delete m_layout->takeAt(0);

    if (!m_resume) {
        m_card = makeResumeCard();
        m_layout->addWidget(m_card, 1);
    } else if (m_terminalFrame) {
        m_layout->addWidget(m_terminalFrame, 1);
        m_terminalFrame->show();
    }
    if (m_exit) {
        m_exitBar = makeExitBar();
        m_layout->addWidget(m_exitBar);
    }
}

QWidget* TerminalTile::makeResumeCard()
{
    auto* area = new QWidget(this);
    area->setObjectName(QStringLiteral("resumeArea"));
    auto* outer = new QVBoxLayout(area);
    outer->setAlignment(Qt::AlignCenter);

    auto* card = new QWidget(area);
    card->setObjectName(QStringLiteral("resumeCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(QStringLiteral("#resumeCard { background: %1; border: 1px solid %2; border-radius: 14px; }")
                            .arg(Theme::css(Theme::surface2()), Theme::css(Theme::border())));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    column->setAlignment(Qt::AlignHCenter);
    column->addWidget(symbol(QStringLiteral("clock.arrow.circlepath"), Theme::accent(), 22, card), 0, Qt::AlignHCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    texts->addWidget(text(QStringLiteral("Continue conversation?"), Theme::systemFont(14, QFont::DemiBold),
                          Theme::text(), card),
                     0, Qt::AlignHCenter);
    texts->addWidget(text(QStringLiteral("The agent picks up its last context"), Theme::systemFont(12),
                          Theme::textTertiary(), card),
                     0, Qt::AlignHCenter);
    column->addLayout(texts);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    auto* startOver = new VeskButton(QStringLiteral("Start over"), false, card);
    auto* cont = new VeskButton(QStringLiteral("Continue"), true, card);
    cont->setDefault(true);
    cont->setAutoDefault(true);
    connect(startOver, &QPushButton::clicked, this, [this] { start(false, true); });
    connect(cont, &QPushButton::clicked, this, [this] { start(true, false); });
    buttons->addWidget(startOver);
    buttons->addWidget(cont);
    column->addLayout(buttons);

    outer->addWidget(card, 0, Qt::AlignCenter);
    return area;
}

QWidget* TerminalTile::makeExitBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("exitBar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#exitBar { background: %1; }").arg(Theme::css(Theme::surface2())));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(symbol(QStringLiteral("stop.circle"), Theme::textTertiary(), 14, bar), 0, Qt::AlignVCenter);
    auto* message = text(m_exit->message(), Theme::systemFont(12), Theme::textSecondary(), bar);
    message->setObjectName(QStringLiteral("exitMessage"));
    row->addWidget(message, 0, Qt::AlignVCenter);
    row->addStretch(1);
    if (ClaudeSessions::exists(m_session)) {
        auto* cont = new VeskButton(QStringLiteral("Continue conversation"), true, bar);
        auto* over = new VeskButton(QStringLiteral("Start over"), false, bar);
        connect(cont, &QPushButton::clicked, this, [this] { start(true, false); });
        connect(over, &QPushButton::clicked, this, [this] { start(false, true); });
        row->addWidget(cont);
        row->addWidget(over);
    } else {
        auto* restart = new VeskButton(QStringLiteral("Restart"), true, bar);
        connect(restart, &QPushButton::clicked, this, [this] { start(false, false); });
        row->addWidget(restart);
    }
    return bar;
}

} // namespace vesk
