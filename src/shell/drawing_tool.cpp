/*
 * Both setters store the name before emitting, so a mirror call echoing a choice finds it equal
 * and stays silent.
 */
#include "shell/drawing_tool.h"

namespace vesk::Chrome {

void DrawingTool::choose(const QString& tool)
{
    m_tool = tool;
    Q_EMIT changed();
    Q_EMIT chosen(tool);
}

void DrawingTool::mirror(const QString& tool)
{
    if (m_tool == tool)
        return;
    m_tool = tool;
    Q_EMIT changed();
}

} // namespace vesk::Chrome

#include "moc_drawing_tool.cpp"
