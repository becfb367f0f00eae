#pragma once
// The armed tile: what the next click on the empty board drops. The rails and the content view
// arm it; the board canvas drops it on a click, `placeAnywhere` drops it at a free spot, Esc
// disarms. Main thread only.
#include "board/agent.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>

#include <functional>
#include <optional>

namespace vesk {

class BoardDocument;

class Spawner : public QObject {
    Q_OBJECT
public:
    // How a card kind is put on the board: the open board's document (edited through it) and
    // the top-left corner chosen from the click, or none for "any free spot".
    using Place = std::function<void(BoardDocument& document, std::optional<QPointF> origin)>;

    struct Armed {
        // For consoles the agent program; for cards a placeholder whose id is the tile kind,
        // whose name is the display name and whose command is empty.
        Agent agent;
        // The extra account a claude console runs under; none for the main account and cards.
        std::optional<QUuid> profile;
        QString title;                    // shown on the chip and on the ghost
        std::optional<QString> command;   // replaces the agent's own command (custom commands)
        QSizeF size;                      // of the dropped tile, in board points
        Place place;                      // empty for consoles
    };

    Spawner() = default;

    const std::optional<Armed>& armed() const { return m_armed; }
    // Stores the value, then posts Events::SpawnerChanged (on every assignment, also of none over
    // none) and emits armedChanged.
    void setArmed(std::optional<Armed> value);

    // The drop-anywhere action; does nothing until the owner of the open board installs its own.
    void placeAnywhere() const;
    void setPlaceAnywhere(std::function<void()> action);

    // The canvas's handler for a click on the empty board at `click` (board coordinates).
    // Answers whether the click was used: false when nothing is armed. Disarms before the tile
    // is added; a card is centred on the pointer with its top edge 17 above it, a console gets
    // the origin (click x − 320, click y − 17).
    bool drop(BoardDocument& document, QPointF click);

    // The drop at any free spot that the owner of the open board installs as placeAnywhere.
    // Does nothing when nothing is armed.
    void dropAnywhere(BoardDocument& document);

Q_SIGNALS:
    void armedChanged();

private:
    std::optional<Armed> take();

    std::optional<Armed> m_armed;
    std::function<void()> m_placeAnywhere;
};

} // namespace vesk
