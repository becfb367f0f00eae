#pragma once
// The order language: one line of the command bar (or of an orchestrator card) turned into a
// command, and the names a line mentions turned into the agent consoles they designate.
// Pure functions, no state; main thread or any other.
//
//   @Claude1 @backend fix the build      order to the named consoles, groups and teams
//   spawn 2 claude                       start consoles (1 to 12)
//   kill Claude 1                        close the tile with that title
//   handoff Claude1 to codex             hand a claude console's task to a new console
//   forward Claude1 Claude2 to Claude3   send the sources' last replies to a target
//   add orchestrator for Backend team    add an orchestrator, optionally wired to a group
//   connect Claude1 to orchestrator 2    wire a console or group to an orchestrator
//
// Every name is compared by its name key (nameKey): lower-cased, whitespace removed.
#include "board/board_fwd.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <variant>
#include <vector>

namespace vesk {

namespace OrderCommands {

// Send `text` to every console the targets (name keys, typed order, repeats kept) resolve to.
struct Order {
    QStringList targets;
    QString text;
    friend bool operator==(const Order&, const Order&) = default;
};
// Start `count` (1 to 12) consoles of the agent named by the key `agent`.
struct Spawn {
    int count = 1;
    QString agent;
    friend bool operator==(const Spawn&, const Spawn&) = default;
};
// Close the tile whose title has the key `name`.
struct Kill {
    QString name;
    friend bool operator==(const Kill&, const Kill&) = default;
};
// Hand the task of the claude console `source` to a new console of agent `target`.
struct Handoff {
    QString source;
    QString target;
    friend bool operator==(const Handoff&, const Handoff&) = default;
};
// Send the last replies of `sources` (one key per word) to `target`.
struct Forward {
    QStringList sources;
    QString target;
    friend bool operator==(const Forward&, const Forward&) = default;
};
// Add an orchestrator, wired to the group phrase as typed when there is one.
struct AddOrchestrator {
    std::optional<QString> group;
    friend bool operator==(const AddOrchestrator&, const AddOrchestrator&) = default;
};
// Wire the target phrase (as typed) to the orchestrator named as typed, or the only one.
struct Connect {
    QString target;
    std::optional<QString> orchestrator;
    friend bool operator==(const Connect&, const Connect&) = default;
};

using Command = std::variant<Order, Spawn, Kill, Handoff, Forward, AddOrchestrator, Connect>;

} // namespace OrderCommands

namespace OrderLanguage {

// The line's command; nothing for a line that fits no form.
std::optional<OrderCommands::Command> parse(const QString& line);

// The add-orchestrator or connect command of a line's words as typed; nothing otherwise.
std::optional<OrderCommands::Command> parseOrchestration(const QStringList& words);

// The key a mention word uses for a name: its name key without "/" and "." (which a mention
// word cannot hold), so that "UI/UX 1" is reached as @uiux1. A name made only of those
// characters keeps its name key.
QString mentionKey(const QString& name);

// The agent consoles (kinds of Agent::catalog) that the name keys designate, each once, in
// board order: members of named orchestrators' teams and of named groups, consoles whose
// title has one of the keys (as name key or mention key), every console of a named agent kind, and every console for "all".
std::vector<Tile> resolve(const QStringList& names, const std::vector<Tile>& tiles,
                          const std::vector<BoardGroup>& groups);

} // namespace OrderLanguage

} // namespace vesk
