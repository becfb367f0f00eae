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

#include <functional>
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
// The drop question: hands `resolved` the dropped files unchanged when none lies outside
// `repo` (at once); else asks to copy them into the repository's top folder or link them where
// they are, and hands over the files after the answer (while `context` lives); nothing when the
// user cancels. Secret-looking files are never copied: they stay linked.
void resolve(const QList<QUrl>& urls, const QString& repo, QObject* context,
             std::function<void(const QList<QUrl>&)> resolved);
} // namespace FilesInstaller

} // namespace vesk
