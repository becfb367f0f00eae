#pragma once
// The layer over the board in which the full-window studios and panels show. A studio's view
// is registered once; the host shows it while the studio's flag in the window's Overlays is open
// and hides it otherwise, and it is itself shown only while some registered view is. Studios opened later
// lie above those opened before.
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
    Overlays& m_overlays;
    QHash<int, QPointer<QWidget>> m_views;
    QSet<int> m_alsoShown;
};

} // namespace vesk
