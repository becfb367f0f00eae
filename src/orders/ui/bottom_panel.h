#pragma once
// The frame of a panel that floats at the bottom of the board window above the command bar: a
// 560 px card with a title row and a close button, under which the panel's own rows stack, and
// scroll when the window is too low for them. Esc (while the keyboard is in the panel, which takes
// it when it appears) and the close button run `close`. It holds no logic of its own.
#include "orders/ui/surface.h"

#include <functional>

class QLabel;
class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace vesk {

class BottomPanel : public Surface {
    Q_OBJECT
public:
    static constexpr int cardWidth = 560;

    // `content` (taken over) holds the panel's rows; they are stacked 14 apart.
    BottomPanel(const QString& title, std::function<void()> close, QWidget* content, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QToolButton* closeButton() const { return m_close; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* content() const { return m_content; }
    // Whether the rows are taller than the room they have, so that they scroll.
    bool scrolls() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::function<void()> m_closeAction;
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
};

} // namespace vesk
