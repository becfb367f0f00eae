#pragma once
// The claude logo, shown wherever a Claude agent is offered or listed. It comes from the
// resource "claude.svg"; without it the "asterisk" symbol stands in.
#include <QColor>
#include <QIcon>
#include <QWidget>

#include <optional>

namespace vesk {

namespace ClaudeLogo {
// The logo, loaded once on first use (main thread).
const QIcon& image();
// Whether image() came from "claude.svg" rather than the stand-in symbol.
bool fromResource();
// The logo at `side` × `side` logical pixels; filled with `tint` (only its shape counts) when
// given, in its own colours otherwise.
QPixmap pixmap(int side, const std::optional<QColor>& tint = std::nullopt, double devicePixelRatio = 1);
} // namespace ClaudeLogo

class ClaudeIcon : public QWidget {
    Q_OBJECT
public:
    explicit ClaudeIcon(int size, std::optional<QColor> tint = std::nullopt, QWidget* parent = nullptr);

    int iconSize() const { return m_size; }
    const std::optional<QColor>& tint() const { return m_tint; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_size;
    std::optional<QColor> m_tint;
};

} // namespace vesk
