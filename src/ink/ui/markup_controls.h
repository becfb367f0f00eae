#pragma once
// Image markup over the board. MarkupChip, shown while something is selected in the drawing:
// "Markup" and "Send to agent" when the selection is an image, and "Save selection as PNG".
// While the editor is in markup mode it shows the MarkupBar instead: the markup tools, stroke
// widths and colours, "Clear all", "Cancel" and "Save markup". Both read the window's Ink they
// are handed and send their requests through Ink::markup (or the selection-export event);
// neither talks to the editor. Main thread only.
#include <QWidget>

class QAbstractButton;
class QMenu;

namespace vesk {

class ChromeChip;
class Ink;
class OpenBoard;
class Terminals;

class MarkupBar : public QWidget {
    Q_OBJECT
public:
    explicit MarkupBar(Ink& ink, QWidget* parent = nullptr);

    // The buttons, by tool id, width and colour text; and the three actions by title.
    QAbstractButton* toolButton(const QString& id) const;
    QAbstractButton* widthButton(int width) const;
    QAbstractButton* colorButton(const QString& color) const;
    QAbstractButton* actionButton(const QString& title) const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

class MarkupChip : public QWidget {
    Q_OBJECT
public:
    // "Send to agent" offers the consoles of the board open in `board` running in `terminals`;
    // the chip shows the markup state of `ink`. All outlive the chip.
    MarkupChip(OpenBoard& board, Ink& ink, const Terminals& terminals, QWidget* parent = nullptr);

    // Whether it shows anything: markup mode, or a selection.
    bool wanted() const;
    // The chip row's titles in order ("Markup", "Send to agent", "Save selection as PNG").
    QStringList chipTitles() const;
    bool showingBar() const;
    MarkupBar* bar() const { return m_bar; }
    ChromeChip* chip(const QString& title) const;
    // The "Send to agent" menu as it would open now.
    QMenu* sendMenu() const { return m_menu; }

Q_SIGNALS:
    void wantedChanged();
    // "Save selection as PNG": the drawing layer exports the selected part of the drawing.
    void saveSelectionRequested();

private:
    void refresh();
    void fillSendMenu();

    Ink& m_ink;
    QWidget* m_row = nullptr;
    MarkupBar* m_bar = nullptr;
    ChromeChip* m_markup = nullptr;
    ChromeChip* m_send = nullptr;
    ChromeChip* m_save = nullptr;
    OpenBoard& m_board;
    QMenu* m_menu = nullptr;
    bool m_wanted = false;
    const Terminals& m_terminals;
};

} // namespace vesk
