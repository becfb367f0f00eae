#pragma once
// The application's end of the agent tools: the tool socket, the per-console tool
// configuration, the tool dispatcher and the shared operations every tool family uses (the
// cards linked to a console, an agent's card selector, the one-line form of texts, notes in the
// orders thread, the day format). Main thread only, except where said.
//
// The tools read the open board through the board accessor its owner installs, and change
// cards only through the card access layer (planning/card_access.h).
#include "board/board.h"
#include "tools/tool_server.h"

#include <QDate>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace vesk::AgentTools {

// --- The open board ----------------------------------------------------------------------

// The owner of the open board installs how to reach it; without one the board is empty.
void setBoardAccessor(std::function<const Board*()> accessor);
void setBoard(const Board* board);
const Board* board();

// --- Tool socket and configuration ---------------------------------------------------------

// "tools.sock" in the agent folder.
QString socket();

// Opens the tool socket and serves it for the life of the process (once; later calls do
// nothing). Logs why not when another Vesk serves it or it cannot be opened.
void start();

// "vesk-mcp" beside the running executable when it is an executable file, else nothing.
std::optional<QString> helper();

// Writes the console's tool configuration, "mcp/<TILE-ID>.json" in the agent folder (0600),
// naming vesk-mcp with the console's id and the tool socket. Its path, or nothing when there
// is no vesk-mcp or the file cannot be written.
std::optional<QString> config(const QUuid& tile);

// --- Dispatch --------------------------------------------------------------------------

// Carries out one tool call of the console `tile`.
ToolAnswer handle(const QUuid& tile, const QString& tool, const nlohmann::json& args);

// The checklist family, and the answer for tool names no family knows.
ToolAnswer checklist(const QUuid& tile, const QString& tool, const nlohmann::json& args);

// "Checklist [#n ]«title» (d/n done):" and one numbered line per item ("(empty)" without items).
QString describe(const Tile& card, std::optional<int> number);

// The position of the item an `item` argument names (a 1-based number, or a text), or nothing.
std::optional<int> item(const nlohmann::json* raw, const Checklist& checklist);

// --- Shared operations -------------------------------------------------------------------

// The cards of `kind` linked to `console` (directly or through a group it belongs to), top to
// bottom, then left to right, board order on ties.
std::vector<Tile> cards(const QString& kind, const QUuid& console);

// The positions among `choices` (id, title) that a selector names; all of them when the
// selector is absent (nullptr).
std::vector<int> pick(const nlohmann::json* selector, const std::vector<std::pair<QUuid, QString>>& choices);

// The words of one tool family for choosing its card: the card kind, the selector argument and
// the three refusals (nothing linked; a read that names none; another tool that does not name
// exactly one).
struct Family {
    QString kind;
    const char* selector;
    QString nothingLinked;
    QString noSuchPrefix;
    QString severalPrefix;
    QString severalSuffix;

    static const Family& checklist();
    static const Family& kanban();
    static const Family& calendar();
};

// The outcome of the card choice: the linked cards, the positions the selector picked, and the
// refusal to answer with instead, when there is one.
struct Choice {
    std::vector<Tile> linked;
    std::vector<int> picked;
    std::optional<ToolAnswer> refusal;
};

// Turns the cards of `family` linked to `console` and the family's selector in `args` into the
// card(s) a tool works on. A read tool (`read`) needs at least one pick; any other tool exactly
// one.
Choice choose(const Family& family, const QUuid& console, const nlohmann::json& args, bool read);

// "#1 «A», #2 «B»": the linked cards as agents see them numbered.
QString linkedList(const std::vector<Tile>& linked);

// The agent consoles a card is wired to, in link order, groups expanded, repeats kept.
std::vector<Tile> agents(const QUuid& card);

// `text` on one line (control characters and line breaks become spaces, « and » straight
// quotes, runs of white space one space), cut to `limit` characters plus "…" when longer.
QString plain(const QString& text, int limit);

// Appends a note about `console` to the orders thread.
void note(const QUuid& console, const QString& text);

// The calling console's title, or "Agent" when the board has no such tile.
QString callerName(const QUuid& console);

// A packet along the wire between two tiles ("VeskWirePulse" with "from" and "to").
void flow(const QUuid& from, const std::optional<QUuid>& to);

// The year-month-day form of the tools' dates, in the time zone current when first used.
struct DayStyle {
    QTimeZone zone;
    QString string(const Date& date) const;
    // The start of that day; nothing for any text not of the form yyyy-mm-dd.
    std::optional<Date> date(const QString& text) const;
};
const DayStyle& dayStyle();

} // namespace vesk::AgentTools
