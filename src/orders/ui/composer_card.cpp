/*
 * Draws a card where the user names an agent team, picks its role, gives each slot a Claude
 * account and starts the team on the board. The card holds the role, the slots (an account id
 * each, or none for the main account) and a busy flag. Slot changes go through rebuildSlots(),
 * which makes new cells and ends in refresh(); name and role changes go to refresh() directly,
 * which derives colors, labels and enabled states. launch() hands the state to
 * TeamComposer::start() and, once that reports back, emits launched() and runs the close action.
 * The choice of copies lives in the shared settings, not in the card.
 */
#include "orders/ui/composer_card.h"

#include "ui_kit/dot.h"
#include "ui_kit/claude_icon.h"
#include "ui_kit/grain.h"
#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"
#include "board/board_document.h"
#include "canvas/ui/group_halo.h"
#include "common/settings.h"
#include "consoles/profiles.h"
#include "orders/team_composer.h"

#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace vesk {

namespace {

// The getter, the setter and the listener for outside changes all use this one key; they must stay
// in step for the checkbox to follow the setting.
const QString kCopiesKey = QStringLiteral("teamCopies");

// The start button: "Launch <n>" on an accent capsule.
class LaunchButton : public QAbstractButton {
public:
    explicit LaunchButton(QWidget* parent = nullptr) : QAbstractButton(parent)
    {
        setFont(Theme::systemFont(13, QFont::DemiBold));
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(32);
    }
    // 32 extra pixels leave 16 on each side, which is the radius of the rounded ends at a height
    // of 32, so the text stays clear of the curves.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text()) + 32, 32}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (!isEnabled())
            p.setOpacity(0.4);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        p.fillPath(path, Theme::accent());
        p.setPen(Theme::canvas());
        p.setFont(font());
        p.drawText(rect(), Qt::AlignCenter, text());
    }
};

// Returns a button without a parent: the layout it is added to gives it its owner. It takes no
// focus, so a click leaves the keyboard where it was, for instance in the name field.
QToolButton* symbolButton(const QString& symbol, const QString& name, const QColor& color)
{
    auto* b = new QToolButton;
    b->setAutoRaise(true);
    b->setIcon(Icons::icon(symbol, color));
    b->setIconSize(QSize(12, 12));
    b->setAccessibleName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFocusPolicy(Qt::NoFocus);
    Look::setBareButton(b);
    return b;
}

} // namespace

// --- SlotCell ----------------------------------------------------------------------------

SlotCell::SlotCell(QWidget* parent) : QAbstractButton(parent)
{
    // The height is fixed and the width is left to the grid column; the small minimum lets long
    // account names be elided instead of widening the card.
    setFixedHeight(72);
    setMinimumWidth(10);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
}

void SlotCell::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath cell;
    // The half-pixel inset puts the one-pixel outline on whole pixels and keeps it inside the
    // widget.
    cell.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p.fillPath(cell, withOpacity(Theme::accent(), 0.05));
    p.setPen(QPen(withOpacity(Theme::accent(), 0.28), 1));
    p.drawPath(cell);

    const QFont font = Theme::systemFont(11);
    const int textHeight = QFontMetrics(font).height();
    // Centers square, gap and text as one block. With a text height of 14 the block is 50 high, so
    // in a 72 pixel cell it starts at 11, the text at 47, and 11 pixels remain below.
    const double top = (height() - (30 + 6 + textHeight)) / 2.0;
    const QRectF square((width() - 30) / 2.0, top, 30, 30);
    QPainterPath mark;
    mark.addRoundedRect(square.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    p.fillPath(mark, withOpacity(Theme::accent(), 0.12));
    p.setPen(QPen(withOpacity(Theme::accent(), 0.35), 1));
    p.drawPath(mark);
    const QPixmap logo = ClaudeLogo::pixmap(15, std::nullopt, devicePixelRatioF());
    p.drawPixmap(QPointF(square.center().x() - 7.5, square.center().y() - 7.5), logo);

    p.setFont(font);
    p.setPen(Theme::textSecondary());
    const QRect line(4, int(square.bottom() + 6), width() - 8, textHeight);
    p.drawText(line, Qt::AlignCenter, QFontMetrics(font).elidedText(text(), Qt::ElideRight, line.width()));
}

// --- RoleChip ----------------------------------------------------------------------------

RoleChip::RoleChip(const QString& role, QWidget* parent) : QAbstractButton(parent), m_role(role)
{
    // The painting uses m_role; the button text is set too because refresh() and roleChip() find a
    // chip by its text.
    setText(role);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setFixedHeight(24);
}

// refresh() calls this for every chip, even on each typed letter of the name, so an unchanged
// state returns without a repaint.
void RoleChip::setSelected(bool on)
{
    if (m_selected == on)
        return;
    m_selected = on;
    update();
}

// Left margin 9, dot 5, gap 5, text, right margin 9: a text 40 pixels wide gives 68. The width is
// measured in the bold font even when the chip is drawn in the normal one, so selecting a chip
// does not shift its neighbors.
QSize RoleChip::sizeHint() const
{
    const QFont f = Theme::systemFont(12, QFont::DemiBold);
    return {9 + 5 + 5 + QFontMetrics(f).horizontalAdvance(m_role) + 9, 24};
}

void RoleChip::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_selected) {
        QPainterPath path;
        path.addRoundedRect(r, r.height() / 2, r.height() / 2);
        p.fillPath(path, Theme::surface3());
        p.setPen(QPen(Theme::borderStrong(), 1));
        p.drawPath(path);
    }
    p.setPen(Qt::NoPen);
    p.setBrush(ComposerCard::color(m_role));
    p.drawEllipse(QRectF(9, height() / 2.0 - 2.5, 5, 5));
    p.setFont(Theme::systemFont(12, m_selected ? QFont::DemiBold : QFont::Normal));
    p.setPen(m_selected ? Theme::text() : Theme::textSecondary());
    // Text starts at 19, the sum of margin, dot and gap in sizeHint(); change both together.
    p.drawText(QRectF(19, 0, width() - 19, height()), Qt::AlignVCenter | Qt::AlignLeft, m_role);
}

// --- ComposerCard ------------------------------------------------------------------------

ComposerCard::ComposerCard(BoardDocument& document, OrderThread& thread, std::function<void()> close, QWidget* parent)
    : Surface(Grain::surface2(), Theme::borderStrong(), 16, parent), m_document(&document), m_thread(thread),
      m_closeAction(std::move(close))
{
    setShadow(0.45, 24, 10);
    setFixedWidth(cardWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    m_close = symbolButton(QStringLiteral("chevron.left"), QStringLiteral("Close"), Theme::textSecondary());
    // The card does not close itself: it asks its owner through the action, which may be empty and
    // is therefore tested before each call.
    connect(m_close, &QToolButton::clicked, this, [this] {
        if (m_closeAction)
            m_closeAction();
    });
    header->addWidget(m_close);
    header->addWidget(Theme::plainLabel(QStringLiteral("Agent team"), Theme::systemFont(13.5, QFont::DemiBold), Theme::text()));
    header->addStretch(1);
    column->addLayout(header);

    // Name.
    auto* nameRow = new Surface(Theme::surface1(), Theme::border(), 9);
    nameRow->setFixedHeight(34);
    auto* nameLine = new QHBoxLayout(nameRow);
    nameLine->setContentsMargins(12, 0, 12, 0);
    nameLine->setSpacing(9);
    // Has no color yet; the refresh() at the end of the constructor gives it that of the role.
    auto* dot = new Dot(7, QColor());
    m_dot = dot;
    nameLine->addWidget(dot);
    m_name = new QLineEdit(QStringLiteral("Team"));
    m_name->setPlaceholderText(QStringLiteral("Name"));
    m_name->setFrame(false);
    m_name->setFont(Theme::systemFont(14, QFont::DemiBold));
    Look::setBareField(m_name, Theme::text());
    // Connected after the initial text is set: refresh() touches the count, the busy note and the
    // launch button, which do not exist at this point.
    connect(m_name, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_name, &QLineEdit::returnPressed, this, [this] { launch(); });
    m_name->installEventFilter(this);
    nameLine->addWidget(m_name, 1);
    column->addWidget(nameRow);

    // Roles: two rows of four.
    auto* rolesBlock = new QWidget;
    rolesBlock->setToolTip(QStringLiteral("Role — the group's color and the agents' brief"));
    auto* rolesColumn = new QVBoxLayout(rolesBlock);
    rolesColumn->setContentsMargins(0, 0, 0, 0);
    rolesColumn->setSpacing(4);
    for (int r = 0; r < 2; ++r) {
        auto* line = new QHBoxLayout;
        line->setSpacing(2);
        for (int c = 0; c < 4; ++c) {
            // Row 1, column 2 gives role 6. The list must hold at least eight roles, since at()
            // does not accept an index past the end.
            const QString role = TeamComposer::roles().at(r * 4 + c);
            auto* chip = new RoleChip(role);
            connect(chip, &QAbstractButton::clicked, this, [this, role] { chooseRole(role); });
            line->addWidget(chip);
            m_roles.push_back(chip);
        }
        line->addStretch(1);
        rolesColumn->addLayout(line);
    }
    column->addWidget(rolesBlock);

    // Slots.
    m_grid = new QGridLayout;
    m_grid->setHorizontalSpacing(8);
    m_grid->setVerticalSpacing(8);
    for (int c = 0; c < 4; ++c)
        m_grid->setColumnStretch(c, 1);
    column->addLayout(m_grid);

    // Copies.
    auto* copiesRow = new QHBoxLayout;
    copiesRow->setSpacing(8);
    m_copies = new QCheckBox;
    // Set before toggled is connected, so that showing the stored value does not write it back.
    m_copies->setChecked(copies());
    m_copies->setFocusPolicy(Qt::NoFocus);
    connect(m_copies, &QCheckBox::toggled, this, [](bool on) { setCopies(on); });
    copiesRow->addWidget(m_copies, 0, Qt::AlignTop);
    auto* copiesText = new QVBoxLayout;
    copiesText->setSpacing(1);
    copiesText->addWidget(Theme::plainLabel(QStringLiteral("Own copy of the repo for each"), Theme::systemFont(12.5, QFont::Medium),
                                            Theme::text()));
    copiesText->addWidget(Theme::wrappedLabel(QStringLiteral("Every agent works on its own branch vesk/<name>; you merge what's ready"),
                                              Theme::systemFont(11), Theme::textTertiary()));
    copiesRow->addLayout(copiesText, 1);
    column->addLayout(copiesRow);
    // Follows a change of the setting made elsewhere. Setting the box to the state it already has
    // emits no toggled, so a change that came from this box does not go round in a loop.
    connect(&Settings::shared(), &Settings::changed, this, [this](const QString& key) {
        if (key == kCopiesKey)
            m_copies->setChecked(copies());
    });

    auto* divider = new QWidget;
    divider->setFixedHeight(1);
    Look::setBackground(divider, Theme::border());
    column->addWidget(divider);

    // Footer.
    auto* footer = new QHBoxLayout;
    footer->setSpacing(14);
    m_fewer = symbolButton(QStringLiteral("minus"), QStringLiteral("Fewer"), Theme::textSecondary());
    connect(m_fewer, &QToolButton::clicked, this, [this] { fewer(); });
    footer->addWidget(m_fewer);
    QFont countFont = Theme::systemFont(13.5, QFont::DemiBold);
    m_count = Theme::plainLabel(QString(), countFont, Theme::text());
    footer->addWidget(m_count);
    m_more = symbolButton(QStringLiteral("plus"), QStringLiteral("More"), Theme::textSecondary());
    connect(m_more, &QToolButton::clicked, this, [this] { more(); });
    footer->addWidget(m_more);
    footer->addStretch(1);
    m_busyNote = Theme::plainLabel(QString(), Theme::systemFont(11.5), Theme::textTertiary());
    m_busyNote->hide();
    footer->addWidget(m_busyNote);
    m_launch = new LaunchButton;
    connect(m_launch, &QAbstractButton::clicked, this, [this] { launch(); });
    footer->addWidget(m_launch);
    column->addLayout(footer);

    // Esc and Return act while the keyboard is in the card: a console keeps its own keys.
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    // Limits the shortcut to focus on the card or one of its children, so Esc pressed elsewhere in
    // the window does not close the card.
    esc->setContext(Qt::WidgetWithChildrenShortcut);
    connect(esc, &QShortcut::activated, this, [this] {
        if (m_closeAction)
            m_closeAction();
    });
    // Key_Enter is the keypad key. In the name field eventFilter() claims it before this shortcut,
    // and the launch comes from returnPressed instead.
    auto* enter = new QShortcut(QKeySequence(Qt::Key_Enter), this);
    enter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(enter, &QShortcut::activated, this, [this] { launch(); });

    // An added, removed or renamed account can change the cell names and whether there is a choice
    // of accounts at all, so the cells are made anew.
    connect(&Profiles::shared(), &Profiles::allChanged, this, [this] { rebuildSlots(); });
    // Must stay after the widgets are built: it fills the grid and then runs refresh(), which uses
    // the dot, the chips and the footer.
    rebuildSlots();
    refresh();
}

bool ComposerCard::eventFilter(QObject* watched, QEvent* event)
{
    // Return in the name field starts the team: no window shortcut takes it.
    if (watched == m_name && event->type() == QEvent::ShortcutOverride) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Accepting the override makes Qt deliver the key as an ordinary key press to the
            // field, which then emits returnPressed and so calls launch().
            event->accept();
            return true;
        }
    }
    return Surface::eventFilter(watched, event);
}

// A role that is not in the list takes the first color. The remainder wraps the index when there
// are more roles than colors: with six colors, role 7 would get color 1. The palette must not be
// empty.
QColor ComposerCard::color(const QString& role)
{
    const QList<QColor>& palette = GroupHalo::palette();
    const int index = TeamComposer::roleIndex(role).value_or(0);
    return palette.at(index % palette.size());
}

QString ComposerCard::name() const { return m_name->text(); }

// Off until the user has chosen; the value is shared by all cards, as it is read from the settings
// each time.
bool ComposerCard::copies() { return Settings::shared().boolValue(kCopiesKey, false); }

void ComposerCard::setCopies(bool on) { Settings::shared().setValue(kCopiesKey, on); }

// The main account comes first and has no id; the profiles follow in their own order. The list is
// thus never empty, and a size of two or more means there is a choice.
std::vector<std::pair<std::optional<QUuid>, QString>> ComposerCard::accounts() const
{
    std::vector<std::pair<std::optional<QUuid>, QString>> out{{std::nullopt, QStringLiteral("Main")}};
    for (const Profile& p : Profiles::shared().all())
        out.emplace_back(p.id, p.name);
    return out;
}

// With only the main account the cell shows the product instead of an account name. An id that
// matches no account, such as one of a deleted profile, falls back to the name of the main
// account. The index must be a valid slot.
QString ComposerCard::slotName(int index) const
{
    const auto list = accounts();
    if (list.size() < 2)
        return QStringLiteral("Claude");
    for (const auto& [id, name] : list)
        if (id == m_slots[size_t(index)])
            return name;
    return list.front().second;
}

void ComposerCard::chooseRole(const QString& role)
{
    // followRole() needs the old role, so m_role changes only afterwards. A changed text already
    // triggers refresh(), but still with the old role; the call below brings the new one to the
    // dot and chips, also when the text stayed the same.
    m_name->setText(TeamComposer::followRole(m_name->text(), m_role, role));
    m_role = role;
    refresh();
}

// Drops the last slot, never the only one.
void ComposerCard::fewer()
{
    if (m_slots.size() > 1) {
        m_slots.pop_back();
        rebuildSlots();
    }
}

void ComposerCard::more()
{
    if (m_slots.size() < size_t(maxSlots)) {
        // The new slot repeats the account of the last one, so a team on one account grows without
        // further clicks.
        m_slots.push_back(m_slots.empty() ? std::nullopt : m_slots.back());
        rebuildSlots();
    }
}

// Moves the slot to the account that nextAccount() picks from the list in accounts() order. The
// slot is read before setAccount() checks the range, so the index must be valid.
void ComposerCard::cycle(int slot)
{
    std::vector<std::optional<QUuid>> ids;
    for (const auto& a : accounts())
        ids.push_back(a.first);
    setAccount(slot, TeamComposer::nextAccount(m_slots[size_t(slot)], ids));
}

void ComposerCard::setAccount(int slot, const std::optional<QUuid>& account)
{
    if (slot < 0 || size_t(slot) >= m_slots.size())
        return;
    m_slots[size_t(slot)] = account;
    rebuildSlots();
}

void ComposerCard::removeSlot(int slot)
{
    // Keeps at least one slot, and ignores an index that no longer exists.
    if (m_slots.size() < 2 || slot < 0 || size_t(slot) >= m_slots.size())
        return;
    m_slots.erase(m_slots.begin() + slot);
    rebuildSlots();
}

// Offers the accounts when there are at least two, with a checkmark on the current one, and Remove
// when there are at least two slots. The menu deletes itself on closing, so the caller shows it
// and does not keep it.
QMenu* ComposerCard::slotMenu(int slot)
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    const auto list = accounts();
    if (list.size() >= 2) {
        for (const auto& [id, name] : list) {
            QAction* a = menu->addAction(name);
            if (id == m_slots[size_t(slot)])
                a->setIcon(Icons::icon(QStringLiteral("checkmark")));
            // The id is copied into the lambda, as the list it comes from is gone by the time an
            // action is triggered.
            connect(a, &QAction::triggered, this, [this, slot, id = id] { setAccount(slot, id); });
        }
        menu->addSeparator();
    }
    if (m_slots.size() >= 2) {
        QAction* remove = menu->addAction(QStringLiteral("Remove"));
        remove->setObjectName(QStringLiteral("destructive"));
        connect(remove, &QAction::triggered, this, [this, slot] { removeSlot(slot); });
    }
    return menu;
}

void ComposerCard::launch()
{
    // Checked here as well as in refresh(), because Return and the Enter shortcut get here without
    // the button and its disabled state.
    if (m_busy || TeamComposer::trimBlanks(name()).isEmpty() || !m_document)
        return;
    TeamComposer::Request request{name(), m_role, m_slots, copies()};
    // Copies are made only on a board with a repository; without one the setting has no effect on
    // the display and the card does not turn busy.
    const bool copying = request.copies && m_document->board().repo.has_value();
    if (copying) {
        // Set before start(), so that the callback clears it whenever it runs; set afterwards, it
        // could stay on for good.
        m_busy = true;
        m_busyNote->setText(m_slots.size() == 1 ? QStringLiteral("Making a copy of the repository…")
                                                : QStringLiteral("Making %1 copies of the repository…").arg(m_slots.size()));
        refresh();
    }
    // The card may be deleted while copies are being made. The guarded pointer turns null then,
    // and the callback does nothing.
    QPointer<ComposerCard> self(this);
    TeamComposer::start(*m_document, m_thread, request, [self](const TeamComposer::Outcome&) {
        if (!self)
            return;
        self->m_busy = false;
        self->refresh();
        Q_EMIT self->launched();
        if (self->m_closeAction)
            self->m_closeAction();
    });
}

RoleChip* ComposerCard::roleChip(const QString& role) const
{
    for (RoleChip* c : m_roles)
        if (c->text() == role)
            return c;
    return nullptr;
}

// The layout keeps its items in the order they were added, so the cells come in slot order.
// Replaced cells have left the layout and do not appear, even while their deletion is pending.
QList<SlotCell*> ComposerCard::slotCells() const
{
    QList<SlotCell*> out;
    for (int i = 0; i < m_grid->count(); ++i)
        if (auto* cell = qobject_cast<SlotCell*>(m_grid->itemAt(i)->widget()))
            out.append(cell);
    return out;
}

void ComposerCard::rebuildSlots()
{
    while (QLayoutItem* item = m_grid->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Gone from the view now; deleted once the event that may come from it is over.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; deleting it does not delete the
        // widget.
        delete item;
    }
    const bool profiles = accounts().size() >= 2;
    for (int i = 0; i < int(m_slots.size()); ++i) {
        auto* cell = new SlotCell;
        cell->setText(slotName(i));
        cell->setToolTip(profiles ? QStringLiteral("Click — another Claude account") : QStringLiteral("Claude Code"));
        cell->setContextMenuPolicy(Qt::CustomContextMenu);
        // The index is fixed in the lambda. It stays right because each change in the number of
        // slots replaces the cells.
        connect(cell, &QAbstractButton::clicked, this, [this, i] { cycle(i); });
        connect(cell, &QWidget::customContextMenuRequested, this,
                [this, i, cell](const QPoint& at) { slotMenu(i)->popup(cell->mapToGlobal(at)); });
        // Four cells to a row: slot 5 goes to row 1, column 1.
        m_grid->addWidget(cell, i / 4, i % 4);
    }
    refresh();
}

// Derives the display from the role, slots, name and busy flag without changing them, so it may be
// called at any time once the constructor has built the parts.
void ComposerCard::refresh()
{
    // The constructor stores a Dot in m_dot, which makes the cast valid.
    static_cast<Dot*>(m_dot)->setColor(color(m_role));
    for (RoleChip* chip : m_roles)
        chip->setSelected(chip->text() == m_role);
    const int n = int(m_slots.size());
    m_count->setText(QString::number(n));
    m_fewer->setEnabled(n >= 2);
    m_more->setEnabled(n <= 11);
    m_launch->setText(QStringLiteral("Launch ") + QString::number(n));
    m_launch->setEnabled(!m_busy && !TeamComposer::trimBlanks(name()).isEmpty());
    // The button's width depends on its text: going from 9 to 10 adds a digit.
    m_launch->updateGeometry();
    m_busyNote->setVisible(m_busy);
    // These final states count: while copies are made the number of slots is locked; otherwise one
    // slot disables the minus and twelve disable the plus.
    m_fewer->setEnabled(!m_busy && n >= 2);
    m_more->setEnabled(!m_busy && n <= 11);
}

} // namespace vesk

#include "moc_composer_card.cpp"
