/*
 * Builds the welcome card and keeps its three rows in step with two machine checks and one
 * setting. Check results land in m_installed and m_signedIn, where an empty value means the answer
 * is pending, and refresh() pushes them with the setting into the rows through setRow(). The
 * buttons close the Welcome object rather than the card; its openChanged signal then hides the
 * card, and follow() fades it out, deletes it and makes a new one at the next opening.
 */
#include "app/ui/welcome_screen.h"
#include "ui_kit/layer_fade.h"

#include "ui_kit/icons.h"
#include "ui_kit/orb.h"
#include "ui_kit/theme.h"
#include "ui_kit/vesk_button_style.h"
#include "ui_kit/styles.h"
#include "app/welcome.h"
#include "common/settings.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace vesk {

namespace {
const QString liveStatusKey = QStringLiteral("liveStatus");

// A filled, outlined rounded box.
class Box : public QWidget {
public:
    Box(const QColor& fill, const QColor& outline, double radius, QWidget* parent)
        : QWidget(parent), m_fill(fill), m_outline(outline), m_radius(radius)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(m_fill);
        // A fully transparent outline means no pen at all; the command boxes below use this. The
        // half pixel inset keeps a 1 px line inside the widget.
        p.setPen(m_outline.alpha() ? QPen(m_outline, 1) : Qt::NoPen);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), m_radius, m_radius);
    }

private:
    QColor m_fill, m_outline;
    double m_radius;
};
} // namespace

// Fills the card from top to bottom, connects the signals, and only then shows itself and starts
// the checks. The order of the addRow() calls matters: setRow() and refresh() address the rows by
// index, 0 for the install, 1 for the sign-in and 2 for live status.
WelcomeScreen::WelcomeScreen(QWidget* host, Welcome& welcome, Actions actions)
    : SheetOverlay(host, 560, 24, 18, 18)
    , m_welcome(welcome)
    , m_actions(std::move(actions))
{
    QVBoxLayout* column = cardLayout();

    auto* header = new QHBoxLayout;
    header->setSpacing(14);
    header->addStretch(1);
    auto* orb = new QLabel(card());
    QImage orbImage = Orb::image(44, devicePixelRatioF());
    orb->setPixmap(QPixmap::fromImage(orbImage));
    orb->setFixedSize(44, 44);
    header->addWidget(orb);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(3);
    titles->addWidget(Theme::wrappedLabel(QStringLiteral("Welcome to Vesk"),
                                          Theme::systemFont(22, QFont::Bold), Theme::text(), card()));
    titles->addWidget(Theme::wrappedLabel(QStringLiteral("A board where every tile is a live Claude Code console."),
                                          Theme::systemFont(13), Theme::textSecondary(), card()));
    header->addLayout(titles);
    header->addStretch(1);
    column->addLayout(header);

    auto* box = new Box(Theme::surface1(), Theme::border(), 12, card());
    auto* rows = new QVBoxLayout(box);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(12);
    addRow(box, QStringLiteral("Claude Code is installed"),
           QStringLiteral("Vesk runs the claude CLI from your shell. Install it, then check again:"), installCommand(), false);
    addRow(box, QStringLiteral("You're signed in"),
           QStringLiteral("Run claude once in Terminal and sign in with your Claude account, then check again."),
           QStringLiteral("claude"), false);
    addRow(box, QStringLiteral("Live agent status"),
           QStringLiteral("Shows WORKING / NEEDS YOU from Claude's own hooks. Vesk adds them to ~/.claude/settings.json "
                          "(with a backup); you can turn it off any time in Settings."),
           std::nullopt, true);
    column->addWidget(box);

    auto* buttons = new QHBoxLayout;
    m_checkAgain = new VeskButton(QStringLiteral("Check again"), false, card());
    buttons->addWidget(m_checkAgain);
    buttons->addStretch(1);
    m_later = new QPushButton(QStringLiteral("Later"), card());
    Styles::flatPushButton(m_later, Theme::textTertiary(), QStringLiteral("4px 6px"));
    m_later->setCursor(Qt::PointingHandCursor);
    buttons->addWidget(m_later);
    m_open = new VeskButton(QStringLiteral("Open a project folder…"), true, card());
    m_open->setDefault(true);
    buttons->addWidget(m_open);
    column->addLayout(buttons);

    column->addWidget(Theme::wrappedLabel(QStringLiteral("The board is tied to a folder: agents start in it. Right-click the board for everything you can add."),
                                          Theme::systemFont(11.5), Theme::textTertiary(), card()));

    connect(m_checkAgain, &QPushButton::clicked, this, &WelcomeScreen::check);
    connect(m_later, &QPushButton::clicked, this, [this] { m_welcome.close(); });
    connect(m_open, &QPushButton::clicked, this, [this] {
        // Closed first: the folder chooser opens over the board, not over the card.
        const std::function<void()> openRepo = m_actions.openRepo;
        m_welcome.close();
        if (openRepo)
            openRepo();
    });
    // Hides the card whoever closed the welcome; deleting it is left to follow().
    connect(&m_welcome, &Welcome::openChanged, this, [this](bool open) {
        if (!open)
            hide();
    });
    // Keeps row 2 right when the setting changes elsewhere, for example in the settings menu, and
    // after "Turn on" in this card.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == liveStatusKey)
            refresh();
    });

    // Gives the rows their first state before the card is seen. The focus then goes to the card
    // itself, so that Return reaches keyPressEvent().
    refresh();
    show();
    setFocus();
    check();
}

void WelcomeScreen::keyPressEvent(QKeyEvent* event)
{
    // "Open a project folder…" is the default button.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        m_open->click();
        return;
    }
    SheetOverlay::keyPressEvent(event);
}

// Adds one row to `box`, which must already have a QVBoxLayout, as the cast near the end relies on
// it. With a command the detail part gets a copyable command line; without one it gets the "Turn
// on" button and `copy` stays null. m_turnOn holds a single button, so only one row may come
// without a command.
void WelcomeScreen::addRow(QWidget* box, const QString& title, const QString& hint, const std::optional<QString>& command, bool optional)
{
    Row row;
    auto* line = new QHBoxLayout;
    line->setSpacing(10);
    // The icon and the spinner share this fixed 18 px frame, so swapping them does not shift the
    // title.
    auto* stateFrame = new QWidget(box);
    stateFrame->setFixedSize(18, 18);
    row.stateIcon = new QLabel(stateFrame);
    row.stateIcon->setFixedSize(18, 18);
    row.stateIcon->setAlignment(Qt::AlignCenter);
    row.spinner = new MiniSpinner(stateFrame);
    row.spinner->move(2, 2);
    line->addWidget(stateFrame, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(6);
    row.title = Theme::wrappedLabel(optional ? title + QStringLiteral("  · optional") : title,
                                    Theme::systemFont(13, QFont::DemiBold), Theme::text(), box);
    text->addWidget(row.title);
    // Hint and command sit in one widget, so setRow() can show or hide them together.
    row.detail = new QWidget(box);
    auto* detail = new QVBoxLayout(row.detail);
    detail->setContentsMargins(0, 0, 0, 0);
    detail->setSpacing(6);
    detail->addWidget(Theme::wrappedLabel(hint, Theme::systemFont(12), Theme::textSecondary(), row.detail));
    if (command) {
        auto* commandBox = new Box(Theme::surface2(), QColor(0, 0, 0, 0), 7, row.detail);
        commandBox->setFixedHeight(30);
        auto* commandRow = new QHBoxLayout(commandBox);
        commandRow->setContentsMargins(10, 0, 10, 0);
        commandRow->setSpacing(8);
        QFont mono = Theme::terminalFont();
        mono.setPixelSize(12);
        auto* commandText = new QLabel(*command, commandBox);
        commandText->setTextFormat(Qt::PlainText);
        commandText->setFont(mono);
        commandText->setTextInteractionFlags(Qt::TextSelectableByMouse);
        QPalette cp = commandText->palette();
        cp.setColor(QPalette::WindowText, Theme::text());
        commandText->setPalette(cp);
        commandRow->addWidget(commandText);
        commandRow->addStretch(1);
        row.copy = new QPushButton(commandBox);
        row.copy->setIcon(Icons::icon(QStringLiteral("doc.on.doc"), Theme::textTertiary()));
        row.copy->setIconSize(QSize(11, 11));
        row.copy->setFlat(true);
        row.copy->setToolTip(QStringLiteral("Copy"));
        row.copy->setAccessibleName(QStringLiteral("Copy"));
        Styles::flatPushButton(row.copy);
        // The click comes long after `command`, a reference, has gone, so the handler keeps its
        // own copy.
        const QString copied = *command;
        connect(row.copy, &QPushButton::clicked, this, [copied] {
            QClipboard* clipboard = QApplication::clipboard();
            clipboard->clear();
            clipboard->setText(copied);
        });
        commandRow->addWidget(row.copy);
        detail->addWidget(commandBox);
    } else {
        auto* turnOnRow = new QHBoxLayout;
        m_turnOn = new VeskButton(QStringLiteral("Turn on"), false, row.detail);
        turnOnRow->addWidget(m_turnOn);
        turnOnRow->addStretch(1);
        detail->addLayout(turnOnRow);
        connect(m_turnOn, &QPushButton::clicked, this, [this] {
            // Stored before the callback runs, so the callback finds the setting already on. The
            // row itself is updated through Settings::changed.
            Settings::shared().setValue(liveStatusKey, true);
            if (m_actions.liveStatusTurnedOn)
                m_actions.liveStatusTurnedOn();
        });
    }
    text->addWidget(row.detail);
    line->addLayout(text, 1);
    static_cast<QVBoxLayout*>(box->layout())->addLayout(line);
    m_rows.push_back(row);
}

// An empty state means busy: the spinner shows, the icon and the detail are hidden and the symbol
// is cleared. True gives the accent check mark, false gives the row's detail with an amber
// warning, or with a plain grey circle for the optional row 2, where being off is no problem.
void WelcomeScreen::setRow(int index, std::optional<bool> state)
{
    Row& row = m_rows[size_t(index)];
    const bool optional = index == 2;
    row.spinner->setVisible(!state);
    row.stateIcon->setVisible(bool(state));
    // An empty optional does not equal false, so a busy row keeps its detail hidden.
    row.detail->setVisible(state == false);
    if (!state) {
        row.symbol.clear();
        return;
    }
    QColor color;
    if (*state) {
        row.symbol = QStringLiteral("checkmark.circle.fill");
        color = Theme::accent();
    } else if (optional) {
        row.symbol = QStringLiteral("circle");
        color = Theme::textTertiary();
    } else {
        row.symbol = QStringLiteral("exclamationmark.circle");
        color = Theme::amber();
    }
    row.stateIcon->setPixmap(Icons::icon(row.symbol, color).pixmap(15, 15));
}

// Row 2 comes straight from the setting, so it has no stored result here and check() does not
// reset it.
void WelcomeScreen::refresh()
{
    setRow(0, m_installed);
    setRow(1, m_signedIn);
    setRow(2, Settings::shared().boolValue(liveStatusKey));
    update();
}

void WelcomeScreen::check()
{
    // Emptying both results first puts rows 0 and 1 back to their spinners, so an old answer is
    // not shown as the new one.
    m_installed.reset();
    m_signedIn.reset();
    refresh();
    // The install check comes first; the account file is read once it has answered.
    Welcome::checkInstalled(
        this,
        [this](bool installed) {
            // Shown at once, while row 1 is still busy. The sign-in check follows whatever the
            // answer was, so a failed install still gets a result in row 1.
            m_installed = installed;
            refresh();
            Welcome::checkSignedIn(this, [this](bool signedIn) {
                m_signedIn = signedIn;
                refresh();
            });
        },
        m_actions.installed);
}

// Reads isHidden(), the row's own flag, rather than isVisible(), which would be false for
// everything while the card is not on screen. An index outside the rows throws, as at() checks it.
WelcomeScreen::RowView WelcomeScreen::row(int index) const
{
    const Row& r = m_rows.at(size_t(index));
    return {r.title->text(), !r.spinner->isHidden(), !r.detail->isHidden(), r.symbol};
}

// Null for the live status row, which has no command.
QPushButton* WelcomeScreen::copyButton(int index) const { return m_rows.at(size_t(index)).copy; }

// Ties the life of the cards to `welcome`. The connection has `host` as its context, so it ends
// with the host, and `welcome` must outlive the connection's use of it.
void WelcomeScreen::follow(QWidget* host, Welcome& welcome, Actions actions)
{
    QPointer<QWidget> guard(host);
    // The lambda is copied into the connection, while the call below uses the local one. The
    // shared pointer lets both copies see the same card, and the QPointer inside turns null if the
    // card is deleted by other means.
    auto screen = std::make_shared<QPointer<WelcomeScreen>>();
    auto update = [guard, screen, actions, w = &welcome](bool open) {
        // Any earlier card goes first, also when the signal says open again, so two cards are not
        // kept. deleteLater() lets a button handler that led here return before its card is
        // destroyed.
        if (*screen) {
            if (guard)
                LayerFade::out(*screen, guard, 1.0, Qt::AlignCenter, 200);
            (*screen)->deleteLater();
        }
        *screen = nullptr;
        if (open && guard) {
            // Made before the card exists and raised after it, so the cover ends up above the new
            // card.
            QPointer<QWidget> cover = LayerFade::reveal(guard, guard->rect(), 200);
            *screen = new WelcomeScreen(guard, *w, actions);
            if (cover)
                cover->raise();
        }
    };
    QObject::connect(&welcome, &Welcome::openChanged, host, update);
    // A welcome that is already open sends no signal for it, so its card is made here.
    if (welcome.isOpen())
        update(true);
}

} // namespace vesk

#include "moc_welcome_screen.cpp"
