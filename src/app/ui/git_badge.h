#pragma once
// The chip in the board's bottom-left corner: the open repository's branch and the number of
// changed files; a click opens or closes the git panel. Its owner shows it only while it knows
// a branch, and keeps its model active only while the badge's layer is on screen.
#include "app/git_badge_model.h"
#include "ui_kit/chrome_chip.h"

namespace vesk {

class Overlays;

class GitBadge : public ChromeChip {
    Q_OBJECT
public:
    // A click toggles the git flag of `overlays` (outliving the badge).
    explicit GitBadge(Overlays& overlays, QWidget* parent = nullptr);

    GitBadgeModel& model() { return m_model; }
    void setRepo(const std::optional<QUrl>& repo) { m_model.setRepo(repo); }

    // Whether the badge wants to be seen (it knows a branch).
    bool hasBranch() const { return m_model.state().branch.has_value(); }

Q_SIGNALS:
    // The badge's content changed its wish to be seen.
    void wantsShowChanged();

private:
    void follow();

    GitBadgeModel m_model;
};

} // namespace vesk
