#pragma once
// What the kanban card's own widgets share: the flat text button of its headers, columns and
// editor, the colour of a priority, the editor's capsule chips and its priority dot.
#include <QColor>
#include <QString>
#include <QToolButton>
#include <QWidget>

#include <cstdint>
#include <optional>

namespace vesk::KanbanCardParts {

// A borderless button showing `text` in `color` at `size` points, without a menu arrow.
QToolButton* flatButton(const QString& text, const QColor& color, double size, QWidget* parent);

// The colour of a priority: none (0) tertiary text, low green, medium amber, high red; values
// out of range take the nearest.
QColor priorityColor(std::int64_t priority);

// A capsule button of the editor: an optional 5-point dot and a title on one line. The selected
// chip is filled and outlined and its title semibold in the text colour; the others are bare,
// their titles regular in the secondary colour.
class Chip : public QToolButton {
public:
    Chip(const QString& title, std::optional<QColor> dot, QWidget* parent);
    void setSelected(bool on);
    bool isSelected() const { return m_selected; }
    const std::optional<QColor>& dot() const { return m_dot; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    std::optional<QColor> m_dot;
    bool m_selected = false;
};

} // namespace vesk::KanbanCardParts
