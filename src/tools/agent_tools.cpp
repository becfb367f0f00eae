/*
 * Takes agents' tool calls from the socket to the handler of their tool family and holds the card
 * selection those families share. Socket::start() wires a ToolServer to two paths: read-only tools
 * are answered from the latest board snapshot, while other calls run through answerAll() as one
 * document transaction. Within it, answer() asks route() for the handler by tool name. The
 * families then use choose(), or target() and readCards() on top of it, to turn a console's links
 * and the selector argument into cards or a refusal text.
 */
#include "tools/agent_tools.h"

#include "board/board_document.h"
#include "records/checklist.h"
#include "tools/tool_support.h"

#include "board/agent.h"
#include "common/event_bus.h"
#include "common/paths.h"
#include "common/std/tool_names.h"
#include "common/text.h"
#include "orders/order_thread.h"
#include "orders/orders.h"
#include "planning/card_access.h"
#include "planning/linked_agents.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <climits>
#include <memory>

namespace vesk::AgentTools {

namespace {

const std::vector<Board::Group>& boardGroups(const Board& board)
{
    // Static, because the function returns a reference and needs an empty list that outlives the
    // call.
    static const std::vector<Board::Group> none;
    return board.groups ? *board.groups : none;
}

ToolAnswer handleReading(const QUuid& tile, const QString& tool, const nlohmann::json& args, const Readers& readers);

} // namespace

// --- Helpers shared by the families --------------------------------------------------------

bool isAgentKind(const QString& kind)
{
    for (const Agent& a : Agent::catalog())
        if (a.id == kind)
            return true;
    return false;
}

// Line breaks do not count: they are control or line separator characters, not space separators.
bool isSpaceOrTab(QChar c) { return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space; }

// An optional sign and decimal digits, nothing else (not even a final line break, which "$"
// would let through).
std::optional<long long> decimalInteger(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("\\A[+-]?[0-9]+\\z"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    bool ok = false;
    const long long n = text.toLongLong(&ok);
    // For example "99999999999999999999" becomes LLONG_MAX, which positionOf() turns down like any
    // number past the end.
    if (!ok)  // too many digits: no position can match it
        return text.startsWith(QLatin1Char('-')) ? LLONG_MIN : LLONG_MAX;
    return n;
}

// A JSON number that holds a whole value.
std::optional<double> wholeNumber(const nlohmann::json& value)
{
    // True for signed and unsigned integers alike; below, a float such as 2.0 passes while 2.5,
    // infinity and NaN do not.
    if (value.is_number_integer())
        return value.get<double>();
    if (value.is_number_float()) {
        const double d = value.get<double>();
        if (std::isfinite(d) && std::floor(d) == d)
            return d;
    }
    return std::nullopt;
}

QString decimalText(double d)
{
    // 9e18 lies just under the long long limit of about 9.22e18, so the cast stays in range.
    // Larger values are written out without an exponent, so that decimalInteger() can still read
    // them as digits.
    if (std::fabs(d) < 9e18)
        return QString::number(static_cast<long long>(d));
    return QString::number(d, 'f', 0);
}

// Turns a 1-based number into a 0-based index: with a count of 3, 1 gives 0 and 3 gives 2, while
// 0, 4 and negative numbers give nothing.
std::optional<int> positionOf(long long n, std::size_t count)
{
    if (n >= 1 && n <= static_cast<long long>(count))
        return static_cast<int>(n - 1);
    return std::nullopt;
}

// The result points into `args` and is valid only as long as `args` is. A key holding JSON null is
// still found, so pick() treats it as a selector and not as an absent one.
const nlohmann::json* arg(const nlohmann::json& args, const char* key)
{
    if (!args.is_object())
        return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

bool isTool(const QString& tool, std::string_view name)
{
    // Built with an explicit size, since a string_view need not end in a null character.
    return tool == QLatin1String(name.data(), static_cast<qsizetype>(name.size()));
}

QString guillemets(const QString& text) { return QStringLiteral("\u00AB") + text + QStringLiteral("\u00BB"); }

bool writtenInThisBatch(BoardDocument& document, const QUuid& id)
{
    // Inside a transaction this is that transaction's record; outside, an empty one that reports
    // nothing.
    return document.edit([&](BoardDocument::Edit& e) { return e.changedTiles().contains(id); });
}

int doneCount(const Checklist& c)
{
    return static_cast<int>(std::count_if(c.items.begin(), c.items.end(), [](const auto& i) { return i.done; }));
}

// --- Tool socket ------------------------------------------------------------------------------

Socket::Socket() = default;

Socket::~Socket() = default;

void Socket::start(Readers readers)
{
    m_readers = std::move(readers);
    // The snapshot follows the readers' open board.
    m_snapshot.follow(m_readers.board);
    // A running server is kept: its batch handler reads m_readers at each call and its read
    // handler uses m_snapshot, so both already follow the new readers.
    if (m_server)
        return;
    // The agent folder holds the sockets and the tool configurations: owner only.
    Paths::ensurePrivateDir(Paths::agentDir());
    // The readers passed here are empty because the batch handler made from them is replaced just
    // below; only the read handler is kept.
    ToolServer::Service serving = service({}, m_snapshot);
    // Through the readers of the last start().
    serving.batch = [this](const std::vector<ToolRequest>& requests, const ToolServer::Send& send) {
        answerAll(requests, m_readers, send, &m_snapshot);
    };
    auto s = std::make_unique<ToolServer>(std::move(serving));
    // Stored only when listening succeeds, so listening() stays false after a failure and another
    // start() tries again.
    if (s->listen(QFile::encodeName(socket()).toStdString()))
        m_server = std::move(s);
}

// --- Dispatch -------------------------------------------------------------------------------

const std::vector<Route>& routes()
{
    // Kanban, calendar, team, files and questions get their handlers here as they are served;
    // until then their names fall through to the checklist branch.
    static const std::vector<Route> table{
        {"calendar_", true, &calendar},
        {"kanban_", true, &kanban},
        {"team_", true, &team},
        {ToolNames::filesRead, false, &files},
        {ToolNames::askUser, false, &ask},
    };
    return table;
}

FamilyHandler route(std::string_view tool)
{
    // The first match ends the search even if its handler is null, which then means the checklist
    // family. For example "team_status" starts with "team_" and goes to team, while plain "team"
    // matches no line and goes to the checklist.
    for (const Route& r : routes())
        if (r.prefix ? tool.starts_with(r.name) : tool == r.name)
            return r.handler ? r.handler : &checklist;
    return &checklist;
}

ToolAnswer answer(BoardDocument& document, const QUuid& tile, const QString& tool, const nlohmann::json& args,
                  const Readers& readers)
{
    // The local string keeps the view passed to route() valid.
    const std::string name = tool.toStdString();
    return route(name)(document, tile, tool, args, readers);
}

namespace {
ToolAnswer handleReading(const QUuid& tile, const QString& tool, const nlohmann::json& args, const Readers& readers)
{
    if (BoardDocument* open = readers.board ? readers.board->document() : nullptr)
        return answer(*open, tile, tool, args, readers);
    // No board open: nothing can be linked; the families answer so.
    BoardDocument none;
    // An edit made to this document is lost with it when the call returns.
    return answer(none, tile, tool, args, readers);
}
} // namespace

// Only the board is set, so note() drops what the families report and PDF pages are counted by the
// fallback scan.
ToolAnswer handle(OpenBoard& board, const QUuid& tile, const QString& tool, const nlohmann::json& args)
{
    Readers readers;
    readers.board = &board;
    return handleReading(tile, tool, args, readers);
}

ToolServer::Handler handler(Readers readers)
{
    // Keeps its own copy of the readers; the open board is looked up at each call, so switching
    // boards needs no new handler.
    return [readers = std::move(readers)](const QUuid& tile, const QString& tool, const nlohmann::json& args) {
        return handleReading(tile, tool, args, readers);
    };
}

bool readsOnly(const QString& tool)
{
    // Must name the same tools as readOnly(): a tool listed only there would never reach the
    // snapshot path, as service() asks here first.
    return tool == QLatin1StringView(ToolNames::checklistRead) || tool == QLatin1StringView(ToolNames::kanbanRead);
}

std::optional<ToolAnswer> readOnly(const Board& board, const QUuid& tile, const QString& tool, const nlohmann::json& args)
{
    const std::string name = tool.toStdString();
    if (name == ToolNames::checklistRead)
        return checklistRead(board, tile, args);
    if (name == ToolNames::kanbanRead)
        return kanbanRead(board, tile, args);
    return std::nullopt;
}

std::vector<ToolAnswer> answerAll(const std::vector<ToolRequest>& requests, const Readers& readers,
                                  const ToolServer::Send& send, BoardSnapshot* snapshot)
{
    std::vector<ToolAnswer> answers;
    answers.reserve(requests.size());
    BoardDocument none;  // no board open: nothing can be linked; the families answer so
    BoardDocument* open = readers.board ? readers.board->document() : nullptr;
    BoardDocument& document = open ? *open : none;
    // Each call sees the edits of the calls before it; the document reports them all at once.
    // The answers go out before the document reports the edits, and so before the views follow,
    // but only once the readers' snapshot holds the edits: an agent that reads right after an
    // answer sees what it did.
    document.edit([&](BoardDocument::Edit& edit) {
        // Answers are appended in request order, so answers[i] belongs to requests[i] when `send`
        // gets them.
        for (const ToolRequest& r : requests)
            answers.push_back(answer(document, r.tile, r.tool, r.args, readers));
        if (snapshot)
            snapshot->publishNow(edit);
        if (send)
            send(answers);
    });
    return answers;
}

ToolServer::Service service(Readers readers, BoardSnapshot& snapshot)
{
    ToolServer::Service s;
    // An empty result means the call is not a read, leaving it to the batch handler.
    s.read = [&snapshot](const ToolRequest& r) -> std::optional<ToolAnswer> {
        // Only a read takes the board: the snapshot's whole board is put together for readers.
        if (!readsOnly(r.tool))
            return std::nullopt;
        // Holding the shared pointer keeps this board alive while the answer is made, even if a
        // newer snapshot replaces it meanwhile.
        const std::shared_ptr<const Board> board = snapshot.latest();
        return readOnly(*board, r.tile, r.tool, r.args);
    };
    s.batch = [readers = std::move(readers), &snapshot](const std::vector<ToolRequest>& requests,
                                                       const ToolServer::Send& send) {
        answerAll(requests, readers, send, &snapshot);
    };
    return s;
}

// --- Shared operations -------------------------------------------------------------------

const Family& Family::checklist()
{
    // The pieces are joined around linkedList(), giving for example: Several checklists are
    // linked: #1 «A», #2 «B». Pass `checklist` with its number. The first field is matched against
    // a tile's kind, the second is the argument's key.
    static const Family f{QStringLiteral("checklist"), "checklist",
                          QStringLiteral("No Vesk checklist is linked to this console. Ask the user to connect one (the "
                                         "\U0001F517 button on a checklist)."),
                          QStringLiteral("No such linked checklist. Linked: "),
                          QStringLiteral("Several checklists are linked: "),
                          QStringLiteral(". Pass `checklist` with its number, e.g. \"#2\".")};
    return f;
}

const Family& Family::kanban()
{
    static const Family f{QStringLiteral("kanban"), "kanban",
                          QStringLiteral("No Vesk kanban board is linked to this console. Ask the user to connect one (the "
                                         "\U0001F517 button on a kanban)."),
                          QStringLiteral("No such linked kanban. Linked: "),
                          QStringLiteral("Several kanban boards are linked: "),
                          QStringLiteral(". Pass `kanban` with its number, e.g. \"#2\".")};
    return f;
}

const Family& Family::calendar()
{
    static const Family f{QStringLiteral("calendar"), "calendar",
                          QStringLiteral("No Vesk calendar is linked to this console. Ask the user to connect one (the "
                                         "\U0001F517 button on a calendar)."),
                          QStringLiteral("No such linked calendar. Linked: "),
                          QStringLiteral("Several calendars are linked: "),
                          QStringLiteral(". Pass `calendar` with its number, e.g. \"#2\".")};
    return f;
}

// Callers must look at `refusal` first; only when it is empty do the entries of `picked` meet the
// tool's needs. They are indexes into `linked`.
Choice choose(const Board& board, const Family& family, const QUuid& console, const nlohmann::json& args, bool read)
{
    Choice c;
    c.linked = cards(board, family.kind, console);
    if (c.linked.empty()) {
        c.refusal = ToolAnswer{false, family.nothingLinked};
        return c;
    }
    // Built in the order of `linked`, so that the positions pick() returns fit both lists.
    std::vector<std::pair<QUuid, QString>> choices;
    for (const Tile& t : c.linked)
        choices.emplace_back(t.id, t.title);
    c.picked = pick(arg(args, family.selector), choices);
    // With two linked cards and no selector, pick() returns both: a read goes on with the two,
    // while another tool is refused and told the numbers. For such a tool, picking nothing is
    // refused in the same way.
    if (read && c.picked.empty())
        c.refusal = ToolAnswer{false, family.noSuchPrefix + linkedList(c.linked) + QLatin1Char('.')};
    else if (!read && c.picked.size() != 1)
        c.refusal = ToolAnswer{false, family.severalPrefix + linkedList(c.linked) + family.severalSuffix};
    return c;
}

Target target(const Board& board, const Family& family, const QUuid& console, const nlohmann::json& args)
{
    const Choice choice = choose(board, family, console, args, false);
    if (choice.refusal)
        return {{}, {}, choice.refusal};
    // choose() has refused unless exactly one card was picked, so front() exists.
    const Tile& card = choice.linked[std::size_t(choice.picked.front())];
    return {card.id, card.title, std::nullopt};
}

ToolAnswer readCards(const Board& board, const Family& family, const QUuid& console, const nlohmann::json& args,
                     const std::function<QString(const Tile& card, std::optional<int> number)>& describe)
{
    const Choice choice = choose(board, family, console, args, true);
    if (choice.refusal)
        return *choice.refusal;
    const std::vector<Tile>& linked = choice.linked;
    for (int i : choice.picked)
        flow(linked[i].id, console);
    QStringList parts;
    // The number is the card's place among all linked cards, not among the picked ones: reading
    // the second of three shows 2, which works as a selector in the next call.
    for (int i : choice.picked)
        parts << describe(linked[i], linked.size() >= 2 ? std::optional<int>(i + 1) : std::nullopt);
    return {true, parts.join(QStringLiteral("\n\n"))};
}

QString linkedList(const std::vector<Tile>& linked)
{
    QStringList parts;
    for (std::size_t i = 0; i < linked.size(); ++i)
        parts << QLatin1Char('#') + QString::number(i + 1) + QLatin1Char(' ') + guillemets(linked[i].title);
    return parts.join(QStringLiteral(", "));
}

// The order decides the numbers agents use, and it comes from the cards' places on the board, so
// moving a card can change which one is "#1".
std::vector<Tile> cards(const Board& board, const QString& kind, const QUuid& console)
{
    // Holds the console and the groups it belongs to; a card linked to several of these is still
    // listed once.
    QSet<QUuid> via{console};
    for (const auto& g : boardGroups(board))
        if (std::find(g.members.begin(), g.members.end(), console) != g.members.end())
            via.insert(g.id);
    std::vector<Tile> kept;
    for (const Tile& t : board.tiles) {
        if (t.kind != kind || !t.links)
            continue;
        if (std::any_of(t.links->begin(), t.links->end(), [&](const QUuid& l) { return via.contains(l); }))
            kept.push_back(t);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Tile& a, const Tile& b) {
        // Comparing y exactly first means a card even slightly higher comes before one further
        // left.
        if (a.frame.y() != b.frame.y())
            return a.frame.y() < b.frame.y();
        return a.frame.x() < b.frame.x();
    });
    return kept;
}

// Tries a number, then a title, then the start of an id, and stops at the first form that decides.
// The result may hold several positions, or none; choose() judges whether that will do.
std::vector<int> pick(const nlohmann::json* selector, const std::vector<std::pair<QUuid, QString>>& choices)
{
    std::vector<int> all;
    if (!selector) {
        for (std::size_t i = 0; i < choices.size(); ++i)
            all.push_back(static_cast<int>(i));
        return all;
    }
    // Stays empty for a selector that is neither a string nor a whole number, such as true or 2.5.
    QString text;
    if (selector->is_string())
        text = QString::fromStdString(selector->get<std::string>());
    else if (const auto n = selector->is_number() ? wholeNumber(*selector) : std::nullopt)
        text = decimalText(*n);
    // "#2" and "# 2" both become "2".
    text = trimIf(text, [](QChar c) { return c == QLatin1Char('#') || isSpaceOrTab(c); });

    // A text that reads as an integer is only ever a position: "7" with three cards names nothing,
    // even if a card is titled "7".
    if (const auto n = decimalInteger(text)) {
        if (const auto at = positionOf(*n, choices.size()))
            return {*at};
        return {};
    }
    // Both sides are normalized the same way before comparing; cards sharing a title are all
    // returned, which a tool needing exactly one then refuses.
    const QString title = ChecklistCard::normalized(text);
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (ChecklistCard::normalized(choices[i].second) == title)
            all.push_back(static_cast<int>(i));
    if (!all.empty())
        return all;
    const QString prefix = text.toLower();
    // Shorter texts are not tried as ids. One made only of digits, such as "1234", was already
    // taken as a position above.
    if (prefix.size() < 4)
        return {};
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].first.toString(QUuid::WithoutBraces).toLower().startsWith(prefix))
            all.push_back(static_cast<int>(i));
    return all;
}

std::vector<Tile> agents(const Board& board, const QUuid& card)
{
    std::vector<Tile> out;
    const Tile* c = board.tile(card);
    if (!c || !c->links)
        return out;
    const auto& groups = boardGroups(board);
    std::vector<QUuid> ids;
    // Groups are expanded one level: their members are taken as they stand, and below, ids that
    // are not tiles of an agent kind drop out.
    for (const QUuid& link : *c->links) {
        const auto g = std::find_if(groups.begin(), groups.end(), [&](const auto& gr) { return gr.id == link; });
        if (g != groups.end())
            ids.insert(ids.end(), g->members.begin(), g->members.end());
        else
            ids.push_back(link);
    }
    for (const QUuid& id : ids)
        if (const Tile* t = board.tile(id); t && isAgentKind(t->kind))
            out.push_back(*t);
    return out;
}

QString plain(const QString& text, int limit) { return LinkedAgents::plain(text, limit); }

void note(const Readers& readers, const QUuid& console, const QString& text)
{
    if (readers.orders)
        readers.orders->thread().note(text, console);
}

QString callerName(const Board& board, const QUuid& console)
{
    if (const Tile* t = board.tile(console))
        return t->title;
    return QStringLiteral("Agent");
}

void flow(const QUuid& from, const std::optional<QUuid>& to)
{
    EventBus::shared().post<Events::WirePulse>({from, to});
}

QString DayStyle::string(const Date& date) const
{
    // The day depends on the zone: 23:30 UTC is already the next day at UTC+1. So the instant is
    // converted before its date is taken.
    return date.toDateTime().toTimeZone(zone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<Date> DayStyle::date(const QString& text) const
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    // The pattern checks only the shape; "2023-02-30" fits it but is no real day.
    if (!day.isValid())
        return std::nullopt;
    // startOfDay() gives the day's first moment in the zone, which is later than 00:00 where a
    // clock change skips midnight.
    return Date::fromDateTime(day.startOfDay(zone));
}

const DayStyle& dayStyle()
{
    static const DayStyle style{QTimeZone::systemTimeZone()};
    return style;
}

} // namespace vesk::AgentTools
