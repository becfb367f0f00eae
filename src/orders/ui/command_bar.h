#pragma once
// The command bar: the one-line order input at the bottom of the board window. Above the input
// it shows at most one of: the @-mention list while a mention is being typed, the orders thread
// while it is open, or the hint chip over a board with agents; between them a row of chips for
// common actions. Return sends the line (CommandActions::submit), Tab and Return complete the
// highlighted mention, the arrows move the highlight, Esc closes the thread. A focus request of
// the command bar model (Ctrl+K, or a part that pre-fills the bar) takes the keyboard, with the
// model's draft as the new text when there is one.
#include "board/board_fwd.h"
#include "orders/command_actions.h"
#include "orders/mentions.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class BoardDocument;
class ConsoleStatus;
class Orders;
class Surface;
class ThreadView;

// One chip of the row: a capsule outlined in a tint.
class CommandChip : public QAbstractButton {
    Q_OBJECT
public:
    CommandChip(const QString& title, QColor tint, QWidget* parent = nullptr);
    QColor tint() const { return m_tint; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tint;
};

// One suggestion of the mention list.
class MentionRow : public QAbstractButton {
    Q_OBJECT
public:
    // The status word is read from `consoles`, which outlives the row.
    MentionRow(const OrderMention& mention, bool highlighted, const ConsoleStatus& consoles, QWidget* parent = nullptr);
    const OrderMention& mention() const { return m_mention; }
    bool highlighted() const { return m_highlighted; }
    // The status word shown at the end of the row; empty when none.
    QString statusWord() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrderMention m_mention;
    bool m_highlighted;
    const ConsoleStatus& m_consoles;
};

class CommandBar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> compose;  // toggles the composer, closes loops
        std::function<void()> loops;    // opens loops, closes the composer
        std::function<void()> group;    // groups the selected tiles
        std::function<bool()> canGroup; // more than one tile selected
        CommandActions::Autopilot autopilot; // engaged after every order (CommandActions)
    };

    static constexpr int maxWidth = 700;
    static constexpr int maxSuggestions = 6;

    // Orders go through `orders`; works on `document`, the open board's, with `commands`, the
    // channel to it (see CommandActions); all outlive the bar.
    CommandBar(Orders& orders, BoardDocument& document, CommandChannel& commands, Actions actions,
               QWidget* parent = nullptr);

    // The window's hint chip, shown in the top place when nothing else is there and `wanted`.
    void setHint(QWidget* hint, std::function<bool()> wanted);

    // State and derived values.
    QString input() const;
    int pick() const { return m_pick; }
    std::vector<OrderMention> suggestions() const;
    bool hasAgents() const;
    std::optional<BoardGroup> findGroup(const QString& name) const;
    CommandActions& commands() { return m_commands; }

    // Puts the mention into the input in place of the word being typed.
    void complete(const OrderMention& mention);
    // Moves the highlight (wrapping); whether the key was used.
    bool move(int delta);
    // Return in the field: completes the highlighted mention, or sends the line.
    void pressReturn();
    // Sends the line (CommandActions::submit): a line that is not blank empties the field.
    void submit();

    // The parts, for the window and tests.
    QLineEdit* field() const { return m_field; }
    QWidget* mentionList() const { return m_mentions; }
    QList<MentionRow*> mentionRows() const;
    ThreadView* threadView() const { return m_thread; }
    QWidget* chipsRow() const { return m_chipsRow; }
    CommandChip* chip(const QString& title) const;
    QToolButton* threadButton() const { return m_threadButton; }
    QAbstractButton* sendButton() const { return m_send; }
    QWidget* capsule() const;

    // Shows and hides the parts from the current state.
    void refresh();

    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void rebuildMentions();
    // Decides whether "Pause all" and "Resume all" have their places in the row (`statusChips`:
    // the board has agents or paused consoles, and the row fits them).
    void fitChips(bool statusChips);
    void focusRequested();
    const Board& board() const;

    Orders& m_orders;
    QPointer<BoardDocument> m_document;
    // The window whose width sets the bar's (sizeHint()).
    QPointer<QWidget> m_window;
    Actions m_actions;
    CommandActions m_commands;
    int m_pick = 0;
    int m_focusRequest = 0;

    QVBoxLayout* m_column = nullptr;
    QWidget* m_top = nullptr;
    QVBoxLayout* m_topLayout = nullptr;
    QWidget* m_mentions = nullptr;
    QVBoxLayout* m_mentionRows = nullptr;
    ThreadView* m_thread = nullptr;
    QPointer<QWidget> m_hint;
    std::function<bool()> m_hintWanted;
    QWidget* m_chipsRow = nullptr;
    QHBoxLayout* m_chipsLayout = nullptr;
    std::vector<CommandChip*> m_chips;
    bool m_statusSlots = false;
    Surface* m_capsule = nullptr;
    QLineEdit* m_field = nullptr;
    QToolButton* m_threadButton = nullptr;
    QAbstractButton* m_send = nullptr;
};

} // namespace vesk
