#pragma once
// The notes studio's shared state: whether it is open (the notes flag of the window's Overlays,
// handed in by the files installer) and which note it shows. The selection outlives the studio, so it opens again on the same note.
// Main thread.
#include "shell/overlays.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace vesk {

class NoteStudio : public QObject {
    Q_OBJECT
public:
    static NoteStudio& shared();

    // The window's studio flags; none (or gone): never open, and opening does nothing.
    void setOverlays(Overlays* overlays) { m_overlays = overlays; }

    bool isOpen() const;
    void setOpen(bool open);
    // The path of the note shown; empty for none. Signals only a real change.
    const QString& selected() const { return m_selected; }
    void setSelected(const QString& path);

    // Open: selects `note` (when given) and nothing else. Closed: opens the studio through
    // Overlays::show (which may decline: no repository, or unsaved code-studio edits kept),
    // selecting `note` first when given.
    void open(const std::optional<QString>& note = std::nullopt);

Q_SIGNALS:
    void selectedChanged(const QString& previous, const QString& current);

private:
    NoteStudio() = default;
    QPointer<Overlays> m_overlays;
    QString m_selected;
};

} // namespace vesk
