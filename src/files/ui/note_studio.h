#pragma once
// The notes studio's state: whether it is open (the notes flag of the window's Overlays) and
// which note it shows. The selection outlives the studio, so it opens again on the same note.
// The composition root builds the one of the window and hands it to the studio and the cards.
// Main thread.
#include <QObject>
#include <QString>

#include <optional>

namespace vesk {

class Overlays;

class NoteStudio : public QObject {
    Q_OBJECT
public:
    // Opens and closes through the notes flag of `overlays` (outliving the studio).
    explicit NoteStudio(Overlays& overlays, QObject* parent = nullptr);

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
    Overlays& m_overlays;
    QString m_selected;
};

} // namespace vesk
