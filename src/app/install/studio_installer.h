#pragma once
// Puts the studios in the window: the code studio and the document studio as overlays of
// the host (each made afresh when it opens, over the open board's repository folder), the
// code studio's unsaved-edits question for the shell, the document studio's failure alerts,
// and the card of "document" tiles. The studios work on the board open in `board`, the
// document studio's runs in `documents` (both outliving the host). Called once by the
// composition root.
class QWidget;

namespace vesk {

class DocumentStudio;
class OpenBoard;
class OverlayHost;

namespace StudioInstaller {
void install(OverlayHost* host, OpenBoard& board, DocumentStudio& documents);
// The card factory alone (what tests of the canvas need).
void installCards();
} // namespace StudioInstaller

} // namespace vesk
