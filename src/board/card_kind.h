#pragma once
// The kinds of card a board holds, each described once: the kind its tiles carry, how menus,
// the spawn chip and the tile chrome show it, the colour of the wires its links draw, and how
// a new one is made. The menus, the rails, the spawn chip, the chrome, the wires and the
// stamping of presets read the registered kinds; a card's view is registered apart, by the
// window (canvas/ui/tile_content.h). Consoles are not cards: their kinds are the agents'.
//
// The built-in kinds are registered before anything reads them; `add` registers another one.
// Main thread only.
#include "board/board_fwd.h"

#include <QLatin1String>
#include <QSizeF>
#include <QString>
#include <QStringView>

#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// The colours a wire or a group can take; the views map them to the theme's colours.
enum class CardColour { accent, teal, lilac, sage, sky, peach, butter, periwinkle, rose };

struct CardKind {
    QString id;           // the kind its tiles carry, as the board file stores it
    QString title;        // its name in menus ("Agent questions")
    QString symbol;       // its icon
    QString armedSymbol;  // the spawn chip's icon while one is armed; empty: `symbol`
    // The colour of the wires its links draw; none: its links draw no card wires.
    std::optional<CardColour> colour;
    // The tip of the chrome's link button; empty: the card has no link button.
    QString linkTip;
    bool showsFile = false;  // shows a file or folder of the repository, which agents read

    // Planning cards are offered by the planning menus and made empty by BoardOps::addPlanning
    // and the presets.
    bool planning = false;
    QString newTitle;  // the title of a new card, made unique ("Questions", "Questions 2")
    QSizeF size;       // the size of a new card
    std::function<void(Tile&)> empty;  // gives a new tile its empty payload
};

namespace CardKinds {

// The built-in kinds.
inline constexpr QLatin1String note{"note"};
inline constexpr QLatin1String file{"file"};
inline constexpr QLatin1String code{"code"};
inline constexpr QLatin1String folder{"folder"};
inline constexpr QLatin1String document{"document"};
inline constexpr QLatin1String checklist{"checklist"};
inline constexpr QLatin1String kanban{"kanban"};
inline constexpr QLatin1String calendar{"calendar"};
inline constexpr QLatin1String inbox{"inbox"};
inline constexpr QLatin1String memory{"memory"};
inline constexpr QLatin1String orchestrator{"orchestrator"};
inline constexpr QLatin1String branches{"branches"};
inline constexpr QLatin1String web{"web"};

// Every registered kind, in the order registered (the built-in ones first).
const std::vector<CardKind>& all();
// The kind registered as `id`; null for consoles and unknown kinds.
const CardKind* find(QStringView id);
const CardKind* find(QLatin1String id);
// Registers `kind`, or replaces the one of the same id in its place.
void add(CardKind kind);
// Unregisters `id`; false when it was not registered.
bool remove(QStringView id);

} // namespace CardKinds

} // namespace vesk
