#pragma once
// The drawing layer's current tool, as the rail shows it and the background menu picks it; the
// drawing layer takes up each choice (chosen).
#include <QObject>
#include <QString>

namespace vesk::Chrome {

// Starts at "selection".
class DrawingTool : public QObject {
    Q_OBJECT
public:
    DrawingTool() = default;
    const QString& tool() const { return m_tool; }
    // Sets the tool and announces it with `chosen` (also when it did not change).
    void choose(const QString& tool);
    // Follows a tool the drawing editor chose itself: sets it without announcing a choice.
    void mirror(const QString& tool);

Q_SIGNALS:
    void changed();
    void chosen(const QString& tool);

private:
    QString m_tool = QStringLiteral("selection");
};

} // namespace vesk::Chrome
