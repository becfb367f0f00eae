#pragma once
// The home screen: the list of repositories and their workspaces, in front of the board.
// The list is read from the board files when the screen is shown and when the open board is
// replaced while it is shown; a row that still shows its repository as it is stays, the others
// are made anew. Painting and resizing read nothing. Hidden, it reads no more branches: git
// reads not started yet are dropped, so the board in front gets the machine to itself.
#include "app/home_model.h"

#include <QWidget>

#include <vector>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace vesk {

class HomeRowView;
class Terminals;
class VeskButton;

class HomeScreen : public QWidget {
    Q_OBJECT
public:
    // Shows the board list around the board open in `board`; its model closes the screen through
    // the home flag of `overlays`. The open board's row counts its consoles running in
    // `terminals`. All outlive the screen.
    HomeScreen(OpenBoard& board, Overlays& overlays, const Terminals& terminals, BoardSource source = defaultBoardSource(),
               QWidget* parent = nullptr);

    HomeModel& model() { return m_model; }
    // Reads the list again and rebuilds the rows that changed.
    void refresh();

    // For tests: the parts as shown.
    VeskButton* addButton() const { return m_add; }
    VeskButton* backButton() const { return m_back; }
    QLabel* emptyLabel() const { return m_empty; }
    const std::vector<HomeRowView*>& rowViews() const { return m_rowViews; }
    HomeRowView* rowView(const QUrl& repo) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();
    void followDocument(BoardDocument* doc);

    const Terminals& m_terminals;
    HomeModel m_model;
    VeskButton* m_add = nullptr;
    VeskButton* m_back = nullptr;
    QLabel* m_empty = nullptr;
    QScrollArea* m_scroll = nullptr;
    QVBoxLayout* m_rows = nullptr;
    std::vector<HomeRowView*> m_rowViews;
    QMetaObject::Connection m_docConn;
};

} // namespace vesk
