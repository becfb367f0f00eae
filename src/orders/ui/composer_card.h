#pragma once
// The agent-team composer: a small card at the bottom of the board window in which the user
// names a team, picks its role, sets how many claude agents it has (1 to 12) and under which
// account each runs, and whether each gets its own copy of the repository; "Launch" starts the
// team on the open board (TeamComposer::start) and closes the card. While the copies are made
// the card says so and waits; the window keeps responding.
#include "orders/ui/surface.h"

#include <QAbstractButton>
#include <QPointer>
#include <QUuid>

#include <functional>
#include <optional>
#include <vector>

class QGridLayout;
class QLabel;
class QLineEdit;
class QCheckBox;
class QToolButton;

namespace vesk {

class BoardDocument;
class OrderThread;

// One agent of the team: the Claude mark and the account it runs under.
class SlotCell : public QAbstractButton {
    Q_OBJECT
public:
    explicit SlotCell(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {90, 72}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A role chip: a dot in the role's colour and its name; the chosen one is filled.
class RoleChip : public QAbstractButton {
    Q_OBJECT
public:
    RoleChip(const QString& role, QWidget* parent = nullptr);
    bool selected() const { return m_selected; }
    void setSelected(bool on);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_role;
    bool m_selected = false;
};

class ComposerCard : public Surface {
    Q_OBJECT
public:
    static constexpr int cardWidth = 440;
    static constexpr int maxSlots = 12;

    // Starts teams on `document`, noting in `thread` (both outlive the card).
    ComposerCard(BoardDocument& document, OrderThread& thread, std::function<void()> close, QWidget* parent = nullptr);

    // The colour of a role: the group palette at the role's index (0 for another name).
    static QColor color(const QString& role);

    QString name() const;
    QString role() const { return m_role; }
    const std::vector<std::optional<QUuid>>& slots() const { return m_slots; }
    static bool copies();
    static void setCopies(bool on);

    // The accounts a slot can take: the main one (no id, "Main"), then every profile.
    std::vector<std::pair<std::optional<QUuid>, QString>> accounts() const;
    // The account name a slot shows.
    QString slotName(int index) const;

    // What the controls do.
    void chooseRole(const QString& role);
    void fewer();
    void more();
    void cycle(int slot);
    void setAccount(int slot, const std::optional<QUuid>& account);
    void removeSlot(int slot);
    // Starts the team (nothing while the name is blank or copies are being made).
    void launch();
    bool busy() const { return m_busy; }

    // The parts, for tests.
    QLineEdit* nameField() const { return m_name; }
    RoleChip* roleChip(const QString& role) const;
    QList<SlotCell*> slotCells() const;
    QToolButton* fewerButton() const { return m_fewer; }
    QToolButton* moreButton() const { return m_more; }
    QAbstractButton* launchButton() const { return m_launch; }
    QCheckBox* copiesSwitch() const { return m_copies; }
    QLabel* busyNote() const { return m_busyNote; }
    QToolButton* closeButton() const { return m_close; }
    // The context menu of a slot, as shown on a right click.
    QMenu* slotMenu(int slot);

Q_SIGNALS:
    // The team is on the board (or nothing could be added); the card is about to close.
    void launched();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuildSlots();

    QPointer<BoardDocument> m_document;
    OrderThread& m_thread;
    std::function<void()> m_closeAction;
    QString m_role = QStringLiteral("General");
    std::vector<std::optional<QUuid>> m_slots{std::nullopt, std::nullopt, std::nullopt, std::nullopt};
    bool m_busy = false;

    QToolButton* m_close = nullptr;
    QWidget* m_dot = nullptr;
    QLineEdit* m_name = nullptr;
    std::vector<RoleChip*> m_roles;
    QGridLayout* m_grid = nullptr;
    QCheckBox* m_copies = nullptr;
    QToolButton* m_fewer = nullptr;
    QToolButton* m_more = nullptr;
    QLabel* m_count = nullptr;
    QAbstractButton* m_launch = nullptr;
    QLabel* m_busyNote = nullptr;
};

} // namespace vesk
