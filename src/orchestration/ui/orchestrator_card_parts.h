#pragma once
// What the orchestrator card's files share: the consoles that run, the round symbol buttons of
// its header and rows, and the captions of its sections.
#include <QColor>
#include <QSet>
#include <QString>
#include <QUuid>

class QLabel;
class QToolButton;
class QWidget;

namespace vesk {
class Terminals;
}

namespace vesk::OrchestratorCardParts {

// The tiles whose consoles run now (among `terminals`).
QSet<QUuid> runningSet(const Terminals& terminals);
// A flat square button showing `symbol` in `color`, `side` points wide, with `help` as its
// tooltip and accessible name.
QToolButton* symbolButton(const QString& symbol, const QColor& color, int side, const QString& help, QWidget* parent);
// A section caption.
QLabel* caption(const QString& text, QWidget* parent);

} // namespace vesk::OrchestratorCardParts
