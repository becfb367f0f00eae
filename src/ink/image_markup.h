#pragma once
// The rules of image markup and of sending a drawing's selection to an agent: the markup bar's
// tools, stroke widths and colours, the colour of a "#rrggbb" text, and the consoles a
// selection can be sent to. The views (ink/ui/markup_controls.h) draw them and send their
// requests through Ink::markup. Pure; main thread or any.
#include "board/board_fwd.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <array>
#include <utility>
#include <vector>

namespace vesk {

class TerminalSession;

namespace ImageMarkup {

struct Tool {
    const char* id;      // stored in Ink::markTool and sent to the editor
    const char* symbol;  // the icon
    const char* name;    // help text and accessible name
};
// Arrow, Rectangle, Ellipse, Line, Pen, Highlight, Text.
const std::vector<Tool>& tools();
// 1, 2, 4, 6.
const std::vector<int>& widths();
// "#e03131", "#f08c00", "#ffd43b", "#2f9e44", "#1971c2", "#9c36b5", "#1e1e1e", "#ffffff".
const QStringList& colors();

// Red, green and blue (0-255) of "#" and six hexadecimal digits; black when the text after the
// "#" is empty or no hexadecimal number.
std::array<int, 3> rgb(const QString& hex);

// The consoles a selection can go to: tiles of `tiles` (in board order) whose kind is one of
// the agent programs (claude, codex, gemini; not shells or custom commands) and that have a
// running console; each with its title.
std::vector<std::pair<QUuid, QString>> sendTargets(const std::vector<Tile>& tiles,
                                                   const QHash<QUuid, QPointer<TerminalSession>>& terminals);

// A tile id as the editor is given it: upper case, no braces.
QString tileArgument(const QUuid& tile);

} // namespace ImageMarkup
} // namespace vesk
