#pragma once
// A modal-looking sheet inside the window: a backdrop of black at 45 % over the whole host
// widget and a centred card (grain surface, rounded, outlined, shadowed). The overlay follows
// the host's size. Subclasses fill card() and decide what a click on the backdrop does.
// While it shows, the sheet takes the window's keyboard: keys typed anywhere in its window go to
// the sheet (or the field in it that has the focus), and no window shortcut acts under it.
#include <QWidget>

class QVBoxLayout;

namespace vesk {

class SheetOverlay : public QWidget {
    Q_OBJECT
public:
    SheetOverlay(QWidget* host, int cardWidth, int padding, int spacing, double cornerRadius);

    // The card, as wide as the sheet asks at any window size.
    QWidget* card() const { return m_card; }
    QVBoxLayout* cardLayout() const { return m_layout; }

Q_SIGNALS:
    void backdropClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Keys bound for a widget of the sheet's window outside the sheet come to the sheet.
    bool takeKey(QObject* receiver, QEvent* event);

    void placeCard();
    // The card's height at its width.
    int cardHeight() const;

    QWidget* m_card = nullptr;
    QVBoxLayout* m_layout = nullptr;
    // A key is being handed to the sheet: its way up the parents ends at the sheet.
    bool m_handing = false;
};

} // namespace vesk
