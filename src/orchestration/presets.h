#pragma once
// Agent-team presets: a list of tiles placed relative to the preset's own top-left corner and
// named groups of them. The built-in teams are laid out in code (preset_library.cpp); the
// user's saved presets live in "presets.json" in the data root, held by PresetStore.
//
// Inside a preset, nodes and groups refer to each other by index: "n3" names the fourth node,
// "g1" the second group; group members are bare node indices.
#include "board/board_fwd.h"

#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vesk {

struct Preset {
    struct Node {
        QString kind;
        QString title;
        QPointF offset;  // top-left corner relative to the preset's corner
        QSizeF size;
        std::optional<std::vector<QString>> links;  // node and group references
        std::optional<QString> file;
        std::optional<QString> command;  // none: the kind's own command
        std::optional<QUuid> profile;
        std::optional<QString> url;
        std::optional<QString> prompt;
        std::optional<QString> lead;  // a node reference
        std::optional<bool> autopilot;
        std::optional<bool> isolated;  // its own git worktree and branch when stamped

        friend bool operator==(const Node&, const Node&) = default;
    };
    struct Group {
        QString name;
        std::vector<int> members;  // node indices
        std::optional<std::int64_t> color;

        friend bool operator==(const Group&, const Group&) = default;
    };

    QUuid id = QUuid::createUuid();
    QString name;
    std::vector<Node> nodes;
    std::vector<Group> groups;

    friend bool operator==(const Preset&, const Preset&) = default;

    // The agent nodes (kinds of the agent catalogue): how many, and their indices in order.
    int agentCount() const;
    std::vector<int> lanes() const;
    // The extent from the preset's (0, 0): the largest right and bottom edge of any node.
    QSizeF bounds() const;

    // The board's layout, wiring and accounts as a preset named `name` (tiles moved so that
    // their union starts at (0, 40)); none for a board without tiles.
    static std::optional<Preset> capture(const Board& board, const QString& name);

    // --- Built-in teams (preset_library.cpp) ---------------------------------------------
    // A team of role rows (role, count) with an orchestrator, a kanban card and a preview tile
    // as the flags say, laid out on the fixed grid of the built-in teams.
    static Preset make(const QString& name, const std::vector<std::pair<QString, int>>& rows, bool orchestrator,
                       bool kanban, bool preview);
    // The nineteen built-in teams, built once per run.
    static const std::vector<Preset>& library();
    // The Autopilot team: a briefed lead, isolated teammates, inbox, memory and branches cards.
    static Preset autopilot();
    // The first prompt of a console of `role` (looked up by its first word); none for a role
    // without a brief.
    static std::optional<QString> brief(const QString& role, bool kanban, bool orchestrator);
    // The question asked before deploying a preset of 8 or more agents: its message and its
    // informative text; none below 8.
    static std::optional<std::pair<QString, QString>> startQuestion(const Preset& preset);

    // The lead's first prompt in the Autopilot team.
    static QString autopilotLeadPrompt(const QString& roles);
};

// The JSON form of presets.json. `fromJson` checks every type and bound and throws
// std::runtime_error on any fault (the whole file is then unreadable).
namespace PresetJson {
nlohmann::json toJson(const std::vector<Preset>& presets);
std::vector<Preset> fromJson(const nlohmann::json& value);

// Bounds on what a file may hold; beyond them the file is refused as a whole.
inline constexpr std::size_t kMaxPresets = 1000;
inline constexpr std::size_t kMaxNodes = 400;
inline constexpr std::size_t kMaxGroups = 200;
inline constexpr std::size_t kMaxRefs = 1000;
inline constexpr qsizetype kMaxText = 100000;
inline constexpr double kMaxExtent = 100000;  // offsets and sizes, in board points
// A larger file is refused unread: reading it would hold the window up.
inline constexpr qint64 kMaxFileBytes = 8 * 1024 * 1024;
} // namespace PresetJson

// The user's saved presets and their file. Main thread only.
class PresetStore : public QObject {
    Q_OBJECT
public:
    // The store of "presets.json" in the data root, read at first use.
    static PresetStore& shared();
    // A store of its own file (read now).
    explicit PresetStore(QString file, QObject* parent = nullptr);

    const std::vector<Preset>& saved() const { return m_saved; }
    const QString& file() const { return m_file; }

    // Captures the board as "Set N" (N one above the largest number ending a saved name)
    // and appends it; nothing for a board without tiles. The new preset, when one was made.
    std::optional<Preset> save(const Board& board);
    // Removes every saved preset with that id and writes the file.
    void remove(const QUuid& id);

    // The name the next saved preset gets.
    QString nextName() const;
    // Why the last write failed; none once a write succeeded.
    const std::optional<QString>& problem() const { return m_problem; }
    // For the user, when the file could not be read: why, and where the saved presets are kept
    // (the file itself until the next save, then the copy it was moved to).
    const std::optional<QString>& notice() const { return m_notice; }

Q_SIGNALS:
    void savedChanged();
    // A write failed (the message says why) or succeeded again (none).
    void problemChanged();
    void noticeChanged();

private:
    void load();
    void persist();
    void setProblem(std::optional<QString> problem);

    QString m_file;
    std::vector<Preset> m_saved;
    bool m_unreadable = false;  // a file exists that could not be read: moved aside before writing
    std::optional<QString> m_problem;
    std::optional<QString> m_notice;
};

} // namespace vesk
