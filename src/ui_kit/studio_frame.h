#pragma once
// The overlay host's view of a studio or panel: an inset frame that makes its panel when it is
// shown and drops it when it is hidden, so each opening starts afresh.
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vesk {

class StudioFrame : public QWidget {
    Q_OBJECT
public:
    // Makes the panel as a child of the frame, or returns null when there is nothing to show.
    using Make = std::function<QWidget*(StudioFrame* frame)>;

    explicit StudioFrame(Make make, QWidget* parent = nullptr);

    QWidget* panel() const { return m_panel; }
    // Makes the panel now (it is focused and fills the inset) unless one is shown.
    void make();
    // Hides the panel and deletes it later: the hide may come from inside the panel.
    void drop();

    // Runs just before the panel is dropped.
    std::function<void()> onDrop;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Make m_make;
    QPointer<QWidget> m_panel;
};

} // namespace vesk
