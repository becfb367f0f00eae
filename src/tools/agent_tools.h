#pragma once
// The application's end of the agent tools: the tool socket, the tool dispatch (tool name ->
// family handler) and the shared operations every tool family uses (the cards linked to a
// console, an agent's card selector, the one-line form of texts, notes in the orders thread,
// the day format). Main thread only, except where said.
//
// A family reads and edits the board through the document it is handed, and changes cards
// only through the card access layer (planning/card_access.h). The socket serves the open
// board: the document registered as the open board. The tools that only read the board
// (readOnly) are answered on the socket's own thread from the board's latest snapshot
// (tools/board_snapshot.h); the others run on the main thread, the calls that arrived together
// as one transaction, which the snapshot holds before their answers go out: a read sent once an
// edit is answered sees it. The per-console tool configuration is in consoles/tool_config.h.
#include "board/board_fwd.h"
#include "common/date.h"
#include "consoles/tool_config.h"
#include "orchestration/open_board.h"
#include "tools/board_snapshot.h"
#include "tools/tool_server.h"

#include <QDate>
#include <QPointer>
#include <QString>
#include <QTimeZone>
#include <QUuid>
#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace vesk {
class Orders;
struct SystemEvent;
}

namespace vesk::AgentTools {

// --- Tool socket ---------------------------------------------------------------------------

// What the families reach beyond the board: the application's views, the registry of the board
// the socket serves and the orders side.
struct Readers {
    // A PDF's page count (0 when it does not open); empty: a scan of the file's page objects.
    std::function<int(const QString& path)> pdfPages;
    // The registry whose open board the tools work on; none (or gone): an empty board, as while
    // no board is open.
    QPointer<OpenBoard> board;
    // The consoles' status, the orders thread and delivery (outliving the tool socket); none:
    // no console runs and notes go nowhere.
    Orders* orders = nullptr;
};

// The tool socket the application serves, owned by the composition root: the server, the
// snapshot of the open board its read-only tools answer from, and the readers the other tools
// go through. Main thread; serving ends with it.
class Socket {
public:
    Socket();
    ~Socket();
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Opens the tool socket and serves it, reading through `readers` (once; a later call only
    // hands it new readers). Logs why not when another Vesk serves it or it cannot be opened.
    void start(Readers readers = {});
    bool listening() const { return m_server != nullptr; }

private:
    Readers m_readers;
    BoardSnapshot m_snapshot;                // before the server, whose reads take it
    std::unique_ptr<ToolServer> m_server;
};

// --- Dispatch --------------------------------------------------------------------------

// One tool family: carries out `tool` for the console `console` on `document`.
using FamilyHandler = ToolAnswer (*)(BoardDocument& document, const QUuid& console, const QString& tool,
                                     const nlohmann::json& args, const Readers& readers);

// One line of the dispatch table: the tool names it takes (a family prefix, or one exact name
// of the list in common/std/tool_names.h) and their family's handler (null while the family is
// not served).
struct Route {
    std::string_view name;
    bool prefix;
    FamilyHandler handler;
};

// The dispatch table, tried in order; the first line that takes the name decides.
const std::vector<Route>& routes();

// The handler for a tool name: its line's handler, else the checklist branch, which also
// answers every name that no family knows (after choosing the checklist, as its tools do).
FamilyHandler route(std::string_view tool);

// Carries out one tool call of the console `tile` on `document`.
ToolAnswer answer(BoardDocument& document, const QUuid& tile, const QString& tool, const nlohmann::json& args,
                  const Readers& readers = {});

// The same on the board open in `board` (an empty board when none is open).
ToolAnswer handle(OpenBoard& board, const QUuid& tile, const QString& tool, const nlohmann::json& args);
// The same on the open board of `readers`, reading through them.
ToolServer::Handler handler(Readers readers);

// Whether `tool` only reads the board (readOnly answers it). Any thread.
bool readsOnly(const QString& tool);
// The answer to a call of a tool that only reads the board, on `board`; nothing for any other
// tool. Any thread.
std::optional<ToolAnswer> readOnly(const Board& board, const QUuid& tile, const QString& tool, const nlohmann::json& args);

// The calls in `requests` on the open board of `readers`, in their order, as one transaction of
// its document (one change signal for all of them). `send`, when given, gets the answers before
// the document reports the change, once `snapshot` (when given) holds the calls' edits.
std::vector<ToolAnswer> answerAll(const std::vector<ToolRequest>& requests, const Readers& readers,
                                  const ToolServer::Send& send = {}, BoardSnapshot* snapshot = nullptr);

// What the tool socket serves for `readers`: the read-only tools from the latest snapshot of the
// open board (kept by `snapshot`, which must outlive the server), every other call through
// answerAll, which publishes its edits to `snapshot` before it answers them.
ToolServer::Service service(Readers readers, BoardSnapshot& snapshot);

// --- The checklist family (checklist_tools.cpp) ------------------------------------------

ToolAnswer checklist(BoardDocument& document, const QUuid& console, const QString& tool, const nlohmann::json& args,
                     const Readers& readers);
// checklist_read on `board`. Any thread.
ToolAnswer checklistRead(const Board& board, const QUuid& console, const nlohmann::json& args);

// "Checklist [#n ]«title» (d/n done):" and one numbered line per item ("(empty)" without items).
QString describe(const Tile& card, std::optional<int> number);

// The position of the item an `item` argument names (a 1-based number, or a text), or nothing.
std::optional<int> item(const nlohmann::json* raw, const Checklist& checklist);

// --- The team family (team_tools.cpp) ----------------------------------------------------

// team_status and team_order for the console that leads an orchestrator.
ToolAnswer team(BoardDocument& document, const QUuid& console, const QString& tool, const nlohmann::json& args,
                const Readers& readers);

// --- The kanban family (kanban_tools.cpp) ------------------------------------------------

ToolAnswer kanban(BoardDocument& document, const QUuid& console, const QString& tool, const nlohmann::json& args,
                  const Readers& readers);
// kanban_read on `board`. Any thread.
ToolAnswer kanbanRead(const Board& board, const QUuid& console, const nlohmann::json& args);

// "Kanban [#n ]«title»:" and one "## column" block per column with a line per card.
QString describe(const Tile& card, std::optional<int> number, const Board& board);

// --- Files and questions (file_tools.cpp, question_tools.cpp) ----------------------------

// files_read: the file, code, note and folder cards linked to the console, one line each.
ToolAnswer files(BoardDocument& document, const QUuid& console, const QString& tool, const nlohmann::json& args,
                 const Readers& readers);
// The kinds of card files_read lists, in the order it lists them.
const std::vector<QString>& fileKinds();
// Counts the page objects of a PDF without rendering it: every "/Type /Page" dictionary (not
// "/Pages"); 0 when it does not open. PDFs that keep their objects in compressed streams count
// 0 here.
int scanPages(const QString& path);

// ask_user: puts the agent's question into the topmost inbox card linked to the console.
ToolAnswer ask(BoardDocument& document, const QUuid& console, const QString& tool, const nlohmann::json& args,
               const Readers& readers);

// --- The calendar family (calendar_tools.cpp) --------------------------------------------

ToolAnswer calendar(BoardDocument& document, const QUuid& console, const QString& tool, const nlohmann::json& args,
                    const Readers& readers);
// "Calendar [#n ]«title», d day(s) from yyyy-mm-dd:" and one line per event and day.
QString describe(const Tile& card, std::optional<int> number, Date from, int days);
// The position of the one own event an `event` argument names (an id prefix of at least four
// characters, else the title), or nothing.
std::optional<int> event(const nlohmann::json* raw, const std::vector<CalendarEvent>& events);
// Whether a system calendar event is the user's own (not an invitation they have not taken).
bool trusted(const SystemEvent& event);
// "H:MM" as the tools read times: minutes after midnight, or nothing.
std::optional<int> timeText(const QString& text);

// --- Shared operations -------------------------------------------------------------------

// The cards of `kind` linked to `console` (directly or through a group it belongs to), top to
// bottom, then left to right, board order on ties.
std::vector<Tile> cards(const Board& board, const QString& kind, const QUuid& console);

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
Choice choose(const Board& board, const Family& family, const QUuid& console, const nlohmann::json& args, bool read);

// The one card a tool other than a read works on, by id and title, or the refusal to answer
// with instead. Only these are kept of the choice: its copies of the linked tiles share their
// payloads, and an edit of a payload shared that way copies it whole.
struct Target {
    QUuid id;
    QString title;
    std::optional<ToolAnswer> refusal;
};
Target target(const Board& board, const Family& family, const QUuid& console, const nlohmann::json& args);

// A family's read tool: the cards the selector picks, each described (numbered when several are
// linked) and separated by a blank line, with a wire pulse from each to the console.
ToolAnswer readCards(const Board& board, const Family& family, const QUuid& console, const nlohmann::json& args,
                     const std::function<QString(const Tile& card, std::optional<int> number)>& describe);

// "#1 «A», #2 «B»": the linked cards as agents see them numbered.
QString linkedList(const std::vector<Tile>& linked);

// The agent consoles a card is wired to, in link order, groups expanded, repeats kept.
std::vector<Tile> agents(const Board& board, const QUuid& card);

// `text` on one line (control characters and line breaks become spaces, « and » straight
// quotes, runs of white space one space), cut to `limit` characters plus "…" when longer.
QString plain(const QString& text, int limit);

// Appends a note about `console` to the orders thread of `readers` (none: nowhere).
void note(const Readers& readers, const QUuid& console, const QString& text);

// The calling console's title, or "Agent" when the board has no such tile.
QString callerName(const Board& board, const QUuid& console);

// A packet along the wire between two tiles (Events::WirePulse).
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
