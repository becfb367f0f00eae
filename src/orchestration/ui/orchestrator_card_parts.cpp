/*
 * Small helpers shared by the card's views: a set of console ids for quick lookup, and uniformly
 * styled buttons and captions.
 */
#include "orchestration/ui/orchestrator_card_parts.h"

#include "consoles/terminals.h"
#include "ui_kit/icons.h"
#include "ui_kit/look.h"
#include "ui_kit/theme.h"

#include <QLabel>
#include <QToolButton>

namespace vesk::OrchestratorCardParts {

// Copies the terminals' tile ids as they are now; later starts and stops do not reach the set.
QSet<QUuid> runningSet(const Terminals& terminals)
{
    QSet<QUuid> out;
    for (const QUuid& tile : terminals.tiles())
        out.insert(tile);
    return out;
}

QToolButton* symbolButton(const QString& symbol, const QColor& color, int side, const QString& help, QWidget* parent)
{
    auto* b = new QToolButton(parent);
    b->setIcon(Icons::icon(symbol, color));
    // Multiplies before dividing, since 11 / 22 is 0 in integers: a side of 22 gives 242 / 22 + 2
    // = 13.
    b->setIconSize(QSize(side * 11 / 22 + 2, side * 11 / 22 + 2));
    b->setFixedSize(side, side);
    b->setAutoRaise(true);
    b->setToolTip(help);
    b->setAccessibleName(help);
    b->setCursor(Qt::PointingHandCursor);
    Look::setBareButton(b);
    return b;
}

QLabel* caption(const QString& text, QWidget* parent)
{
    return Theme::sectionLabel(text, parent);
}

} // namespace vesk::OrchestratorCardParts
