/*
 * Draws a console's state and sends the user's choices back to it. Each change the console signals
 * runs rebuild(), which discards the card and the exit bar and lays the parts out again from what
 * the console reports; the one terminal view is kept and only shown or hidden. Buttons on the card
 * and bar call the tile's start(), which hands over to the console. The console may be destroyed
 * before the view, so the forwarding methods check the pointer first.
 */
#include "consoles/ui/terminal_tile.h"

#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "consoles/claude_sessions.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QScrollBar>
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
    // Without this, Qt would guess the format, and a message that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    Look::setTextColor(label, color);
    return label;
}

} // namespace

TerminalTile::TerminalTile(ConsoleRegistry& consoles, const Tile& tile, std::function<void(QUuid)> onNewSession,
                           QWidget* parent)
    : QWidget(parent)
    , m_tile(tile)
    , m_console(consoles.open(tile))
    , m_onNewSession(std::move(onNewSession))
{
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Theme::surface1());
    setPalette(pal);
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);

    m_terminalFrame = new QWidget(this);
    m_terminalFrame->setObjectName(kTerminalFrame);
    auto* frameLayout = new QVBoxLayout(m_terminalFrame);
    frameLayout->setContentsMargins(8, 6, 8, 6);
    m_view = new TerminalView(m_console->terminal(), m_terminalFrame);
    m_view->setBackgroundColor(Theme::surface1());
    m_view->setForegroundColor(Theme::text());
    m_view->setCaretColor(Theme::accent());
    m_view->setTerminalFont(Theme::terminalFont());
    // This finds only the scroll bars that exist by now, so it has to follow the construction of
    // the view.
    for (QScrollBar* bar : m_view->findChildren<QScrollBar*>())
        bar->hide();
    frameLayout->addWidget(m_view);
    m_terminalFrame->hide();

    // Paired with detach() in the destructor; the tile's own address tells the console which view
    // is meant, here and in setShown().
    m_console->attach(this);
    connect(m_console, &Console::changed, this, &TerminalTile::rebuild);
    // Qt clears QPointers before it emits destroyed, so rebuild() then finds no console and leaves
    // the tile empty.
    connect(m_console, &QObject::destroyed, this, &TerminalTile::rebuild);
    connect(m_console, &Console::terminalChanged, m_view, &TerminalView::attach);
    connect(m_console, &Console::sessionStarted, this, [this](QUuid id) {
        if (m_onNewSession)
            m_onNewSession(id);
    });
    // The console may have been open already, with no change left to signal, so the first layout
    // is made by hand.
    rebuild();
}

TerminalTile::~TerminalTile()
{
    if (m_console)
        m_console->detach(this);
}

void TerminalTile::setTile(const Tile& tile)
{
    // The tile keeps its own copy as well, because tile() falls back to it once the console is
    // gone.
    m_tile = tile;
    if (m_console)
        m_console->setTile(tile);
}

void TerminalTile::start(bool resume, bool newSession)
{
    if (m_console)
        m_console->start(resume, newSession);
}

std::optional<QString> TerminalTile::firstPrompt() const
{
    return m_console ? m_console->firstPrompt() : std::nullopt;
}

QString TerminalTile::command(std::optional<bool> resume) const
{
    return m_console ? m_console->command(resume) : QString();
}

void TerminalTile::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_console)
        m_console->setShown(this, true);
}

void TerminalTile::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (m_console)
        m_console->setShown(this, false);
}

void TerminalTile::rebuild()
{
    // rebuild() can run while a button of the card or bar is still delivering its click.
    // deleteLater() waits for the event loop; deleting at once would destroy the button in the
    // middle of its own signal.
    if (m_card) {
        m_card->deleteLater();
        m_card = nullptr;
    }
    if (m_exitBar) {
        m_exitBar->deleteLater();
        m_exitBar = nullptr;
    }
    // takeAt() hands over layout items, not the widgets in them. Deleting an item leaves the
    // terminal frame alive, ready to be added again below.
    while (m_layout->count())
        delete m_layout->takeAt(0);

    if (!m_console) {
        m_terminalFrame->hide();
        return;
    }
    // This tests whether there is an answer, not what it is: an empty optional shows the card,
    // while both true and false show the terminal.
    if (!m_console->resume()) {
        m_terminalFrame->hide();
        m_card = new ResumeCard([this] { start(true, false); }, [this] { start(false, true); }, this);
        m_layout->addWidget(m_card, 1);
    } else {
        m_layout->addWidget(m_terminalFrame, 1);
        m_terminalFrame->show();
    }
    // Independent of the choice above, so the bar can stand under the card as well as under the
    // terminal.
    if (m_console->exit()) {
        m_exitBar = new ExitBar(*m_console, [this](bool resume, bool newSession) { start(resume, newSession); }, this);
        m_layout->addWidget(m_exitBar);
    }
}

ResumeCard::ResumeCard(std::function<void()> onContinue, std::function<void()> onStartOver, QWidget* parent)
    : QWidget(parent)
    , m_continue(std::move(onContinue))
{
    setObjectName(QStringLiteral("resumeArea"));
    // The card must be able to take keyboard focus, or keyPressEvent() would not get Return.
    setFocusPolicy(Qt::StrongFocus);
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);

    auto* card = new QWidget(this);
    card->setObjectName(QStringLiteral("resumeCard"));
    Look::setPanel(card, {.fill = Theme::surface2(), .radius = 14, .edge = Theme::border()});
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
    // Outside a dialog a default button does nothing on Return: the card takes Return itself,
    // and no button keeps it for its own click.
    startOver->setAutoDefault(false);
    cont->setAutoDefault(false);
    // Starting over is reached only by its button, so its callback lives in the connection; the
    // continue callback is a member because the keyboard uses it too.
    connect(startOver, &QPushButton::clicked, this, [f = std::move(onStartOver)] { f(); });
    connect(cont, &QPushButton::clicked, this, [this] { m_continue(); });
    buttons->addWidget(startOver);
    buttons->addWidget(cont);
    column->addLayout(buttons);

    outer->addWidget(card, 0, Qt::AlignCenter);
}

void ResumeCard::keyPressEvent(QKeyEvent* event)
{
    // Shift is not in the mask, so Shift+Return continues as well, as does Enter on the keypad.
    // Control+Return goes on to the base class.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        m_continue();
        return;
    }
    QWidget::keyPressEvent(event);
}

ExitBar::ExitBar(const Console& console, std::function<void(bool, bool)> start, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("exitBar"));
    Look::setBackground(this, Theme::surface2());
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    row->addWidget(symbol(QStringLiteral("stop.circle"), Theme::textTertiary(), 14, this), 0, Qt::AlignVCenter);
    // The exit is read without a check: a bar may only be built for a console that has one, as
    // rebuild() makes sure.
    auto* message = text(console.exit()->message(), Theme::systemFont(12), Theme::textSecondary(), this);
    message->setObjectName(QStringLiteral("exitMessage"));
    message->setWordWrap(true);
    row->addWidget(message, 1, Qt::AlignVCenter);
    // The helper borrows the constructor's variables and is used only within it. The click handler
    // outlives the constructor, so it copies the callback and both flags.
    auto button = [&](const QString& title, bool primary, bool resume, bool newSession) {
        auto* b = new VeskButton(title, primary, this);
        connect(b, &QPushButton::clicked, this, [start, resume, newSession] { start(resume, newSession); });
        row->addWidget(b);
    };
    // Continuing a conversation the agent refused to continue would meet the same refusal.
    const bool refused = console.exit()->refusal.has_value();
    // The refusal counts only if the refused start was a resume. With a session present, a refused
    // new start still gets both buttons, while a refused resume falls through to Start over alone.
    // An unanswered resume question counts as no resume.
    if (ClaudeSessions::exists(console.session()) && !(refused && console.resume().value_or(false))) {
        button(QStringLiteral("Continue conversation"), true, true, false);
        button(QStringLiteral("Start over"), false, false, true);
    } else if (refused) {
        // Restarting would meet the same refusal too: the way on is a new session.
        button(QStringLiteral("Start over"), true, false, true);
    } else {
        // Both flags are false here: neither a continued conversation nor a new session is asked
        // for.
        button(QStringLiteral("Restart"), true, false, false);
    }
}

} // namespace vesk

#include "moc_terminal_tile.cpp"
