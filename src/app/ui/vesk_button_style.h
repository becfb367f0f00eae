#pragma once
// The application-wide text button: primary (accent fill) or secondary (raised surface with an
// outline), 12.5 px semibold, 28 px high, 12 px side padding, corner radius 8.
#include <QColor>
#include <QFont>
#include <QPushButton>
#include <QRectF>
#include <QSize>
#include <QString>

class QPainter;

namespace vesk {

struct VeskButtonStyle {
    bool primary = false;

    static constexpr int height = 28;
    static constexpr int horizontalPadding = 12;
    static constexpr double cornerRadius = 8;

    // What a button in a given state looks like.
    struct Look {
        QColor foreground;
        QColor fill;
        QColor outline; // transparent: no outline
        double opacity = 1.0;
    };

    // `enabled` is the button's effective enabled state (a disabled container disables it too).
    Look look(bool enabled, bool pressed) const;

    static QFont font();
    QSize sizeFor(const QString& text) const;
    void paint(QPainter& painter, const QRectF& rect, const QString& text, bool enabled, bool pressed) const;
};

// A push button drawn with VeskButtonStyle; only its rounded shape takes clicks.
class VeskButton : public QPushButton {
    Q_OBJECT
public:
    explicit VeskButton(const QString& text, bool primary = false, QWidget* parent = nullptr);

    bool isPrimary() const { return m_style.primary; }
    void setPrimary(bool primary);

    // The look for the button's current state.
    VeskButtonStyle::Look currentLook() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    VeskButtonStyle m_style;
};

} // namespace vesk
