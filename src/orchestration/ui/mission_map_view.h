#pragma once
// The Mission Map: a floating panel over the board with a header (title, counts, filter
// chips, search, close), a map of three columns (orchestrators, groups, agent consoles) joined
// by curves, and an inspector for one group. Every click on the map either picks a group for
// the inspector or closes the map and moves the board to the tiles concerned. It edits
// nothing. Shown in the overlay layer while the Mission Map's flag is open; its filter, search
// and inspected group start afresh at every opening. While closed it follows nothing: it is drawn
// again when it opens. Main thread only.
#include "orchestration/mission_map.h"

#include <QUuid>
#include <QWidget>

#include <optional>

class QLineEdit;
class QLabel;
class QHBoxLayout;
class QPushButton;
class QScrollArea;

namespace vesk {

class ConsoleStatus;
class MissionMapCanvas;
class OpenBoard;
class Overlays;

class MissionMapView : public QWidget {
    Q_OBJECT
public:
    // Shows the board open in `board` with the states of `consoles`; follows and closes the
    // Mission Map's flag in `overlays` (all outlive the view).
    MissionMapView(OpenBoard& board, const ConsoleStatus& consoles, Overlays& overlays, QWidget* parent = nullptr);

    MissionMap::Filter filter() const { return m_filter; }
    void setFilter(MissionMap::Filter filter);
    QString query() const;
    void setQuery(const QString& query);
    const std::optional<QUuid>& inspected() const { return m_inspected; }
    void inspect(const QUuid& group);  // opens, switches or closes the inspector

    // Closes the map, then on the next turn asks the board to frame `ids` (no focus) or to
    // focus `focus`.
    void leaveFor(const QList<QUuid>& ids, const std::optional<QUuid>& focus);
    void closeMap();

    // The open board, read where it lives.
    const Board& board() const;

    // What is on show, for the view's tests.
    MissionMap::Columns columns() const;
    MissionMap::Live live() const;
    QString counts() const;
    QString chipText(MissionMap::Filter filter) const;
    QString emptyNotice() const;
    QWidget* inspector() const { return m_inspector; }
    MissionMapCanvas* canvas() const { return m_canvas; }
    void reset();
    void refresh();

Q_SIGNALS:
    // What leaving the map for the board asks of it (leaveFor).
    void frameRequested(const QList<QUuid>& tiles);
    void focusRequested(const QUuid& tile);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void scheduleRefresh();
    void rebuildInspector();

    OpenBoard& m_board;
    const ConsoleStatus& m_consoles;
    Overlays& m_overlays;
    MissionMap::Filter m_filter = MissionMap::Filter::all;
    std::optional<QUuid> m_inspected;
    bool m_pending = false;
    bool m_stale = false;  // the board or a console changed while the map was closed

    QWidget* m_panel = nullptr;
    QLabel* m_counts = nullptr;
    std::vector<QPushButton*> m_chips;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_scroll = nullptr;
    MissionMapCanvas* m_canvas = nullptr;
    QWidget* m_inspectorBox = nullptr;
    QWidget* m_inspector = nullptr;
};

// The scrolling map itself.
class MissionMapCanvas : public QWidget {
    Q_OBJECT
public:
    explicit MissionMapCanvas(MissionMapView* view);
    // The centre of the card of `id` in its column, when it is on the map.
    std::optional<QPointF> cardCentre(const QUuid& id) const;
    // A click at `point` (map coordinates).
    void clickAt(const QPointF& point);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    MissionMapView* m_view;
};

} // namespace vesk
