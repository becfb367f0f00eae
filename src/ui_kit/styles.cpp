/*
 * Dresses the widget passed in by setting a Qt style sheet on it. A public function fills a
 * template, with colours written out by Theme::css where it needs them, and hands it to
 * setStyleSheet. That call replaces the widget's earlier sheet, so two looks cannot be stacked and
 * the last call wins. Colours and flags are fixed in the text until the function is called again.
 * The selector sets the reach: a type selector also matches widgets of that type inside the
 * widget, an object name keeps to that name, and a sheet without a selector reaches the children
 * too.
 */
#include "ui_kit/styles.h"

#include "ui_kit/theme.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QToolButton>

namespace vesk::Styles {

void flatToolButton(QToolButton* button)
{
    button->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"));
}

void transparentScrollArea(QScrollArea* area)
{
    area->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
}

void transparentScrollContents(QScrollArea* area)
{
    // The first QWidget step is the viewport and the second the scrolled widget, since a type
    // selector also matches subclasses. The child combinators stop there, so widgets deeper in the
    // content keep their own backgrounds.
    area->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
}

void divider(QWidget* line)
{
    line->setStyleSheet(QStringLiteral("background: %1;").arg(Theme::css(Theme::border())));
}

void searchField(QLineEdit* field)
{
    // Passing both strings to one arg() call fills the places in a single pass, so an inserted
    // text is never searched for place markers itself.
    field->setStyleSheet(QStringLiteral("QLineEdit { background: %1; border: none; border-radius: 8px; padding: 0 10px; color: %2; }")
                             .arg(Theme::css(Theme::surface2()), Theme::css(Theme::text())));
}

void panelFrame(QWidget* panel)
{
    // The object name is read now and written into the selector. Renaming the panel afterwards
    // leaves the rule matching nothing, and the name selector is what keeps the edge and rounding
    // off the child widgets.
    panel->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: 16px; }")
                             .arg(panel->objectName(), Theme::css(Theme::surface1()), Theme::css(Theme::border())));
}

// The 15 px corners are the panel's 16 px radius less its 1 px border, so the column's fill
// follows the inside of the edge. Change the two together.
void sideColumn(QWidget* column, const QColor& fill)
{
    column->setStyleSheet(QStringLiteral("#%1 { background: %2; border-top-left-radius: 15px; border-bottom-left-radius: 15px; }")
                              .arg(column->objectName(), Theme::css(fill)));
}

void promptField(QPlainTextEdit* field)
{
    field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: none; border-radius: 8px; padding: 8px; color: %2; }")
                             .arg(Theme::css(Theme::surface1()), Theme::css(Theme::text())));
}

// Overload choice matters here: an unscoped enum such as Qt::white promotes to int and would be
// taken as a padding of 3, so pass a colour as a QColor.
void flatToolButton(QToolButton* button, int padding)
{
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: %1px; }").arg(padding));
}

void flatToolButton(QToolButton* button, const QColor& text)
{
    // The colour is not checked for validity: an invalid QColor has full alpha and zero channels,
    // so Theme::css writes it as "#000000" and the text turns black.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; color: %1; }").arg(Theme::css(text)));
}

void flatMenuButton(QToolButton* button, const QColor& text)
{
    // An invalid colour leaves this string empty, and the rule then has no color entry at all, so
    // the text colour still comes from the palette or an outer sheet.
    const QString color = text.isValid() ? QStringLiteral(" color: %1;").arg(Theme::css(text)) : QString();
    // The indicator is a subcontrol with a rule of its own; the zero width goes with the missing
    // image so that the arrow claims no room.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent;%1 }"
                                         "QToolButton::menu-indicator { image: none; width: 0; }")
                              .arg(color));
}

void flatPushButton(QPushButton* button, const QColor& text, const QString& padding)
{
    // Declarations are collected first and wrapped in the selector at the end. With neither option
    // given the sheet is just the transparent background and no border.
    QString rules = QStringLiteral("background: transparent; border: none;");
    if (text.isValid())
        rules += QStringLiteral(" color: %1;").arg(Theme::css(text));
    // The padding goes into the sheet as written, so it must carry its units, for example "4px
    // 8px".
    if (!padding.isEmpty())
        rules += QStringLiteral(" padding: %1;").arg(padding);
    button->setStyleSheet(QStringLiteral("QPushButton { %1 }").arg(rules));
}

void bareLineEdit(QLineEdit* field, const QColor& text)
{
    const QString color = text.isValid() ? QStringLiteral(" color: %1;").arg(Theme::css(text)) : QString();
    field->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; border: none;%1 }").arg(color));
}

void transparentList(QListWidget* list)
{
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
}

void roundedBox(QWidget* box, const QColor& fill, int radius, const QColor& edge)
{
    // Without a valid edge the whole border declaration is left out, and the fill runs to the
    // box's rim.
    const QString border = edge.isValid() ? QStringLiteral(" border: 1px solid %1;").arg(Theme::css(edge)) : QString();
    // The radius is turned into a string because the multi-argument arg() takes strings only;
    // chaining it instead would make the result depend on the order of the calls.
    box->setStyleSheet(QStringLiteral("#%1 { background: %2;%3 border-radius: %4px; }")
                           .arg(box->objectName(), Theme::css(fill), border, QString::number(radius)));
}

void roundedFill(QWidget* widget, const QColor& fill, int radius)
{
    // With no selector the rules pass to the child widgets as well, the rounding included. Use
    // roundedBox where children must keep their look.
    QString rules = QStringLiteral("background: %1;").arg(Theme::css(fill));
    // A radius of 0 or below adds no declaration.
    if (radius > 0)
        rules += QStringLiteral(" border-radius: %1px;").arg(radius);
    widget->setStyleSheet(rules);
}

namespace {

// Shared by both formField overloads. The type name becomes the selector, so it must name the
// class of the field the sheet is set on, or a base of it.
QString formFieldSheet(const QString& type, int radius, int padding)
{
    // The first arg() fills %1 to %4 together; each later call fills the lowest marker left, so
    // radius must come before padding to land in %5 and %6.
    return QStringLiteral("%1 { background: %2; color: %3; border: 1px solid %4; border-radius: %5px; padding: %6px; }")
        .arg(type, Theme::css(Theme::surface1()), Theme::css(Theme::text()), Theme::css(Theme::border()))
        .arg(radius)
        .arg(padding);
}

} // namespace

void formField(QPlainTextEdit* field, int radius, int padding)
{
    field->setStyleSheet(formFieldSheet(QStringLiteral("QPlainTextEdit"), radius, padding));
}

void formField(QLineEdit* field, int radius, int padding, int sidePadding)
{
    QString sheet = formFieldSheet(QStringLiteral("QLineEdit"), radius, padding);
    // This second rule has the same selector, so being later it wins for the left and right sides
    // only. With padding 6 and sidePadding 10 the text gets 6 px above and below and 10 px at each
    // side.
    if (sidePadding > 0)
        sheet += QStringLiteral(" QLineEdit { padding-left: %1px; padding-right: %1px; }").arg(sidePadding);
    field->setStyleSheet(sheet);
}

void popoverField(QWidget* field)
{
    // No selector is used because the field may be of any widget class; the look therefore also
    // reaches widgets inside it.
    field->setStyleSheet(QStringLiteral("background: %1; border: 1px solid %2; border-radius: 9px; color: %3; padding: 6px 12px;")
                             .arg(Theme::css(Theme::surface1()), Theme::css(Theme::border()), Theme::css(Theme::text())));
}

void bareTitleField(QLineEdit* field, const QColor& text)
{
    // The colour is required here: unlike bareLineEdit, an invalid one is not skipped but comes
    // out as black.
    field->setStyleSheet(QStringLiteral("background: transparent; border: none; color: %1;").arg(Theme::css(text)));
}

void bareTextEdit(QTextEdit* field, const QColor& text)
{
    field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; color: %1; border: none; }").arg(Theme::css(text)));
}

void plainTextPage(QPlainTextEdit* page, int padding)
{
    // The colour text holds no percent sign, so the second arg() finds %2 as the lowest marker and
    // puts the padding there.
    page->setStyleSheet(QStringLiteral("QPlainTextEdit { background: transparent; color: %1; padding: %2px; }")
                            .arg(Theme::css(Theme::text()))
                            .arg(padding));
}

void messageField(QPlainTextEdit* field)
{
    field->setStyleSheet(QStringLiteral("QPlainTextEdit { background: %1; border: 1px solid %2; border-radius: 8px; color: %3; padding: 4px; }")
                             .arg(Theme::css(Theme::surface2()), Theme::css(Theme::border()), Theme::css(Theme::text())));
}

void colorSwatch(QWidget* swatch, const QColor& fill, bool chosen)
{
    // The parameter is a plain QWidget, but the rule matches push buttons only, so the swatch has
    // to be a QPushButton for it to show. The ring is 2 px when chosen and 0 otherwise; call again
    // when the choice changes.
    swatch->setStyleSheet(QStringLiteral("QPushButton { background: %1; border-radius: 8px; border: %2px solid white; }")
                              .arg(Theme::css(fill))
                              .arg(chosen ? 2 : 0));
}

void pickerButton(QToolButton* button, const QColor& text)
{
    // min-height counts the content without the border, so with no vertical padding the button is
    // at least 26 + 2 = 28 px high.
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; background: %2; border: 1px solid %3; border-radius: 8px; "
                                         "padding: 0 10px; min-height: 26px; } QToolButton::menu-indicator { image: none; }")
                              .arg(Theme::css(text), Theme::css(Theme::surface1()), Theme::css(Theme::border())));
}

void textMenuButton(QToolButton* button, const QColor& text)
{
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: none; background: transparent; }"
                                         "QToolButton::menu-indicator { image: none; }")
                              .arg(Theme::css(text)));
}

void hideMenuArrow(QToolButton* button)
{
    // Only the indicator is styled, which leaves the button itself to the style. It still replaces
    // any earlier sheet, so it cannot be added on top of another look from here.
    button->setStyleSheet(QStringLiteral("QToolButton::menu-indicator { image: none; }"));
}

void symbolToolButton(QToolButton* button)
{
    button->setStyleSheet(QStringLiteral("QToolButton { color: %1; border: 0; font-size: 14px; padding: 4px; }")
                              .arg(Theme::css(Theme::textTertiary())));
}

void stepButton(QToolButton* button)
{
    // The disabled rule overrides the background alone; the border of the first rule stays.
    button->setStyleSheet(QStringLiteral("QToolButton { background: %1; border: 1px solid %2; border-radius: 5px; }"
                                         "QToolButton:disabled { background: transparent; }")
                              .arg(Theme::css(Theme::surface1()), Theme::css(Theme::border())));
}

void linkButton(QPushButton* button)
{
    button->setStyleSheet(QStringLiteral("QPushButton { color: %1; border: none; padding: 0 4px; }").arg(Theme::css(Theme::accent())));
}

// The current state is written into the colours rather than left to a :checked rule, so both the
// chip that loses the state and the one that gains it need another call.
void filterChip(QPushButton* chip, bool current)
{
    chip->setStyleSheet(QStringLiteral("QPushButton { color: %1; background: %2; border: none; border-radius: 13px; padding: 0 10px; }")
                            .arg(Theme::css(current ? Theme::text() : Theme::textSecondary()),
                                 current ? Theme::css(Theme::surface3()) : QStringLiteral("transparent")));
}

void segment(QPushButton* button, bool first, bool last)
{
    // Only the outer corners of the row are rounded: a first button gets 7px on the left and 0 on
    // the right, a middle one 0 on both, and a button alone in its row, passed as first and last,
    // 7px all round.
    const QString left = first ? QStringLiteral("7px") : QStringLiteral("0");
    const QString right = last ? QStringLiteral("7px") : QStringLiteral("0");
    // The markers are numbered by argument, not by place in the text: %6 and %7 are the radii and
    // each fills two corners. The :checked rule changes only fill and text, so checking a button
    // does not shift its size.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 0 8px;"
                                         " border-top-left-radius: %6; border-bottom-left-radius: %6;"
                                         " border-top-right-radius: %7; border-bottom-right-radius: %7; }"
                                         "QPushButton:checked { background: %4; color: %5; }")
                              .arg(Theme::css(Theme::surface2()), Theme::css(Theme::textSecondary()), Theme::css(Theme::border()),
                                   Theme::css(Theme::surface3()), Theme::css(Theme::text()), left, right));
}

void squareSegment(QPushButton* button)
{
    // Same colours and checked rule as segment, with no radii, so the position in the row need not
    // be known.
    button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; padding: 4px 6px; }"
                                         "QPushButton:checked { background: %4; color: %5; }")
                              .arg(Theme::css(Theme::surface2()), Theme::css(Theme::textSecondary()), Theme::css(Theme::border()),
                                   Theme::css(Theme::surface3()), Theme::css(Theme::text())));
}

void secondaryCheckBox(QCheckBox* box)
{
    box->setStyleSheet(QStringLiteral("QCheckBox { color: %1; padding: 0 8px; }").arg(Theme::css(Theme::textSecondary())));
}

void toastLabel(QLabel* label)
{
    label->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px solid %3; border-radius: 10px; padding: 8px 14px; }")
                             .arg(Theme::css(Theme::text()), Theme::css(Theme::surface2()), Theme::css(Theme::border())));
}

void countBadge(QLabel* badge)
{
    // The canvas colour serves as the text, dark against the bright accent.
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: 7px; padding: 0 4px;")
                             .arg(Theme::css(Theme::accent()), Theme::css(Theme::canvas())));
}

void transparentList(QListWidget* list, int itemPadding)
{
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; } QListWidget::item { padding: %1px; }").arg(itemPadding));
}

void outlinelessList(QListWidget* list)
{
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; outline: 0; }"));
}

void choiceList(QListWidget* list)
{
    // A copy, because Theme::accent() returns a reference to the one shared colour. At alpha 0.12
    // Theme::css writes the rgba form, so the list's background shows through the selected row.
    QColor tint = Theme::accent();
    tint.setAlphaF(0.12);
    list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; border: 0; color: %1; }"
                                       "QListWidget::item { padding: 5px 8px; border-radius: 6px; }"
                                       "QListWidget::item:selected { background: %2; color: %3; }")
                            .arg(Theme::css(Theme::text()), Theme::css(tint), Theme::css(Theme::accent())));
}

void divider(QWidget* line, int margin)
{
    // The margin fills both %1 markers in the first call; the colour then takes %2. Swapping the
    // calls would put the colour into the margins.
    line->setStyleSheet(QStringLiteral("margin-left: %1px; margin-right: %1px; background: %2;").arg(margin).arg(Theme::css(Theme::border())));
}

void framelessDivider(QFrame* line)
{
    line->setStyleSheet(QStringLiteral("background: %1; border: none;").arg(Theme::css(Theme::border())));
}

void transparentBox(QWidget* box)
{
    // The name selector keeps the transparent background from passing to the children, which a
    // sheet without a selector would do.
    box->setStyleSheet(QStringLiteral("#%1 { background: transparent; }").arg(box->objectName()));
}

} // namespace vesk::Styles
