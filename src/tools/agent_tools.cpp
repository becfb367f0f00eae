#include "tools/agent_tools.h"

#include "common/text.h"

#include "board/agent.h"
#include "common/event_bus.h"
#include "common/paths.h"
#include "common/std/atomic_file.h"
#include "common/std/json_writer.h"
#include "orders/orders.h"
#include "planning/card_access.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QVariantMap>

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace vesk::AgentTools {

namespace {

std::function<const Board*()>& accessor()
{
    static std::function<const Board*()> a;
    return a;
}

const std::vector<Tile>& tiles()
{
    static const std::vector<Tile> none;
    const Board* b = board();
    return b ? b->tiles : none;
}

const std::vector<Board::Group>& groups()
{
    static const std::vector<Board::Group> none;
    const Board* b = board();
    return b && b->groups ? *b->groups : none;
}

const Tile* tileById(const QUuid& id)
{
    for (const Tile& t : tiles())
        if (t.id == id)
            return &t;
    return nullptr;
}

bool isAgentKind(const QString& kind)
{
    for (const Agent& a : Agent::catalog())
        if (a.id == kind)
            return true;
    return false;
}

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
    if (!ok)  // too many digits: no position can match it
        return text.startsWith(QLatin1Char('-')) ? LLONG_MIN : LLONG_MAX;
    return n;
}

// A JSON number that holds a whole value.
std::optional<double> wholeNumber(const nlohmann::json& value)
{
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
    if (std::fabs(d) < 9e18)
        return QString::number(static_cast<long long>(d));
    return QString::number(d, 'f', 0);
}

std::optional<int> positionOf(long long n, std::size_t count)
{
    if (n >= 1 && n <= static_cast<long long>(count))
        return static_cast<int>(n - 1);
    return std::nullopt;
}

const nlohmann::json* arg(const nlohmann::json& args, const char* key)
{
    if (!args.is_object())
        return nullptr;
    const auto it = args.find(key);
    return it == args.end() ? nullptr : &*it;
}

QString guillemets(const QString& text) { return QStringLiteral("\u00AB") + text + QStringLiteral("\u00BB"); }

int doneCount(const Checklist& c)
{
    return static_cast<int>(std::count_if(c.items.begin(), c.items.end(), [](const auto& i) { return i.done; }));
}

std::unique_ptr<ToolServer>& server()
{
    static std::unique_ptr<ToolServer> s;
    return s;
}

} // namespace

// --- The open board -----------------------------------------------------------------------

void setBoardAccessor(std::function<const Board*()> a) { accessor() = std::move(a); }

void setBoard(const Board* b)
{
    if (b)
        accessor() = [b] { return b; };
    else
        accessor() = nullptr;
}

const Board* board() { return accessor() ? accessor()() : nullptr; }

// --- Tool socket and configuration -----------------------------------------------------------

QString socket()
{
    static const QString path = Paths::agentDir() + QStringLiteral("/tools.sock");
    return path;
}

void start()
{
    if (server())
        return;
    // The agent folder holds the sockets and the tool configurations: owner only.
    Paths::ensurePrivateDir(Paths::agentDir());
    auto s = std::make_unique<ToolServer>(&handle);
    if (s->listen(QFile::encodeName(socket()).toStdString()))
        server() = std::move(s);
}

std::optional<QString> helper()
{
    if (!QCoreApplication::instance())
        return std::nullopt;
    const QString dir = QCoreApplication::applicationDirPath();
    if (dir.isEmpty())
        return std::nullopt;
    const QFileInfo file(dir + QStringLiteral("/vesk-mcp"));
    if (!file.isFile() || !file.isExecutable())
        return std::nullopt;
    return file.absoluteFilePath();
}

std::optional<QString> config(const QUuid& tile)
{
    const auto program = helper();
    if (!program)
        return std::nullopt;
    Paths::ensurePrivateDir(Paths::agentDir());
    const QString folder = Paths::agentDir() + QStringLiteral("/mcp");
    Paths::ensurePrivateDir(folder);
    const std::string id = uuidText(tile);
    const QString path = folder + QLatin1Char('/') + QString::fromStdString(id) + QStringLiteral(".json");

    nlohmann::json env = {{"VESK_TILE_ID", id}, {"VESK_TOOLS_SOCKET", socket().toStdString()}};
    nlohmann::json entry = {{"command", program->toStdString()}, {"args", nlohmann::json::array()}, {"env", env}};
    nlohmann::json object = {{"mcpServers", {{"vesk", entry}}}};
    const auto text = writeJson(object, JsonFormat{true, false});
    if (!text)
        return std::nullopt;
    const std::string file = QFile::encodeName(path).toStdString();
    if (!writeFileAtomic(file, *text, nullptr, AtomicWriteOptions{0600, false}))
        return std::nullopt;
    // The file names the socket that drives the tools: keep it private even when an older
    // copy had wider permissions.
    ::chmod(file.c_str(), 0600);
    return path;
}

// --- Dispatch -------------------------------------------------------------------------------

ToolAnswer handle(const QUuid& tile, const QString& tool, const nlohmann::json& args)
{
    // The calendar_, kanban_ and team_ families, files_read and ask_user get their own
    // handlers; until a family is served, its names are answered like any name the checklist
    // branch does not know.
    return checklist(tile, tool, args);
}

ToolAnswer checklist(const QUuid& console, const QString& tool, const nlohmann::json& args)
{
    const bool read = tool == QLatin1String("checklist_read");
    const Choice choice = choose(Family::checklist(), console, args, read);
    if (choice.refusal)
        return *choice.refusal;
    const std::vector<Tile>& linked = choice.linked;
    const std::vector<int>& picked = choice.picked;

    if (read) {
        for (int i : picked)
            flow(linked[i].id, console);
        QStringList parts;
        for (int i : picked)
            parts << describe(linked[i], linked.size() >= 2 ? std::optional<int>(i + 1) : std::nullopt);
        return {true, parts.join(QStringLiteral("\n\n"))};
    }

    const Tile& card = linked[picked.front()];
    Checklist list = ChecklistCard::current(card);
    flow(console, card.id);
    const QString who = callerName(console);

    if (tool == QLatin1String("checklist_check") || tool == QLatin1String("checklist_remove")) {
        const auto at = item(arg(args, "item"), list);
        if (!at)
            return {false, QStringLiteral("No such item. Current list:\n") + describe(card, std::nullopt)};
        Checklist::Item& it = list.items[*at];
        const QString text = it.text;
        if (tool == QLatin1String("checklist_remove")) {
            if (it.byAgent != true)
                return {false, guillemets(text)
                                   + QStringLiteral(" was added by the user \u2014 only they can remove it. You can check it off instead.")};
            list.items.erase(list.items.begin() + *at);
            ChecklistCard::set(list, card.id);
            note(console, who + QStringLiteral(" removed \u00AB") + plain(text, 80) + QStringLiteral("\u00BB"));
            return {true, QStringLiteral("Removed ") + guillemets(text) + QLatin1Char('.')};
        }
        const nlohmann::json* doneArg = arg(args, "done");
        const bool done = doneArg && doneArg->is_boolean() ? doneArg->get<bool>() : true;
        const bool changed = it.done != done;
        it.done = done;
        ChecklistCard::set(list, card.id);
        if (changed)
            note(console, who + (done ? QStringLiteral(" checked \u00AB") : QStringLiteral(" unchecked \u00AB"))
                              + plain(text, 80) + QStringLiteral("\u00BB"));
        return {true, (done ? QStringLiteral("Checked ") : QStringLiteral("Unchecked ")) + guillemets(text)
                          + QStringLiteral(" \u2014 ") + QString::number(doneCount(list)) + QLatin1Char('/')
                          + QString::number(list.items.size()) + QStringLiteral(" done.")};
    }

    if (tool == QLatin1String("checklist_add")) {
        std::vector<QString> raw;
        if (const nlohmann::json* items = arg(args, "items")) {
            if (items->is_string()) {
                raw.push_back(QString::fromStdString(items->get<std::string>()));
            } else if (items->is_array()
                       && std::all_of(items->begin(), items->end(), [](const auto& v) { return v.is_string(); })) {
                for (const auto& v : *items)
                    raw.push_back(QString::fromStdString(v.get<std::string>()));
            }
        }
        QSet<QString> known;
        for (const auto& existing : list.items)
            known.insert(ChecklistCard::normalized(existing.text));
        std::vector<QString> fresh;
        for (const QString& r : raw) {
            const QString t = r.trimmed();
            if (!t.isEmpty() && !known.contains(ChecklistCard::normalized(t)))
                fresh.push_back(t);
        }
        if (fresh.empty())
            return {true, QStringLiteral("Nothing new to add \u2014 these items are already in ") + guillemets(card.title)
                              + QLatin1Char('.')};
        for (const QString& t : fresh) {
            Checklist::Item added;
            added.text = t;
            added.done = false;
            added.byAgent = true;
            list.items.push_back(std::move(added));
        }
        ChecklistCard::set(list, card.id);
        const QString n = QString::number(fresh.size());
        if (fresh.size() == 1)
            note(console, who + QStringLiteral(" added \u00AB") + plain(fresh.front(), 80) + QStringLiteral("\u00BB"));
        else
            note(console, who + QStringLiteral(" added ") + n + QStringLiteral(" items (") + card.title + QLatin1Char(')'));
        return {true, QStringLiteral("Added ") + n + QStringLiteral(" item(s) to ") + guillemets(card.title) + QLatin1Char('.')};
    }

    return {false, QStringLiteral("Unknown tool ") + tool + QLatin1Char('.')};
}

QString describe(const Tile& card, std::optional<int> number)
{
    const Checklist list = ChecklistCard::current(card);
    QString out = QStringLiteral("Checklist ");
    if (number)
        out += QLatin1Char('#') + QString::number(*number) + QLatin1Char(' ');
    out += guillemets(card.title) + QStringLiteral(" (") + QString::number(doneCount(list)) + QLatin1Char('/')
           + QString::number(list.items.size()) + QStringLiteral(" done):\n");
    if (list.items.empty())
        return out + QStringLiteral("(empty)");
    QStringList lines;
    for (std::size_t i = 0; i < list.items.size(); ++i)
        lines << QString::number(i + 1) + QStringLiteral(". [") + (list.items[i].done ? QLatin1Char('x') : QLatin1Char(' '))
                     + QStringLiteral("] ") + list.items[i].text;
    return out + lines.join(QLatin1Char('\n'));
}

std::optional<int> item(const nlohmann::json* raw, const Checklist& checklist)
{
    if (!raw)
        return std::nullopt;
    const std::size_t count = checklist.items.size();
    if (raw->is_number()) {
        if (const auto n = wholeNumber(*raw))
            return std::fabs(*n) < 9e18 ? positionOf(static_cast<long long>(*n), count) : std::nullopt;
        return std::nullopt;
    }
    if (!raw->is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(raw->get<std::string>());
    const QString trimmed = trimIf(text, [](QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('\t'); });
    if (const auto n = decimalInteger(trimmed))
        return positionOf(*n, count);
    const QString key = ChecklistCard::normalized(text);
    if (key.isEmpty())
        return std::nullopt;
    std::vector<int> containing;
    for (std::size_t i = 0; i < count; ++i) {
        const QString t = ChecklistCard::normalized(checklist.items[i].text);
        if (t == key)
            return static_cast<int>(i);
        if (t.contains(key) || key.contains(t))
            containing.push_back(static_cast<int>(i));
    }
    if (containing.size() == 1)
        return containing.front();
    return std::nullopt;
}

// --- Shared operations -------------------------------------------------------------------

const Family& Family::checklist()
{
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

Choice choose(const Family& family, const QUuid& console, const nlohmann::json& args, bool read)
{
    Choice c;
    c.linked = cards(family.kind, console);
    if (c.linked.empty()) {
        c.refusal = ToolAnswer{false, family.nothingLinked};
        return c;
    }
    std::vector<std::pair<QUuid, QString>> choices;
    for (const Tile& t : c.linked)
        choices.emplace_back(t.id, t.title);
    c.picked = pick(arg(args, family.selector), choices);
    if (read && c.picked.empty())
        c.refusal = ToolAnswer{false, family.noSuchPrefix + linkedList(c.linked) + QLatin1Char('.')};
    else if (!read && c.picked.size() != 1)
        c.refusal = ToolAnswer{false, family.severalPrefix + linkedList(c.linked) + family.severalSuffix};
    return c;
}

QString linkedList(const std::vector<Tile>& linked)
{
    QStringList parts;
    for (std::size_t i = 0; i < linked.size(); ++i)
        parts << QLatin1Char('#') + QString::number(i + 1) + QLatin1Char(' ') + guillemets(linked[i].title);
    return parts.join(QStringLiteral(", "));
}

std::vector<Tile> cards(const QString& kind, const QUuid& console)
{
    QSet<QUuid> via{console};
    for (const auto& g : groups())
        if (std::find(g.members.begin(), g.members.end(), console) != g.members.end())
            via.insert(g.id);
    std::vector<Tile> kept;
    for (const Tile& t : tiles()) {
        if (t.kind != kind || !t.links)
            continue;
        if (std::any_of(t.links->begin(), t.links->end(), [&](const QUuid& l) { return via.contains(l); }))
            kept.push_back(t);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const Tile& a, const Tile& b) {
        if (a.frame.y() != b.frame.y())
            return a.frame.y() < b.frame.y();
        return a.frame.x() < b.frame.x();
    });
    return kept;
}

std::vector<int> pick(const nlohmann::json* selector, const std::vector<std::pair<QUuid, QString>>& choices)
{
    std::vector<int> all;
    if (!selector) {
        for (std::size_t i = 0; i < choices.size(); ++i)
            all.push_back(static_cast<int>(i));
        return all;
    }
    QString text;
    if (selector->is_string())
        text = QString::fromStdString(selector->get<std::string>());
    else if (const auto n = selector->is_number() ? wholeNumber(*selector) : std::nullopt)
        text = decimalText(*n);
    text = trimIf(text, [](QChar c) { return c == QLatin1Char('#') || isSpaceOrTab(c); });

    if (const auto n = decimalInteger(text)) {
        if (const auto at = positionOf(*n, choices.size()))
            return {*at};
        return {};
    }
    const QString title = ChecklistCard::normalized(text);
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (ChecklistCard::normalized(choices[i].second) == title)
            all.push_back(static_cast<int>(i));
    if (!all.empty())
        return all;
    const QString prefix = text.toLower();
    if (prefix.size() < 4)
        return {};
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].first.toString(QUuid::WithoutBraces).toLower().startsWith(prefix))
            all.push_back(static_cast<int>(i));
    return all;
}

std::vector<Tile> agents(const QUuid& card)
{
    std::vector<Tile> out;
    const Tile* c = tileById(card);
    if (!c || !c->links)
        return out;
    std::vector<QUuid> ids;
    for (const QUuid& link : *c->links) {
        const auto g = std::find_if(groups().begin(), groups().end(), [&](const auto& gr) { return gr.id == link; });
        if (g != groups().end())
            ids.insert(ids.end(), g->members.begin(), g->members.end());
        else
            ids.push_back(link);
    }
    for (const QUuid& id : ids)
        if (const Tile* t = tileById(id); t && isAgentKind(t->kind))
            out.push_back(*t);
    return out;
}

QString plain(const QString& text, int limit)
{
    QString s;
    s.reserve(text.size());
    for (QChar c : text) {
        const auto cat = c.category();
        const ushort u = c.unicode();
        const bool lineBreak = (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
        if (cat == QChar::Other_Control || cat == QChar::Other_Format || lineBreak)
            s += QLatin1Char(' ');
        else if (u == 0x00AB || u == 0x00BB)
            s += QLatin1Char('"');
        else
            s += c;
    }
    s = s.simplified();
    // Count user-perceived characters, so an emoji or an accented letter is never split.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, s);
    int count = 0;
    qsizetype cut = -1;
    while (finder.toNextBoundary() >= 0) {
        ++count;
        if (count == limit)
            cut = finder.position();
        if (count > limit)
            return s.left(cut) + QStringLiteral("\u2026");
    }
    return s;
}

void note(const QUuid& console, const QString& text) { Orders::shared().note(text, console); }

QString callerName(const QUuid& console)
{
    if (const Tile* t = tileById(console))
        return t->title;
    return QStringLiteral("Agent");
}

void flow(const QUuid& from, const std::optional<QUuid>& to)
{
    QVariantMap info;
    info.insert(QStringLiteral("from"), from);
    info.insert(QStringLiteral("to"), to ? QVariant(*to) : QVariant());
    EventBus::shared().post(QStringLiteral("VeskWirePulse"), info);
}

QString DayStyle::string(const Date& date) const
{
    return date.toDateTime().toTimeZone(zone).date().toString(QStringLiteral("yyyy-MM-dd"));
}

std::optional<Date> DayStyle::date(const QString& text) const
{
    static const QRegularExpression form(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDate day = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!day.isValid())
        return std::nullopt;
    return Date::fromDateTime(day.startOfDay(zone));
}

const DayStyle& dayStyle()
{
    static const DayStyle style{QTimeZone::systemTimeZone()};
    return style;
}

} // namespace vesk::AgentTools
