#pragma once
// The loop panel: the running loops, each with a "Stop" button, then the settings of a new
// loop (trigger, interval, target, order, stop conditions), the sentence that sums it up and
// "Start loop", which starts one loop per target console and closes the panel. It sits in the
// bottom panel frame at the bottom of the board window. Its rules live in LoopPanelModel; it
// reads the open board (never writes it) and follows the loops and the running consoles.
#include "automation/loop_panel_model.h"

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
class BottomPanel;
class Loops;
class OpenBoard;
class Orders;
class PillButton;
class VeskButton;

// A trigger choice: a symbol, a title and a subtitle on a rounded card; the chosen one is tinted.
// Both texts show whole, on more lines when the card is narrow.
class TriggerCard : public QAbstractButton {
    Q_OBJECT
public:
    TriggerCard(const QString& symbol, const QString& title, const QString& subtitle, QWidget* parent = nullptr);
    bool selected() const { return m_selected; }
    void setSelected(bool on);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // The title and the subtitle wrap onto further lines rather than being cut.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_symbol;
    QString m_title;
    QString m_subtitle;
    bool m_selected = false;
};

// A small switch with its title; the accent tints it when on.
class SwitchRow : public QAbstractButton {
    Q_OBJECT
public:
    explicit SwitchRow(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A number with a minus and a plus button, kept within a range.
class Stepper : public QWidget {
    Q_OBJECT
public:
    Stepper(int minimum, int maximum, int step, QString suffix, QWidget* parent = nullptr);
    int value() const { return m_value; }
    void setValue(int value);
    QToolButton* down() const { return m_down; }
    QToolButton* up() const { return m_up; }
    QLabel* label() const { return m_label; }

Q_SIGNALS:
    void valueChanged(int value);

private:
    int m_min, m_max, m_step, m_value;
    QString m_suffix;
    QLabel* m_label;
    QToolButton* m_down;
    QToolButton* m_up;
};

class LoopPanel : public QWidget {
    Q_OBJECT
public:
    // Reads the board open in `board` (following a switch of boards) and the running consoles of
    // `orders`; starts, shows and stops the loops of `loops`, ordering through `orders` (all three
    // outlive the panel); `close` hides it.
    LoopPanel(OpenBoard& board, Loops& loops, Orders& orders, std::function<void()> close, QWidget* parent = nullptr);

    // The frame it sits in: a BottomPanel titled "Loops" holding a new panel.
    static BottomPanel* inFrame(OpenBoard& board, Loops& loops, Orders& orders, std::function<void()> close);

    const LoopSettings& settings() const { return m_settings; }

    // For tests and the keyboard.
    void start();
    QLineEdit* promptField() const { return m_prompt; }
    QLineEdit* goalField() const { return m_goal; }
    VeskButton* startButton() const { return m_start; }
    QLabel* summaryLabel() const { return m_summary; }
    QLabel* rateLabel() const { return m_rate; }
    QLabel* hintLabel() const { return m_hint; }
    TriggerCard* scheduleCard() const { return m_schedule; }
    TriggerCard* idleCard() const { return m_idle; }
    const std::vector<PillButton*>& intervalButtons() const { return m_intervals; }
    // The target buttons as shown now: orchestrators first, then consoles.
    std::vector<PillButton*> targetButtons() const;
    SwitchRow* goalSwitch() const { return m_goalSwitch; }
    SwitchRow* runsSwitch() const { return m_runsSwitch; }
    SwitchRow* timeSwitch() const { return m_timeSwitch; }
    Stepper* runsStepper() const { return m_runs; }
    Stepper* timeStepper() const { return m_time; }
    // The "Stop" buttons of the active rows, in the order of the loops.
    std::vector<VeskButton*> stopButtons() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const Board& board() const;
    void follow(BoardDocument* document);
    void refresh();
    void rebuildActive();
    void rebuildTargets();
    void fitFrame();

    Loops& m_loops;
    Orders& m_orders;
    std::function<void()> m_close;
    LoopSettings m_settings;
    QPointer<BoardDocument> m_document;
    std::vector<QMetaObject::Connection> m_followed;

    QWidget* m_active = nullptr;
    QVBoxLayout* m_activeRows = nullptr;
    TriggerCard* m_schedule = nullptr;
    TriggerCard* m_idle = nullptr;
    QWidget* m_intervalRow = nullptr;
    std::vector<PillButton*> m_intervals;
    QLabel* m_hint = nullptr;
    QWidget* m_targets = nullptr;
    QHBoxLayout* m_targetRow = nullptr;
    QLineEdit* m_prompt = nullptr;
    SwitchRow* m_goalSwitch = nullptr;
    QWidget* m_goalBlock = nullptr;
    QLineEdit* m_goal = nullptr;
    SwitchRow* m_runsSwitch = nullptr;
    Stepper* m_runs = nullptr;
    SwitchRow* m_timeSwitch = nullptr;
    Stepper* m_time = nullptr;
    QLabel* m_summary = nullptr;
    QLabel* m_rate = nullptr;
    VeskButton* m_start = nullptr;
};

} // namespace vesk
