#pragma once
// The rail over the board's right edge: presets, planning cards, the agents menu (team
// composer, orchestrator and memory cards, project memory, Mission Map), the studios and the
// loops. Disabled on a board without a repository folder.
#include <QWidget>

#include <functional>

class QLabel;

namespace vesk {

class BoardLifecycle;
class ConnectMode;
class RailButton;
class RailPanel;
class RailPopoverButton;
struct WindowState;

class RightRail : public QWidget {
    Q_OBJECT
public:
    // Arms the spawner and opens the studios of the window's `state` (outliving the rail); the
    // memory card it arms goes into `connectMode` once placed (none: it is only added).
    RightRail(WindowState& state, BoardLifecycle* lifecycle, ConnectMode* connectMode, std::function<void()> compose,
              std::function<void()> loops, QWidget* parent = nullptr);

    // The preset menu, set by the presets' installer; without it the popover says there are
    // none. The empty board's preset link shows the same.
    using PresetMenu = std::function<QWidget*(QWidget* parent, std::function<void()> done)>;
    void setPresetMenu(PresetMenu menu) { m_presetMenu = std::move(menu); }
    QWidget* presetMenu(QWidget* parent, std::function<void()> done) const;

    // The number of running loops, shown as a badge on the loops button (none at 0).
    void setActiveLoops(int count);
    int activeLoops() const { return m_loops; }

    // Arms a planning card of `kind` titled `title`.
    void armPlanning(const QString& kind, const QString& title);

    RailPanel* panel() const { return m_panel; }
    RailPopoverButton* popoverButton(const QString& title) const;
    RailButton* button(const QString& help) const;

private:
    void followEnabled();

    WindowState& m_state;
    BoardLifecycle* m_lifecycle;
    ConnectMode* m_connectMode;
    std::function<void()> m_compose;
    std::function<void()> m_loopsAction;
    PresetMenu m_presetMenu;
    RailPanel* m_panel = nullptr;
    RailButton* m_loopsButton = nullptr;
    QLabel* m_badge = nullptr;
    int m_loops = 0;
};

} // namespace vesk
