#pragma once
// A modal-looking sheet inside the window: a backdrop of black at 45 % over the whole host
// widget and a centred card (grain surface, rounded, outlined, shadowed). The overlay follows
// the host's size. Subclasses fill card() and decide what a click on the backdrop does.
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

private:
    void placeCard();
    // The card's height at its width.
    int cardHeight() const;

    QWidget* m_card = nullptr;
    QVBoxLayout* m_layout = nullptr;
};

} // namespace vesk
