#pragma once
// The layer over the board in which the full-window studios and panels show. A studio's view
// is registered once; the host shows it while the studio's flag in the window's Overlays is open
// and hides it otherwise, and it is itself shown only while some registered view is. Studios opened later
// lie above those opened before.
//
// A studio comes and goes with a fade: a picture of what was there before fades away over what is
// there now. Flipped again while that fade runs (keys typed fast, or queued while the window was
// busy), it takes no new picture: the running one shows the studio or what lies under it, one of
// the two states either way. The view always shows the newest state at once.
#include "shell/overlays.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QWidget>

namespace vesk {

class OverlayHost : public QWidget {
    Q_OBJECT
public:
    // Follows `overlays` (owned elsewhere, outliving the host).
    OverlayHost(Overlays& overlays, QWidget* parent);
    // The studios' flags it follows, for the views put into it.
    Overlays& overlays() const { return m_overlays; }
    // `view` becomes a child of the host and follows the studio's flag.
    void setView(Overlays::Studio studio, QWidget* view);
    QWidget* view(Overlays::Studio studio) const;
    // Shows `studio`'s view also while its flag is closed (for a reason its owner knows).
    void setAlsoShown(Overlays::Studio studio, bool shown);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void follow(Overlays::Studio studio, bool open);
    void refresh();
    // The fade of a studio's view about to change to `open`, unless its fade still runs.
    void fade(Overlays::Studio studio, QWidget* view, bool open);
    Overlays& m_overlays;
    QHash<int, QPointer<QWidget>> m_views;
    QSet<int> m_alsoShown;
    // The last fade of each studio's view, by studio.
    QHash<int, QPointer<QWidget>> m_fades;
};

} // namespace vesk
