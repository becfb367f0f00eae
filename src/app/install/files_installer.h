#pragma once
// Puts files and notes in the window: the folder, file, code and note cards of the canvas, the
// notes studio as an overlay of the host (made afresh each time it opens, over the open
// board's repository folder), and the canvas's handling of dropped files (the question about
// files outside the repository, then one tile per file; images go into the drawing when the
// canvas can take them). The studio follows the board open in `board` and shows the notes of
// `notes` (both outliving the host); the cards open notes in the NoteStudio of their
// CardContext. Called once by the composition root.
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace vesk {

class BoardCanvas;
class NoteStudio;
class OpenBoard;
class OverlayHost;

namespace FilesInstaller {
void install(OverlayHost* host, OpenBoard& board, BoardCanvas* canvas, NoteStudio& notes);
// The card factories alone (what tests of the canvas need).
void installCards();
// The drop question: the dropped files unchanged when none lies outside `repo`; else asks to
// copy them into the repository's top folder or link them where they are; nothing when the
// user cancels. Secret-looking files are never copied: they stay linked.
std::optional<QList<QUrl>> resolve(const QList<QUrl>& urls, const QString& repo);
} // namespace FilesInstaller

} // namespace vesk
