#pragma once
// The workspace tabs of the top bar: one tab per workspace of the open board's repository,
// the open one marked, a badge of agent consoles, the archive button on the selected tab and
// "+" for a new workspace. Reads the board files when it comes on screen and when the open
// board's id changes (through its model), never while painting.
#include "app/workspace_tabs_model.h"

#include <QWidget>

#include <vector>

class QToolButton;

namespace vesk {

class WorkspaceTab;

class WorkspaceTabs : public QWidget {
    Q_OBJECT
public:
    // Follows the board open in `board` (which outlives the tabs).
    explicit WorkspaceTabs(OpenBoard& board, BoardSource source = defaultBoardSource(), QWidget* parent = nullptr);

    WorkspaceTabsModel& model() { return m_model; }

    // For tests.
    const std::vector<WorkspaceTab*>& tabViews() const { return m_tabs; }
    QToolButton* addButton() const { return m_plus; }

    // Asks for the new name of the open workspace and renames it ("Rename workspace").
    void rename();

    // Every tab at its full width; at least the open tab (at its narrowest) and "+". In
    // between, the tabs narrow with their names cut short, the widest first, and when even
    // that is not enough the tabs farthest from the open one leave the strip.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void rebuild();
    void place();

    WorkspaceTabsModel m_model;
    std::vector<WorkspaceTab*> m_tabs;
    QToolButton* m_plus = nullptr;
};

// One tab: display name, badge, and on the selected tab with others beside it the archive
// button.
class WorkspaceTab : public QWidget {
    Q_OBJECT
public:
    WorkspaceTab(const QString& name, int badge, bool selected, bool archivable, QWidget* parent = nullptr);

    const QString& name() const { return m_name; }
    int badge() const { return m_badge; }
    bool isSelected() const { return m_selected; }
    QToolButton* archiveButton() const { return m_archive; }
    // The name as drawn at the tab's width: cut short with an ellipsis when the tab is narrower
    // than its sizeHint().
    QString shownName() const;

    // The full width; the narrowest keeps a few letters of the name, the badge and the
    // archive button.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    void clicked();
    void doubleClicked();
    void archiveClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // The room the badge and the archive button take after the name.
    double trailingWidth() const;
    double nameRoom() const;
    QRectF badgeRect() const;

    QString m_name;
    int m_badge = 0;
    bool m_selected = false;
    QToolButton* m_archive = nullptr;
};

} // namespace vesk
