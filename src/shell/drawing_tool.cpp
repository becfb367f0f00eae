#include "shell/drawing_tool.h"

#include "common/event_bus.h"
#include "common/events.h"

namespace vesk::Chrome {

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
