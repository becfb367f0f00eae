#pragma once
// The capsule that tells the user what is armed and how to drop or cancel it: hidden while
// nothing is armed, else the armed tile's icon, "Click the board to drop: <title>" and the
// keys. It has no buttons; it follows the window's spawner.
#include "ui_kit/chrome_chip.h"
#include "shell/spawner.h"

#include <functional>

class QLabel;

namespace vesk {

class ClaudeIcon;

// A capsule on surface 2 edged in the accent: something is under way (a tile armed, a diagram
// awaited).
class AccentCapsulePanel : public CapsulePanel {
    Q_OBJECT
public:
    using CapsulePanel::CapsulePanel;

protected:
    void paintBackground(QPainter& painter, const QRectF& rect) const override;
};

class SpawnChip : public AccentCapsulePanel {
    Q_OBJECT
public:
    // Follows `spawner` (owned elsewhere, outliving the chip).
    explicit SpawnChip(Spawner& spawner, QWidget* parent = nullptr);

    // The symbol name of a tile kind, for armed cards (the board canvas may give its own; none:
    // the chip's table).
    using KindSymbol = std::function<QString(const QString& kind)>;
    void setKindSymbol(KindSymbol symbol);

    // What the chip shows now, for the views around it and for tests.
    QString text() const;
    QString hint() const;
    // "claude" for the logo, else the symbol name shown.
    QString iconName() const { return m_iconName; }

private:
    void refresh();

    Spawner& m_spawner;
    ClaudeIcon* m_logo = nullptr;
    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
    QLabel* m_hint = nullptr;
    QString m_iconName;
    KindSymbol m_kindSymbol;
};

} // namespace vesk
