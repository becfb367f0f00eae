#include "files/ui/note_studio.h"

#include "shell/overlays.h"

namespace vesk {

NoteStudio::NoteStudio(QObject* parent) : QObject(parent) {}

bool NoteStudio::isOpen() const
{
    return Overlays::shared().isOpen(Overlays::Studio::notes);
}

void NoteStudio::setOpen(bool open)
{
    Overlays::shared().setOpen(Overlays::Studio::notes, open);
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
    Overlays::shared().show([this, note] {
        if (note)
            setSelected(*note);
        setOpen(true);
    });
}

} // namespace vesk
