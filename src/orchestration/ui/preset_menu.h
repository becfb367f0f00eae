#pragma once
// The preset panel: the built-in and saved agent-team presets, one click deploys one onto the
// open board; per-lane Claude accounts in an inspector; "own copy of the repo for each agent";
// saving the board as a preset and deleting saved ones. Shown in the right rail's and the
// empty board's popovers. Main thread only.
#include "orchestration/presets.h"

#include <QWidget>

#include <functional>
#include <map>
#include <optional>

class QVBoxLayout;
class QLabel;

namespace vesk {

class OpenBoard;
class Prompts;

// Deploying: the start question, the repository copies on a worker (with a note on screen),
// then the stamp in one edit of the open board, after which the board fits every tile.
namespace PresetDeploy {
// The start question for 8 or more agents, put to `prompts`; `then` runs with whether to go on
// (at once, true, when the preset needs no question; later with the answer otherwise, unless
// `context` is gone). Without prompts such a preset does not start.
void confirm(const Preset& preset, Prompts* prompts, QObject* context, std::function<void(bool start)> then);
// Stamps `preset` (as given: copies already decided) onto the board open in `board`.
// `accounts` by lane. `landed` runs on the event loop's next turn once the deploy ended (the
// team stamped, or nothing to stamp it on): the board view fits every tile then.
void deploy(OpenBoard& board, const Preset& preset, const std::map<int, QUuid>& accounts,
            std::function<void()> landed = {});
// The note shown while copies are made and after too few were; empty when none.
QString note();
} // namespace PresetDeploy

class PresetMenu : public QWidget {
    Q_OBJECT
public:
    // Deploys onto and saves the board open in `board` (which outlives the panel); the start
    // question goes to `prompts` (owned elsewhere, outliving the panel).
    PresetMenu(OpenBoard& board, int listHeight, std::function<void()> done, Prompts* prompts,
               QWidget* parent = nullptr);

    // "3 agents · kanban · 👑 lead · autopilot loop" and the like.
    static QString detail(const Preset& preset);
    // The user default "teamCopies".
    static bool copies();
    static void setCopies(bool on);

    // Deploys as a row click (no accounts) or the inspector's Deploy (its lanes) does.
    void deploy(const Preset& preset, const std::map<int, QUuid>& accounts);
    // What runs once each deploy from this panel ended (PresetDeploy::deploy's `landed`), even
    // after the panel closed.
    void setLanded(std::function<void()> landed) { m_landed = std::move(landed); }
    void edit(const std::optional<Preset>& preset);
    const std::optional<Preset>& editing() const { return m_editing; }
    std::map<int, QUuid>& lanes() { return m_lanes; }
    // The account name a lane shows.
    QString laneAccount(const Preset& preset, int lane) const;
    void saveLayout();

private:
    void rebuild();
    QWidget* list();
    QWidget* inspector(const Preset& preset);

    OpenBoard& m_board;
    int m_listHeight;
    std::function<void()> m_done;
    std::function<void()> m_landed;
    Prompts* m_prompts;
    std::optional<Preset> m_editing;
    std::map<int, QUuid> m_lanes;
    QVBoxLayout* m_box = nullptr;
    QWidget* m_body = nullptr;
};

} // namespace vesk
