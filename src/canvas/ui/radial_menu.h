#pragma once
// The ring-shaped menu a right click on bare board opens under the pointer. Its main ring makes
// the common tiles at the clicked board point and opens the team composer; "More" swaps in a
// second ring with the planning cards, memory, an orchestrator, the branches card, the mission
// map and two zoom commands.
//
// RadialMenu holds whether and where it is open, so that the canvas (which opens it) and the
// window (which draws it through RadialMenuView, a layer over the whole window) need not know
// each other; the composition root owns the one of the window and hands it to both. The items and what they do come from CanvasMenus::backgroundItems().
//
// Main thread only.
#include <QElapsedTimer>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPainterPath>
#include <QPointF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace vesk {

struct RadialItem {
    QString id;
    QString title;
    QString symbol;
    std::function<void()> run;
};

class RadialMenu : public QObject {
    Q_OBJECT
public:
    RadialMenu() = default;

    // The centre of the menu in the window's coordinates; none while it is closed.
    const std::optional<QPointF>& location() const { return m_location; }
    // The board point that was right-clicked: where new tiles go. Kept while closed.
    QPointF boardPoint() const { return m_boardPoint; }
    // Whether the second ring is shown.
    bool more() const { return m_more; }

    // Opens at `at` (window coordinates) for the board point `board`, on the main ring.
    void show(QPointF at, QPointF board);
    void close();
    void setMore(bool more);

Q_SIGNALS:
    // Any field changed (writing a field's current value is no change).
    void changed();

private:
    std::optional<QPointF> m_location;
    QPointF m_boardPoint;
    bool m_more = false;
};

// The ring's geometry, in its own square of kSide points (origin top left). Angles are in
// radians, 0 pointing right and growing clockwise on screen; item 0 sits straight above the
// centre and the others follow clockwise.
namespace RadialGeometry {

constexpr double kSide = 296;
constexpr double kInner = 50;
constexpr double kOuter = 148;
constexpr double kGap = 4;
constexpr double kCorner = 7;
constexpr double kLabelRadius = 101;
constexpr double kButton = 46;
// The titles' font size in pixels, before any shrinking.
constexpr double kLabelPixels = 10.5;
// What a label frame leaves free of the chord through its slice at kLabelRadius.
constexpr double kLabelMargin = 14;

double slice(int count);
// The angle item `index` of `count` is centred on.
double angle(int index, int count);
// The item under a point of the ring's square; none in the hole, outside the ring or without
// items. The gaps between slices belong to the nearer slice.
std::optional<int> itemAt(QPointF point, int count);
// The width of an item's label frame: the chord through its slice at kLabelRadius less the margin.
double labelWidth(int count);
// The centre of item `index`'s label, in the ring's square.
QPointF labelCentre(int index, int count);
// One slice: the annulus sector between `start` and `end` around the middle of `rect`, shrunk
// by `radius` on every side; stroking it with a pen of 2 × radius and round joins gives a slice
// with corners rounded by `radius` that keeps `gap` points from its neighbours.
QPainterPath segment(const QRectF& rect, double start, double end, double inner, double outer, double gap,
                     double radius);

} // namespace RadialGeometry

// An item's title as its label draws it: the font (shrunk as far as needed) and the lines.
struct RadialLabel {
    QFont font;
    QStringList lines;
};

class RadialMenuView : public QWidget {
    Q_OBJECT
public:
    struct Source {
        // The items of the main ring (`more` false) or the second ring for a board point.
        std::function<std::vector<RadialItem>(QPointF boardPoint, bool more)> items;
        // Whether the open board can take the menu (it has a repository folder).
        std::function<bool()> enabled;
    };

    // Draws `menu` (owned elsewhere, outliving the view).
    RadialMenuView(RadialMenu& menu, Source source, QWidget* parent = nullptr);

    // Whether the menu is open on a board that takes it, or still fading out: while true the
    // view covers the window and takes every click.
    bool wanted() const { return m_wanted; }
    // Whether the menu is drawn as open (not counting a fade-out).
    bool open() const;

    // The items of the ring on show.
    std::vector<RadialItem> items() const;
    const std::optional<QString>& hovered() const { return m_hovered; }
    // The menu's centre in this view's coordinates: the point it was opened at, moved in from
    // an edge so that the whole ring stays inside the view.
    QPointF centre() const;
    // The centre button's symbol and tooltip.
    QString centreSymbol() const;
    QString centreToolTip() const;
    // How `title` is drawn in a label frame `width` wide: at most two lines, shrunk down to 0.8
    // of its size before a word may run into the frame's margins; only what is wider still is cut.
    RadialLabel labelFor(const QString& title, double width) const;
    // How far the item's highlight is faded in, 0 to 1.
    double highlight(const QString& id) const;

    // The menu it draws.
    RadialMenu& menu() const { return m_menu; }
    // Follows that menu (also called on every change of it).
    void follow();

Q_SIGNALS:
    void wantedChanged(bool wanted);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    QPointF ringPoint(QPointF viewPoint) const;
    bool onButton(QPointF viewPoint) const;
    void setHovered(std::optional<QString> id);
    void setWanted(bool wanted);
    void tick();
    void paintLabel(QPainter& p, const RadialItem& item, QRectF frame, double highlight) const;

    RadialMenu& m_menu;
    Source m_source;
    bool m_wanted = false;
    std::optional<QString> m_hovered;
    bool m_lastMore = false;

    // Animations: the menu's presence (0 gone, 1 shown) and each item's highlight.
    struct Fade {
        double from = 0;
        double to = 0;
        qint64 start = 0;
        int ms = 0;
    };
    double value(const Fade& f) const;
    void fadeTo(Fade& f, double to, int ms);
    Fade m_presence;
    std::map<QString, Fade> m_highlights;
    QElapsedTimer m_clock;
    QTimer m_ticker;
    // The slices (rounded) and their shadow, made once per item count.
    std::vector<QPainterPath> m_slices;
    QImage m_shadow;
    int m_shapesCount = -1;
};

} // namespace vesk
