#pragma once
// Two thin layers of the board surface that never take a click: the spotlight, which brightens
// the canvas's grid dots near the pointer, and the spawn ghost, the dashed outline of the tile
// that the next click on the board drops. Main thread only.
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

namespace vesk {

// The spotlight covers only the square round the pointer (and nothing while the pointer is away):
// the chrome over the board is painted again wherever the board below it is, so a layer over
// the whole board would be painted with every frame of the board.
class Spotlight : public QWidget {
    Q_OBJECT
public:
    static constexpr double kRadius = 150;
    static constexpr double kGridStep = 24;  // the canvas's dots, in board points
    static constexpr double kMinZoom = 0.35; // below it the canvas draws no dots

    explicit Spotlight(QWidget* parent = nullptr);

    // Points below are in the parent's coordinates, the board's area there set by setArea().
    // What the canvas shows: the board point at the top left and the zoom.
    std::function<std::pair<QPointF, double>()> view;
    // Whether a tile covers the point: the grid lies under the tiles, so no dot lights up over one.
    std::function<bool(QPointF)> covered;
    // The outline of the tiles over `area`: one look at the canvas for a whole paint, where
    // `covered` looks once for every dot. Used when set.
    std::function<QPainterPath(const QRectF& area)> tilesIn;

    // The part of the parent the board shows in; the spotlight keeps within it.
    void setArea(const QRect& area);
    // The pointer; none when it left. The spotlight moves to the square round it.
    void setPointer(std::optional<QPointF> at);
    const std::optional<QPointF>& pointer() const { return m_pointer; }

    // The grid dots within the radius of `pointer` (screen points) with their brightness
    // (alpha of white): 0.32 * (1 - d / 150)^2.
    static std::vector<std::pair<QPointF, double>> litDots(QPointF pointer, QPointF origin, double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    std::optional<QPointF> m_pointer;
    QRect m_area;
};

class SpawnGhost : public QWidget {
    Q_OBJECT
public:
    explicit SpawnGhost(QWidget* parent = nullptr);

    // Shows a tile of `kind` titled `title`.
    void show(const QString& kind, const QString& title);
    const QString& kind() const { return m_kind; }
    const QString& title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_kind;
    QString m_title;
};

} // namespace vesk
