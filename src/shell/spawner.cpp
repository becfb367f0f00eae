/*
 * Holds at most one armed tile and turns it into a board edit. Both drops go through take, which
 * disarms before the document changes, so one arming gives at most one tile. Cards place
 * themselves through their callback, while consoles are added in a document edit.
 */
#include "shell/spawner.h"

#include "board/board.h"
#include "board/board_document.h"
#include "common/event_bus.h"

#include <utility>

namespace vesk {

namespace {
// The drop lands where the ghost was: its top edge 17 points above the pointer.
constexpr double dropLift = 17;
// Half the width of a console; the armed size is not consulted for consoles.
constexpr double consoleHalfWidth = 320;
} // namespace

void Spawner::setArmed(std::optional<Armed> value)
{
    // Stored before both notifications, so listeners that read armed() see the new value.
    m_armed = std::move(value);
    EventBus::shared().post<Events::SpawnerChanged>();
    Q_EMIT armedChanged();
}

void Spawner::placeAnywhere() const
{
    if (m_placeAnywhere)
        m_placeAnywhere();
}

void Spawner::setPlaceAnywhere(std::function<void()> action) { m_placeAnywhere = std::move(action); }

std::optional<Spawner::Armed> Spawner::take()
{
    if (!m_armed)
        return std::nullopt;
    // Copied first, because setArmed overwrites the member.
    std::optional<Armed> value = m_armed;
    setArmed(std::nullopt);
    return value;
}

bool Spawner::drop(BoardDocument& document, QPointF click)
{
    const std::optional<Armed> value = take();
    if (!value)
        return false;
    if (value->place) {
        // A card 400 wide clicked at (500, 300) gets the origin (300, 283); a console gets (180,
        // 283).
        value->place(document, QPointF(click.x() - value->size.width() / 2, click.y() - dropLift));
    } else {
        document.edit([&](BoardDocument::Edit& e) {
            e.add(value->agent, value->command, QPointF(click.x() - consoleHalfWidth, click.y() - dropLift),
                  std::nullopt, value->profile);
        });
    }
    return true;
}

void Spawner::dropAnywhere(BoardDocument& document)
{
    const std::optional<Armed> value = take();
    if (!value)
        return;
    // No origin is passed in either branch, which stands for any free spot.
    if (value->place)
        value->place(document, std::nullopt);
    else
        document.edit([&](BoardDocument::Edit& e) { e.add(value->agent, value->command, std::nullopt, std::nullopt, value->profile); });
}

} // namespace vesk

#include "moc_spawner.cpp"
