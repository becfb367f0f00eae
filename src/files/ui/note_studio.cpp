/*
 * Keeps the selected note's path and reaches the open flag through Overlays; a new selection is
 * stored first and then announced with the old one.
 */
#include "files/ui/note_studio.h"

#include "shell/overlays.h"

namespace vesk {

NoteStudio::NoteStudio(Overlays& overlays, QObject* parent) : QObject(parent), m_overlays(overlays) {}

bool NoteStudio::isOpen() const
{
    return m_overlays.isOpen(Overlays::Studio::notes);
}

void NoteStudio::setOpen(bool open)
{
    m_overlays.setOpen(Overlays::Studio::notes, open);
}

void NoteStudio::setSelected(const QString& path)
{
    if (path == m_selected)
        return;
    const QString previous = m_selected;
    m_selected = path;
    Q_EMIT selectedChanged(previous, m_selected);
}

void NoteStudio::open(const std::optional<QString>& note)
{
    if (isOpen()) {
        if (note)
            setSelected(*note);
        return;
    }
    // The callback holds its own copy of the note, and selects it before opening so that the
    // studio starts on it.
    m_overlays.show([this, note] {
        if (note)
            setSelected(*note);
        setOpen(true);
    });
}

} // namespace vesk

#include "moc_note_studio.cpp"
