#pragma once
// The rail over the board's left edge: the drawing tools, the buttons that arm an agent
// console (with its accounts), a shell or a web tile, the shapes menu, "Diagram by agent",
// image import and "Show all". Disabled on a board without a repository folder and while a
// studio covers the board. Highlights follow the spawner and the drawing tool as they change.
#include <QList>
#include <QPointF>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <optional>
#include <set>

namespace vesk {

class BoardLifecycle;
class Orders;
class RailButton;
class RailPanel;
class RailPopoverButton;
class RailToggleButton;
struct WindowState;

class LeftRail : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> newAccount;     // the new-account flow for claude
        std::function<void()> customCommand;  // the custom-command prompt
    };

    // Arms the spawner, picks the drawing tool and follows the studios of the window's `state`;
    // the diagram form asks the agents of `orders` (both outlive the rail).
    LeftRail(WindowState& state, BoardLifecycle* lifecycle, Orders& orders, Actions actions, QWidget* parent = nullptr);

    // The ids of the agent programs found; none while the search runs.
    void setInstalled(std::optional<std::set<QString>> installed);

    // The image picker; replaceable (tests). Hands the chosen files to `chosen` (now or later;
    // not at all when cancelled).
    using PickImages = std::function<void(QWidget* parent, std::function<void(const QList<QUrl>&)> chosen)>;
    void setImagePicker(PickImages pick) { m_pickImages = std::move(pick); }

    // The form of "Diagram by agent", made by the drawing layer; without it the popover says
    // what the form needs.
    using DiagramForm = std::function<QWidget*(QWidget* parent, std::function<void()> done)>;
    void setDiagramForm(DiagramForm form) { m_diagramForm = std::move(form); }

    RailPanel* panel() const { return m_panel; }
    RailButton* button(const QString& help) const;  // by tooltip
    RailPopoverButton* addAgentButton() const { return m_addAgent; }
    RailPopoverButton* shapesButton() const { return m_shapes; }
    // Whether the add-agent and shell buttons are highlighted as armed.
    bool addAgentHighlighted() const;
    bool shellHighlighted() const;

    void importImages();

Q_SIGNALS:
    // "Show all": a zoom step (CanvasView::applyZoom).
    void zoomRequested(const QString& how);
    // Imported images, to be added as files dropped at a board point.
    void dropRequested(const QList<QUrl>& files, QPointF boardPoint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* spawnMenu(QWidget* parent, std::function<void()> done);
    QWidget* shapeMenu(QWidget* parent, std::function<void()> done);
    void refresh();
    void followEnabled();

    WindowState& m_state;
    BoardLifecycle* m_lifecycle;
    Orders& m_orders;
    Actions m_actions;
    std::optional<std::set<QString>> m_installed;
    PickImages m_pickImages;
    DiagramForm m_diagramForm;
    RailPanel* m_panel = nullptr;
    RailPopoverButton* m_addAgent = nullptr;
    RailPopoverButton* m_shapes = nullptr;
    RailToggleButton* m_shell = nullptr;
    std::vector<std::pair<RailButton*, QString>> m_tools;  // drawing-tool buttons, tool ids
};

} // namespace vesk
