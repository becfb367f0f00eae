#include "shell/drawing_tool.h"

#include "common/event_bus.h"
#include "common/events.h"

namespace vesk::Chrome {

DrawingTool& DrawingTool::shared()
{
    static DrawingTool* tool = new DrawingTool;
    return *tool;
}

void DrawingTool::choose(const QString& tool)
{
    m_tool = tool;
    Q_EMIT changed();
    EventBus::shared().post<Events::InkTool>(tool);
}

void DrawingTool::mirror(const QString& tool)
{
    if (m_tool == tool)
        return;
    m_tool = tool;
    Q_EMIT changed();
}

} // namespace vesk::Chrome
