#pragma once
// The pieces both rails are made of: the plain icon button (railButton), the popover a rail
// button opens beside the rail (RailPopover, a Qt::Popup), the button that toggles one
// (RailPopoverButton), the menu list shown in such a popover (RailMenu) and the rail's panel
// (RailPanel: grain or translucent surface, dimmed and deaf while disabled).
#include "ui_kit/rail_button_style.h"

#include <QPointer>
#include <QString>
#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVBoxLayout;

namespace vesk {

// A 36 x 36 rail button: `symbol` at 15 px in Theme::textSecondary, `help` as tooltip and
// accessible name. The symbol "claude" is the claude logo at 19 px.
RailButton* railButton(const QString& symbol, const QString& help, std::function<void()> action,
                       QWidget* parent = nullptr);
// Gives a rail button its symbol in `color`.
void setRailSymbol(RailButton* button, const QString& symbol, const QColor& color);

// A rail button that can draw a fill behind its symbol: the armed console's 25 % accent, the
// active drawing tool's full accent.
class RailToggleButton : public RailButton {
    Q_OBJECT
public:
    explicit RailToggleButton(QWidget* parent = nullptr);
    void setHighlight(std::optional<QColor> fill);
    const std::optional<QColor>& highlight() const { return m_highlight; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QColor> m_highlight;
};

// Where a popover opens relative to its button: on the button's leading side (right rail) or
// trailing side (left rail), below it, or above it with an arrow on its bottom edge pointing at
// the button (a text link's popover).
enum class PopoverSide { leading, trailing, below, above };

class RailPopover : public QWidget {
    Q_OBJECT
public:
    explicit RailPopover(QWidget* anchor);

    // The height of the arrow of a popover opened above its anchor.
    static constexpr int arrowHeight = 8;

    // Shows the popover beside the anchor, kept on the anchor's screen.
    void open(PopoverSide side);
    QWidget* anchor() const { return m_anchor; }
    // Where the arrow's tip is, in the popover's coordinates; none without an arrow.
    std::optional<QPoint> arrowTip() const;
    // Puts the popover out of the way while a question is asked (an open popup would take the
    // question's clicks and keys and close on the first click) and answers the call that
    // brings it back, for when the answer is in. The popover counts as open all along (no
    // closed()).
    std::function<void()> stepAside();

Q_SIGNALS:
    void closed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QPointer<QWidget> m_anchor;
    bool m_aside = false;
    PopoverSide m_side = PopoverSide::below;
    // The arrow tip's distance from the left edge, for a popover above its anchor.
    int m_arrowX = 0;
};

// A rail button that opens a popover made by `content` (each time anew: the content starts
// afresh) and closes it when pressed again. Its symbol is accent-coloured while open.
class RailPopoverButton : public RailToggleButton {
    Q_OBJECT
public:
    // `content` gets the popover as parent and the action that closes it.
    using Content = std::function<QWidget*(QWidget* parent, std::function<void()> done)>;

    RailPopoverButton(const QString& symbol, const QString& title, PopoverSide side, Content content,
                      QWidget* parent = nullptr);

    bool isPresented() const { return m_popover != nullptr; }
    void setPresented(bool on);
    RailPopover* popover() const { return m_popover; }
    // Another symbol (the shapes button follows the active tool); `accent` colours it.
    void setSymbol(const QString& symbol, bool accent);

Q_SIGNALS:
    void presentedChanged(bool on);

private:
    void paintSymbol();

    QString m_symbol;
    bool m_accent = false;
    PopoverSide m_side;
    Content m_content;
    QPointer<RailPopover> m_popover;
};

// The list a rail popover shows: a section title and one row per item.
class RailMenu : public QWidget {
    Q_OBJECT
public:
    struct Item {
        QString title;
        QString symbol;
        std::optional<QString> shortcut;
        std::function<void()> run;
    };

    static constexpr int width = 260;

    RailMenu(const QString& title, std::vector<Item> items, std::function<void()> done, QWidget* parent = nullptr);

    const std::vector<Item>& items() const { return m_items; }
    // The row buttons, in item order.
    const std::vector<RailButton*>& rows() const { return m_rows; }
    // Chooses item `index`: `done` first, then the item's action.
    void choose(int index);

private:
    std::vector<Item> m_items;
    std::vector<RailButton*> m_rows;
    std::function<void()> m_done;
};

// A row of a popover list (rail menus and the shapes menu): symbol in an 18 px frame, title,
// optional trailing text; 30 px high.
RailButton* railMenuRow(const QString& symbol, const QString& title, const std::optional<QString>& trailing,
                        const QColor& color, QWidget* parent);

// The rail's panel: a vertical stack, 6 apart, 7 px padding, on the grain surface (or the
// translucent one with the "glassPanels" setting), dimmed to 40 % and deaf while disabled.
class RailPanel : public QWidget {
    Q_OBJECT
public:
    explicit RailPanel(QWidget* parent = nullptr);

    QVBoxLayout* stack() const { return m_stack; }
    void addDivider();
    void setDisabledPanel(bool disabled);
    bool disabledPanel() const { return m_disabled; }
    bool glass() const;
    // The part of the panel, in its own coordinates, through which nothing under it shows:
    // inside its antialiased edge and rounded corners. Empty while the panel is see-through
    // (the glass look, or dimmed while disabled).
    QRegion solid() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* m_stack = nullptr;
    bool m_disabled = false;
};

} // namespace vesk
