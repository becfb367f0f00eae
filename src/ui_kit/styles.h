#pragma once
// The style sheets views still dress some of their widgets with, each under the name of its
// look, so that no view writes a style sheet of its own. New looks go to look.h instead (a
// palette role or a painted widget costs no style sheet). Main thread.
#include <QColor>
#include <QString>

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTextEdit;
class QToolButton;
class QWidget;

namespace vesk::Styles {

// A tool button with neither panel nor frame.
void flatToolButton(QToolButton* button);
// A scroll area that draws nothing behind its viewport.
void transparentScrollArea(QScrollArea* area);
// A scroll area that draws nothing behind its viewport nor behind the widget it scrolls.
void transparentScrollContents(QScrollArea* area);
// A thin line between two parts of a panel, in the border colour.
void divider(QWidget* line);
// The search field at the top of a panel's list: a rounded, frameless field on the second
// surface.
void searchField(QLineEdit* field);
// A studio or panel over the board: the first surface, edged and rounded 16 points. Styles the
// widget by its object name, which must be set.
void panelFrame(QWidget* panel);
// The left column of a studio, in `fill`, its left corners rounded to follow the panel's edge.
// Styles the widget by its object name, which must be set.
void sideColumn(QWidget* column, const QColor& fill);
// A multi-line field in which an agent is told what to do: rounded, on the first surface.
void promptField(QPlainTextEdit* field);

// A tool button with neither panel nor frame, `padding` pixels around its content.
void flatToolButton(QToolButton* button, int padding);
// A tool button with neither panel nor frame, its text in `text`.
void flatToolButton(QToolButton* button, const QColor& text);
// A tool button that opens a menu, with neither panel, frame nor menu arrow; its text in `text`
// (left as it is when invalid).
void flatMenuButton(QToolButton* button, const QColor& text = QColor());
// A push button with neither panel nor frame; its text in `text` (left as it is when invalid)
// and `padding` (a style sheet padding) around it (none: the style's).
void flatPushButton(QPushButton* button, const QColor& text = QColor(), const QString& padding = QString());
// A line field with neither background nor frame, its text in `text` (left as it is when invalid).
void bareLineEdit(QLineEdit* field, const QColor& text = QColor());
// A list that draws nothing behind its rows.
void transparentList(QListWidget* list);
// A box in `fill` with corners rounded to `radius`, edged 1 px in `edge` when that is valid.
// Styles the widget by its object name, which must be set; its children keep their look.
void roundedBox(QWidget* box, const QColor& fill, int radius, const QColor& edge = QColor());
// `widget` (and what it holds) in `fill`, with corners rounded to `radius` (square at 0).
void roundedFill(QWidget* widget, const QColor& fill, int radius = 0);

// A field of a sheet's form on the first surface, edged and rounded to `radius`, with `padding`
// around its text (and, for a line, `sidePadding` beside it when above 0).
void formField(QPlainTextEdit* field, int radius, int padding);
void formField(QLineEdit* field, int radius, int padding, int sidePadding = 0);
// A field in a card's popover editor: the first surface, edged, rounded 9 points.
void popoverField(QWidget* field);
// A title field that shows only its text, in `text`, on whatever it sits on.
void bareTitleField(QLineEdit* field, const QColor& text);
// A multi-line field with neither background nor frame, its text in `text`.
void bareTextEdit(QTextEdit* field, const QColor& text);
// A read-only page of plain text with neither background nor frame, `padding` pixels in.
void plainTextPage(QPlainTextEdit* page, int padding);
// The commit message field of the git panel: the second surface, edged, rounded 8 points.
void messageField(QPlainTextEdit* field);
// A colour to choose: a rounded patch of `fill`, ringed in white when `chosen`.
void colorSwatch(QWidget* swatch, const QColor& fill, bool chosen);
// A button that opens a picker menu: the first surface, edged, its text in `text`, no arrow.
void pickerButton(QToolButton* button, const QColor& text);
// A tool button that opens a menu, shown as its text in `text` alone, with no menu arrow.
void textMenuButton(QToolButton* button, const QColor& text);
// A tool button that keeps its look but shows no menu arrow.
void hideMenuArrow(QToolButton* button);
// A small tool button showing a symbol in the tertiary text colour.
void symbolToolButton(QToolButton* button);
// A small step button (up, down) on the first surface, edged, bare while disabled.
void stepButton(QToolButton* button);
// A push button shown as its text in the accent colour, like a link.
void linkButton(QPushButton* button);
// A filter chip: rounded, filled on the third surface while it is the `current` one.
void filterChip(QPushButton* chip, bool current);
// A part of a row of exclusive buttons: the second surface, edged, the third while checked;
// the row's ends are rounded.
void segment(QPushButton* button, bool first, bool last);
// The same, square at both ends and a little taller.
void squareSegment(QPushButton* button);
// A check box with its text in the secondary text colour.
void secondaryCheckBox(QCheckBox* box);
// A message label that floats over a panel: the second surface, edged, rounded 10 points.
void toastLabel(QLabel* label);
// A small count on the accent colour, rounded.
void countBadge(QLabel* badge);
// A list that draws nothing behind its rows, each row `itemPadding` pixels in.
void transparentList(QListWidget* list, int itemPadding);
// A list that draws nothing behind its rows and no focus outline.
void outlinelessList(QListWidget* list);
// A list of choices: no background nor frame, rounded rows, the chosen one tinted in the accent.
void choiceList(QListWidget* list);
// A divider with `margin` pixels of room on its left and right.
void divider(QWidget* line, int margin);
// A divider that is a frame: its own frame is not drawn.
void framelessDivider(QFrame* line);
// A box that draws nothing behind itself (its children keep their look). Styles the widget by its
// object name, which must be set.
void transparentBox(QWidget* box);

} // namespace vesk::Styles
