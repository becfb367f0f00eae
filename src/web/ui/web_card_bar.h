#pragma once
// The web card's chrome above the page: the tab row (a tab per address, "+" for a new one),
// the toolbar (back, forward, reload or stop, the address field, the emulated size, rotate,
// the developer tools and the card menu with the device picker, the page zoom, "Copy URL"
// and "Open in Browser") and the line under them. It shows the card's model and its page's
// state and hands every click to the card's operations. Main thread only.
#include <QList>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QToolButton;

namespace vesk {

class ToolButton;
class WebCardControls;

class WebCardBar : public QWidget {
    Q_OBJECT
public:
    // Shows `card` and hands it the clicks; `parent` is the card's widget.
    WebCardBar(WebCardControls* card, QWidget* parent);
    ~WebCardBar() override;

    QLineEdit* addressField() const { return m_address; }
    QMenu* cardMenu() const { return m_menu; }
    QLabel* sizeLabel() const { return m_sizeLabel; }
    ToolButton* rotateButton() const { return m_rotate; }
    ToolButton* inspectorButton() const { return m_inspector; }
    QToolButton* menuButton() const { return m_menuButton; }
    // The tab chips, in tab order, and their close buttons (null when a tab shows none).
    QList<QWidget*> tabChips() const;
    ToolButton* closeButton(int tab) const;

    // Makes the tab chips afresh from the card's tabs.
    void rebuildTabs();
    // Follows the card's model and its page's state.
    void refresh();

Q_SIGNALS:
    // The card menu is about to open.
    void menuAboutToShow();

private:
    QWidget* buildTabRow();
    QWidget* buildToolbar();
    void buildMenu();

    WebCardControls* m_card;
    QWidget* m_tabStrip = nullptr;
    QHBoxLayout* m_tabLayout = nullptr;
    ToolButton* m_back = nullptr;
    ToolButton* m_forward = nullptr;
    ToolButton* m_reload = nullptr;
    QLineEdit* m_address = nullptr;
    QLabel* m_sizeLabel = nullptr;
    ToolButton* m_rotate = nullptr;
    ToolButton* m_inspector = nullptr;
    QToolButton* m_menuButton = nullptr;
    QMenu* m_menu = nullptr;
    QMenu* m_zoomMenu = nullptr;
};

} // namespace vesk
