#pragma once
// "Diagram by agent": the form the left rail opens (what to draw, which running Claude draws
// it, "Draw"), and the chip over the board that says which agent is drawing while a diagram is
// awaited. Main thread only.
#include "shell/spawn_chip.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPlainTextEdit;

namespace vesk {

class BoardDocument;
class ConsoleStatus;
class Ink;
class Orders;
class PillButton;
class VeskButton;

class AgentDiagramForm : public QWidget {
    Q_OBJECT
public:
    // A request for the board of `document` (its repository folder, its free places), awaited
    // in `ink`; `done` closes the popover after a request was made. Offers the running agents of
    // `orders` and asks them through it (`ink` and `orders` outlive the form).
    AgentDiagramForm(BoardDocument* document, Ink& ink, Orders& orders, std::function<void()> done,
                     QWidget* parent = nullptr);

    QPlainTextEdit* what() const { return m_what; }
    VeskButton* drawButton() const { return m_draw; }
    const QList<PillButton*>& agentButtons() const { return m_pills; }
    const std::optional<QUuid>& agent() const { return m_agent; }
    // The "No running Claude" note; none when agents are offered.
    QLabel* noAgentsNote() const { return m_none; }

    // Sends the request; false (and the form stays) when it cannot go.
    bool send();

private:
    void follow();

    QPointer<BoardDocument> m_document;
    Ink& m_ink;
    Orders& m_orders;
    std::function<void()> m_done;
    QPlainTextEdit* m_what = nullptr;
    VeskButton* m_draw = nullptr;
    QLabel* m_none = nullptr;
    QList<PillButton*> m_pills;
    std::optional<QUuid> m_agent;
};

class DrawingChip : public AccentCapsulePanel {
    Q_OBJECT
public:
    // Follows the diagrams awaited in `ink`, naming the drawing agent by its title in `consoles`
    // (both outlive the chip).
    DrawingChip(Ink& ink, const ConsoleStatus& consoles, QWidget* parent = nullptr);

    // Whether it has something to show: a diagram is awaited.
    bool wanted() const;
    QString text() const;

Q_SIGNALS:
    void wantedChanged();

private:
    void refresh();

    Ink& m_ink;
    const ConsoleStatus& m_consoles;
    QLabel* m_text = nullptr;
    bool m_wanted = false;
};

} // namespace vesk
