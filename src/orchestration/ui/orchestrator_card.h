#pragma once
// The content of an orchestrator tile: a header with the team's progress, the lead menu, a
// new-console button and the connect switch; a middle area with the connect picker, the
// members list or the empty state; and the input that sends an order to the team (or a goal
// to the autopilot lead).
//
// The card keeps no board: it reads the open board and the orders registry on every refresh
// and changes the board only through the command channel. Main thread only.
//
// orchestrator_card.cpp builds the card, its header, picker and empty state and carries out
// the actions; orchestrator_card_members.cpp builds the members list and its rows.
#include "board/board_fwd.h"
#include "orchestration/ui/progress_ring.h"
#include "orders/command_actions.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;
class QPushButton;
class QVBoxLayout;
class QScrollArea;

namespace vesk {

class Orchestration;
class Orders;

class OrchestratorCard : public QWidget {
    Q_OBJECT
public:
    // The card of the orchestrator tile `id` on the board open in `orchestration`, ordering
    // through `orders`; both outlive the card. An order to an autopilot lead engages
    // `autopilot` (CommandActions) after its delivery.
    OrchestratorCard(Orchestration& orchestration, Orders& orders, const QUuid& id,
                     CommandActions::Autopilot autopilot = {}, QWidget* parent = nullptr);

    const QUuid& id() const { return m_id; }

    // The middle area on show.
    enum class Middle { picker, members, empty };
    Middle middle() const { return m_middle; }

    // --- Actions (the buttons, menus and the field call these) ----------------------------
    void makeLead(const Tile& tile);
    void clearLead();
    void toggleConnect();
    void spawnLinked();
    void send();
    // A member row's actions.
    void showTile(const QUuid& tile);
    void interrupt(const QUuid& tile);
    void continueTurn(const QUuid& tile);
    void start(const QUuid& tile);
    void stop(const QUuid& tile);
    void toggleLink(const QUuid& target);
    void closeTile(const QUuid& tile);
    // The context menu of a member row (the caller owns it).
    QMenu* contextMenu(const Tile& tile, bool linked, QWidget* parent);

    // Hover of a member row (a tile or group id).
    void setHovered(const std::optional<QUuid>& id);
    void leave(const QUuid& id);
    const std::optional<QUuid>& hovered() const { return m_hovered; }

    // --- For the views' tests ---------------------------------------------------------------
    QLineEdit* input() const { return m_input; }
    QString subtitle() const;
    QString problem() const;
    QToolButton* leadButton() const { return m_lead; }
    QPushButton* connectButton() const { return m_connect; }
    ProgressRing* ring() const { return m_ring; }
    QWidget* middleWidget() const;
    // Rebuilds from the mirror and the registry now (normally on the next turn after a change).
    void refresh();

Q_SIGNALS:
    // A member row's Start: restart the console (its installer asks first while it works).
    void restartRequested(QUuid tile);
    // A member row's Show: bring the tile into view.
    void showTileRequested(QUuid tile);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // On a canvas the row under the pointer is read from the pointer's place over the tile:
    // rows built again under a resting pointer get no enter or leave of their own.
    void followHover();
    std::optional<QUuid> rowAt(const QPoint& at) const;
    const Tile* tile() const;
    std::vector<Tile> agents() const;
    std::optional<Tile> autopilotLead() const;
    void scheduleRefresh();
    void fillLeadMenu(QMenu& menu);
    QWidget* buildPicker();
    QWidget* buildMembers();
    QWidget* buildEmpty();
    QWidget* groupRow(const BoardGroup& group);
    QWidget* agentRow(const Tile& tile, bool linked);
    void updateSend();

    Orchestration& m_orchestration;
    Orders& m_orders;
    QUuid m_id;
    CommandActions::Autopilot m_autopilot;
    std::optional<QUuid> m_hovered;
    Middle m_middle = Middle::empty;
    QString m_signature;
    bool m_pending = false;
    bool m_replacing = false;  // the middle area's old widget is going

    ProgressRing* m_ring = nullptr;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_lead = nullptr;
    QToolButton* m_plus = nullptr;
    QPushButton* m_connect = nullptr;
    QVBoxLayout* m_middleBox = nullptr;
    QPointer<QWidget> m_middleWidget;
    QPointer<QObject> m_hoverSource;  // the proxy on the canvas whose hover moves are followed
    QLabel* m_problem = nullptr;
    QLineEdit* m_input = nullptr;
    QToolButton* m_send = nullptr;
};

} // namespace vesk
