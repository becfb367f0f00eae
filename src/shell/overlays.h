#pragma once
// The full-window studios and panels over the board, and the one switch over them.
//
// Each studio has an open flag here (the studio's own view follows it): the home screen, the
// code studio, the notes studio, the Mission Map, project memory, the document studio and the
// git panel. `show` opens one studio after the code studio's discard question, closing the
// others (the git panel excepted, it stays as it is); `closeTop` is what Esc does; `anyOpen`
// says whether a studio covers the board (the git panel does not count).
//
// BoardActions are the open board's own actions (group, ungroup, compose, loops, arrange,
// whether it has a repository). The window owns them and hands them to the menus, the top bar
// and the command bar; `show` is handed the repository check. Main thread only.
#include <QObject>

#include <array>
#include <functional>
#include <optional>

namespace vesk {

struct BoardActions {
    std::function<void()> group;
    std::function<void()> ungroup;
    std::function<void()> compose;
    std::function<void()> loops;
    std::function<void()> arrange;
    std::function<bool()> hasRepo;
};

class Overlays : public QObject {
    Q_OBJECT
public:
    enum class Studio { home, code, notes, missionMap, memory, document, git };
    Q_ENUM(Studio)
    static constexpr int kStudios = 7;

    Overlays() = default;

    bool isOpen(Studio studio) const { return m_open[static_cast<int>(studio)]; }
    // Sets one flag; emits openChanged only when it changes.
    void setOpen(Studio studio, bool open);

    // Opens one studio: nothing over a board without a repository folder (when a repository
    // check is set) or when the code studio's discard question is cancelled; otherwise (at
    // once, or after that question's answer) closes every studio but the git panel, then runs
    // `open` (which sets the studio's flag, and may prepare it first).
    void show(const std::function<void()>& open);
    // Opens `studio` through show(), or closes it at once when it is open.
    void toggle(Studio studio);
    // Esc: closes the home screen alone, else the code studio alone (after its question),
    // else the notes studio, Mission Map, project memory, document studio and git panel
    // together. True when the key was used.
    bool closeTop();
    // Whether a studio covers the board; the git panel does not count.
    bool anyOpen() const;

    // The code studio's question before its unsaved edits are dropped: runs `go` once they
    // may go (at once when there is nothing to drop or no code studio installed its question,
    // else after the answer); a cancelled question runs nothing.
    void confirmDiscard(std::function<void()> go) const
    {
        if (m_discard)
            m_discard(std::move(go));
        else if (go)
            go();
    }
    using DiscardQuestion = std::function<void(std::function<void()> go)>;
    void setDiscardQuestion(DiscardQuestion question) { m_discard = std::move(question); }
    // Whether the open board has a repository folder; set by the owner of the board actions.
    void setRepoCheck(std::function<bool()> hasRepo) { m_hasRepo = std::move(hasRepo); }

Q_SIGNALS:
    void openChanged(vesk::Overlays::Studio studio, bool open);

private:
    std::array<bool, kStudios> m_open{};
    DiscardQuestion m_discard;
    std::function<bool()> m_hasRepo;
};

} // namespace vesk
