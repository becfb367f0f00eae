#pragma once
// The overlay host's view of a studio or panel: an inset frame that makes its panel when it is
// shown and drops it when it is hidden, so each opening starts afresh.
//
// A panel that shows web pages is made once its window is composed for them: in a window drawn
// without the GPU the frame first has the window composed under a still of itself and makes the
// panel right after (ui_kit/web_composition.h). Keys typed meanwhile are kept and go to the
// panel once it is there.
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QKeyEvent;

namespace vesk {

class StudioFrame : public QWidget {
    Q_OBJECT
public:
    // Makes the panel as a child of the frame, or returns null when there is nothing to show.
    using Make = std::function<QWidget*(StudioFrame* frame)>;
    // What the panel draws with: widgets only, or web pages among them.
    enum class Drawing { widgets, webPages };

    explicit StudioFrame(Make make, Drawing drawing = Drawing::widgets, QWidget* parent = nullptr);
    ~StudioFrame() override;

    QWidget* panel() const { return m_panel; }
    // Makes the panel now (it is focused and fills the inset) unless one is shown; one that
    // shows web pages waits for the window to be composed for them first, when it is not yet.
    void make();
    // Hides the panel and deletes it later: the hide may come from inside the panel.
    void drop();

    // Runs just before the panel is dropped.
    std::function<void()> onDrop;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    void build();

    Make m_make;
    Drawing m_drawing;
    QPointer<QWidget> m_panel;
    // Counts the panels asked for: a wait for one dropped meanwhile makes nothing.
    int m_asked = 0;
    bool m_waiting = false;
    // Keys typed while the panel waited, for the panel.
    std::vector<std::unique_ptr<QKeyEvent>> m_typed;
};

} // namespace vesk
