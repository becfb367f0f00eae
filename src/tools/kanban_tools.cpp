// The kanban family: kanban_read, kanban_claim, kanban_add, kanban_move and kanban_update.
#include "board/board_document.h"
#include "records/kanban.h"
#include "tools/agent_tools.h"

#include "board/board_limits.h"
#include "tools/tool_support.h"

#include "common/std/tool_names.h"
#include "planning/card_access.h"
#include "planning/kanban_ops.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <set>

namespace vesk::AgentTools {

namespace {

// The first eight hex digits of the UUID, the part before its first hyphen. Listings and the claim
// answer show it as `[id:...]`, and agents are asked to pass it back as `card`.
QString shortCardId(const QUuid& id) { return id.toString(QUuid::WithoutBraces).toLower().left(8); }

QString priorityLabel(std::int64_t p)
{
    static const QString labels[] = {QString(), QStringLiteral(" (low)"), QStringLiteral(" (medium)"), QStringLiteral(" (high)")};
    // The clamp keeps the index inside the four labels: a stored 7 reads as high, a stored -1 as
    // no label.
    return labels[std::clamp<std::int64_t>(p, 0, 3)];
}

// An argument that is absent and one that is not a string look the same to callers: both give
// nothing, so a number passed as a title counts as no title.
std::optional<QString> text(const nlohmann::json* v)
{
    if (v && v->is_string())
        return QString::fromStdString(v->get<std::string>());
    return std::nullopt;
}

// A priority as agents give it: a whole number (clamped to 0..3) or a word.
std::optional<std::int64_t> priority(const nlohmann::json* v)
{
    if (!v)
        return std::nullopt;
    if (v->is_number()) {
        // Clamped while still a double, because casting a value such as 1e30 to an integer first
        // would be undefined. Here it becomes 3.
        if (const auto n = wholeNumber(*v))
            return static_cast<std::int64_t>(std::clamp(*n, 0.0, 3.0));
        return std::nullopt;
    }
    if (const auto t = text(v)) {
        static const QHash<QString, std::int64_t> words{
            {QStringLiteral("none"), 0}, {QStringLiteral("low"), 1}, {QStringLiteral("medium"), 2}, {QStringLiteral("high"), 3}};
        // Case is ignored but spaces are not: "High" gives 3, " high" gives nothing.
        const QString key = t->toLower();
        if (words.contains(key))
            return words.value(key);
    }
    return std::nullopt;
}

QString columnNames(const Kanban& board)
{
    QStringList names;
    for (const auto& c : board.columns)
        names << c.name;
    return names.join(QStringLiteral(", "));
}

// The ids of the groups that have this console as a member, empty when the board has no groups. A
// card assigned to one of them counts as the console's own when `kanban` decides who may change
// it.
std::set<QUuid> groupsOfConsole(const Board& board, const QUuid& console)
{
    std::set<QUuid> out;
    if (board.groups)
        for (const auto& g : *board.groups)
            if (std::find(g.members.begin(), g.members.end(), console) != g.members.end())
                out.insert(g.id);
    return out;
}

QString consoleName(const Board& board, const QUuid& console)
{
    if (const Tile* t = board.tile(console))
        return t->title;
    return QStringLiteral("agent");
}

const ToolAnswer kKanbanLost{false, QStringLiteral("The kanban board is no longer on the board \u2014 nothing was changed.")};

// A card's title or notes past the board's limits: the refusal (nothing changes).
std::optional<ToolAnswer> overLimit(const QString& title, const QString& notes)
{
    const QString keep = QStringLiteral(" Nothing was changed. Keep cards short; put long text in a file and name the "
                                        "file in the notes.");
    // Sizes are in UTF-16 units, and a text exactly at the limit passes. Callers with only one of
    // the two texts pass the other empty, which can't exceed a limit.
    if (title.size() > BoardLimits::kTitleChars)
        return ToolAnswer{false, BoardLimits::tooLong(QStringLiteral("The title"), title.size(), BoardLimits::kTitleChars) + keep};
    if (notes.size() > BoardLimits::kItemChars)
        return ToolAnswer{false, BoardLimits::tooLong(QStringLiteral("The notes"), notes.size(), BoardLimits::kItemChars,
                                                     BoardLimits::Number::plural) + keep};
    return std::nullopt;
}

} // namespace

QString describe(const Tile& card, std::optional<int> number, const Board& board)
{
    const Kanban kanban = KanbanCard::current(card);
    QString out = QStringLiteral("Kanban ");
    if (number)
        out += QLatin1Char('#') + QString::number(*number) + QLatin1Char(' ');
    out += guillemets(card.title) + QStringLiteral(":\n");
    QStringList blocks;
    for (const auto& column : kanban.columns) {
        QStringList lines{QStringLiteral("## ") + column.name};
        if (column.cards.empty())
            lines << QStringLiteral("(empty)");
        for (const auto& k : column.cards) {
            QString line = QStringLiteral("- [id:") + shortCardId(k.id) + QStringLiteral("] ") + k.title + priorityLabel(k.priority);
            if (k.due)
                line += QStringLiteral(" due ") + dayStyle().string(*k.due);
            // An assignee for whom no name is found is left out of the line, so a card listed
            // without one may still be assigned.
            if (const auto name = KanbanCard::name(k.assignee, board))
                line += QStringLiteral(" \u2014 assigned to ") + *name;
            // Notes are cut short here to keep the listing small; `kanban_claim` gives the taken
            // card's notes in full.
            if (!k.notes.isEmpty())
                line += QStringLiteral("\n  notes: ") + plain(k.notes, 300);
            lines << line;
        }
        blocks << lines.join(QLatin1Char('\n'));
    }
    return out + blocks.join(QLatin1Char('\n'));
}

ToolAnswer kanbanRead(const Board& board, const QUuid& console, const nlohmann::json& args)
{
    return readCards(board, Family::kanban(), console, args,
                     [&board](const Tile& card, std::optional<int> number) { return describe(card, number, board); });
}

// Reading is answered first and needs no single target. The other tools settle the tile, work out
// their refusals, texts and positions from `board`, and only then call `write`, the one place that
// edits the document. A refusal therefore leaves the board as it was.
ToolAnswer kanban(BoardDocument& document, const QUuid& console, const QString& tool, const nlohmann::json& args, const Readers& readers)
{
    if (isTool(tool, ToolNames::kanbanRead))
        return kanbanRead(document.board(), console, args);
    const Target chosen = target(document.board(), Family::kanban(), console, args);
    if (chosen.refusal)
        return *chosen.refusal;
    const QUuid& cardId = chosen.id;
    const QString& cardTitle = chosen.title;
    const Tile* tile = document.tile(cardId);
    if (!tile)
        return kKanbanLost;
    // The board as it stands, read in place; a tile without one gets the default board.
    std::optional<Kanban> made;
    if (!tile->kanban)
        made = KanbanCard::current(*tile);
    // Refers either into the tile's payload or into `made`, which `write` moves into the tile.
    // After that move `board` no longer holds the columns, so answers and notes must be composed
    // before the edit.
    const Kanban& board = made ? *made : *tile->kanban;
    const std::set<QUuid> groups = groupsOfConsole(document.board(), console);
    const QString who = consoleName(document.board(), console);
    // Makes `change` to the tile's board, in place (copied first only while something else still
    // shares it): everything read from `board` is read before, which `change` may alter. A tile
    // that vanished meanwhile is a failure, not a success.
    const auto write = [&](const std::function<void(Kanban&)>& change, const QString& answer,
                           const std::optional<QString>& threadNote) -> ToolAnswer {
        const bool again = writtenInThisBatch(document, cardId);
        const bool written = document.editTile(cardId, BoardDocument::Part::payload, [&](Tile& t) {
            // A board an earlier call of the same batch wrote is no one else's yet: it is changed
            // where it is (copied first, as any shared payload, should something share it).
            if (again && t.kanban) {
                change(*t.kanban);
                return;
            }
            // The board before stays alive until `change` is done (`board` may be it). Writing
            // to the board takes a copy of it while the readers' snapshot still shares it, which
            // costs only the chunks of cards `change` touches.
            const Payload<Kanban> before = t.kanban;
            // Storing the same default board that `board` showed keeps the column positions worked
            // out on it valid for `change`.
            if (!t.kanban)
                t.kanban = made ? std::move(*made) : Kanban();
            change(*t.kanban);
        });
        if (!written)
            return kKanbanLost;
        // The note and the flow follow only a successful edit. Adding and updating pass no note,
        // so they leave none in the thread.
        if (threadNote)
            note(readers, console, *threadNote);
        flow(console, cardId);
        return {true, answer};
    };

    if (isTool(tool, ToolNames::kanbanClaim)) {
        // The claim is tried on a copy, so finding no free card leaves the tile unedited. On
        // success the copy replaces the whole board.
        Kanban claimed = board;
        const auto taken = KanbanOps::claim(claimed, console, groups);
        // Having nothing to take is a normal answer, reported as success and not as a refusal.
        if (!taken)
            return {true, QStringLiteral("Nothing to take: the To do column has no free cards.")};
        QString answer = QStringLiteral("You took \u00AB") + taken->title + QStringLiteral("\u00BB [id:") + shortCardId(taken->id)
                         + QStringLiteral("] \u2014 it's now In progress and assigned to ") + who + QLatin1Char('.');
        if (!taken->notes.isEmpty())
            answer += QStringLiteral("\nNotes: ") + taken->notes;
        answer += QStringLiteral("\nWhen finished, move it to Done with kanban_move and add a short summary with kanban_update.");
        // `claimed` is captured by reference and moved from, so this change can run only once, and
        // before this function returns.
        return write([&](Kanban& k) { k = std::move(claimed); }, answer,
                     who + QStringLiteral(" took \u00AB") + plain(taken->title, 80) + QStringLiteral("\u00BB (") + cardTitle
                         + QLatin1Char(')'));
    }

    if (isTool(tool, ToolNames::kanbanAdd)) {
        std::vector<QString> raw;
        // `titles` wins over `title`, but only as an array made up of strings: `["a", 3]` is
        // passed over as a whole and `title` is tried. An empty array is accepted here and ends in
        // the refusal below.
        if (const nlohmann::json* titles = arg(args, "titles"); titles && titles->is_array()
            && std::all_of(titles->begin(), titles->end(), [](const auto& v) { return v.is_string(); })) {
            for (const auto& v : *titles)
                raw.push_back(QString::fromStdString(v.get<std::string>()));
        } else if (const auto one = text(arg(args, "title"))) {
            raw.push_back(*one);
        }
        std::vector<QString> titles;
        // Blank titles are dropped before the count is checked, so they don't use up the number of
        // cards allowed per call.
        for (const QString& r : raw)
            if (const QString t = r.trimmed(); !t.isEmpty())
                titles.push_back(t);
        if (titles.empty())
            return {false, QStringLiteral("Pass `title` (or `titles`).")};
        if (titles.size() > BoardLimits::kAddsPerCall)
            return {false, BoardLimits::tooMany(QStringLiteral("cards"), titles.size(), BoardLimits::kAddsPerCall)
                               + QStringLiteral(" Nothing was added. Add them in several calls.")};
        // Each title is checked before anything is written: one that is too long refuses the whole
        // call, so no part of the list is added.
        for (const QString& t : titles)
            if (const auto refusal = overLimit(t, {}))
                return *refusal;
        std::optional<int> column;
        // A column that was named but not found is refused, not replaced by a default. With none
        // named, the backlog column is used, or the first column when no column has that role;
        // only a board without columns leaves this empty.
        if (const auto named = text(arg(args, "column")))
            column = KanbanOps::column(board, *named);
        else if (!board.columns.empty())
            column = KanbanOps::column(board, Kanban::Role::backlog).value_or(0);
        if (!column)
            return {false, QStringLiteral("No such column. Columns: ") + columnNames(board) + QLatin1Char('.')};
        // `column` is set by now, so on a board without a done column the comparison is false.
        // Cards added straight to the done column start out marked done.
        const bool done = KanbanOps::column(board, Kanban::Role::done) == column;
        const QString notes = text(arg(args, "notes")).value_or(QString());
        if (const auto refusal = overLimit({}, notes))
            return *refusal;
        std::optional<Date> due;
        QString remark;
        if (const auto d = text(arg(args, "due"))) {
            // A date that can't be read does not stop the call: the cards are added without one,
            // and the remark tells the agent so.
            due = dayStyle().date(*d);
            if (!due)
                remark = QStringLiteral(" The due date \u00AB") + *d
                         + QStringLiteral("\u00BB is not a year-month-day date (e.g. 2025-03-07); no due date was set.");
        }
        // A priority that is missing or not understood becomes 0, without a remark.
        const std::int64_t level = priority(arg(args, "priority")).value_or(0);
        const QString answer = QStringLiteral("Added ") + QString::number(titles.size()) + QStringLiteral(" card(s) to \u00AB")
                               + board.columns[*column].name + QStringLiteral("\u00BB.") + remark;
        return write(
            [&](Kanban& b) {
                // The cards go to the end of the column in the order given, and all share the same
                // notes, due date and priority.
                for (const QString& t : titles) {
                    Kanban::Card k;
                    k.title = t;
                    k.notes = notes;
                    k.due = due;
                    k.priority = level;
                    k.done = done;
                    if (!notes.isEmpty())
                        k.agentNotes = true;
                    b.columns[*column].cards.push_back(std::move(k));
                }
            },
            answer, std::nullopt);
    }

    // Moving and updating share the card lookup and the ownership check that follow, so an unknown
    // tool is turned away before them.
    const bool move = isTool(tool, ToolNames::kanbanMove);
    if (!move && !isTool(tool, ToolNames::kanbanUpdate))
        return {false, QStringLiteral("Unknown tool ") + tool + QLatin1Char('.')};

    // The place is a pair of column index and card index: (1, 2) is the third card of the second
    // column. A missing `card` is looked up as an empty text.
    const auto at = KanbanOps::findPlace(board, text(arg(args, "card")).value_or(QString()));
    if (!at)
        return {false, QStringLiteral("No single card matches \u2014 pass its id from kanban_read.")};
    const Kanban::Card& found = board.columns[at->first].cards[at->second];
    // A card may be changed when it is unassigned, or assigned to this console or to one of its
    // groups. Both move and update depend on this check.
    if (found.assignee && *found.assignee != console && !groups.contains(*found.assignee))
        return {false, guillemets(found.title) + QStringLiteral(" is assigned to ")
                           + KanbanCard::name(found.assignee, document.board()).value_or(QStringLiteral("someone else"))
                           + QStringLiteral(" \u2014 leave it to them.")};

    if (move) {
        const auto to = text(arg(args, "to"));
        // A missing `to` and a name that fits no column end in the same refusal, which lists the
        // names to choose from.
        const auto target = to ? KanbanOps::column(board, *to) : std::nullopt;
        if (!target)
            return {false, QStringLiteral("Pass `to`: a column name (") + columnNames(board)
                               + QStringLiteral(") or todo / in progress / done.")};
        const int source = at->first;
        const std::pair<int, int> from = *at;
        // The title and the id are copied because `found` lies inside the board that the edit
        // changes; the lambda finds the card again by its id.
        const QString title = found.title;
        const QString shortTitle = plain(title, 80);
        const QUuid movedId = found.id;
        const bool toDone = KanbanOps::column(board, Kanban::Role::done) == target;
        const bool toProgress = KanbanOps::column(board, Kanban::Role::progress) == target;
        const QString targetName = board.columns[*target].name;
        std::optional<QString> threadNote;
        // A move within the same column is still written and answered, but leaves no note in the
        // thread.
        if (*target != source) {
            QString phrase;
            if (toDone)
                phrase = who + QStringLiteral(" finished \u00AB") + shortTitle + QStringLiteral("\u00BB");
            else if (toProgress)
                phrase = who + QStringLiteral(" took \u00AB") + shortTitle + QStringLiteral("\u00BB");
            else
                phrase = who + QStringLiteral(" moved \u00AB") + shortTitle + QStringLiteral("\u00BB to \u00AB") + targetName
                         + QStringLiteral("\u00BB");
            threadNote = phrase + QStringLiteral(" (") + cardTitle + QLatin1Char(')');
        }
        return write(
            [&](Kanban& b) {
                // The card's old place may not hold after the move, so the returned one is used to
                // reach it. Without a returned place, no assignee is set.
                const auto now = KanbanOps::place(b, movedId, *target, from);
                if (toProgress && now) {
                    Kanban::Card& moved = b.columns[now->first].cards[now->second];
                    // Moving a free card into progress takes it for this console. An assignee
                    // already there stays, so a card given to a group remains the group's.
                    if (!moved.assignee)
                        moved.assignee = console;
                }
            },
            QStringLiteral("Moved \u00AB") + title + QStringLiteral("\u00BB to \u00AB") + targetName + QStringLiteral("\u00BB."),
            threadNote);
    }

    // The changes gather in a copy, so a refusal over the limits further down leaves the card
    // untouched.
    Kanban::Card copy = found;
    QStringList remarks;
    // A blank title is ignored, since a card can't be renamed to nothing.
    if (const auto t = text(arg(args, "title")); t && !t->trimmed().isEmpty())
        copy.title = t->trimmed();
    // Unlike the title, notes are taken as given: an empty text clears them.
    if (const auto n = text(arg(args, "notes"))) {
        copy.notes = *n;
        copy.agentNotes = true;
    }
    // Comes after `notes`, so a call with both appends to the new text: notes "a" and append_notes
    // "b" give "a", a blank line, then "b". Blank additions are ignored.
    if (const auto more = text(arg(args, "append_notes")); more && !more->trimmed().isEmpty()) {
        copy.notes = copy.notes.isEmpty() ? more->trimmed() : copy.notes + QStringLiteral("\n\n") + more->trimmed();
        copy.agentNotes = true;
    }
    // The limits apply to the finished copy, so appended text counts together with the notes
    // already there.
    if (const auto refusal = overLimit(copy.title, copy.notes))
        return *refusal;
    // A priority that is not understood keeps the card's present one, whereas adding a card falls
    // back to 0.
    if (const auto p = priority(arg(args, "priority")))
        copy.priority = *p;
    if (const auto d = text(arg(args, "due"))) {
        // The word "none", in any case, removes the due date. It has to be tested before the text
        // is read as a date.
        if (d->toLower() == QStringLiteral("none")) {
            copy.due.reset();
        } else if (const auto date = dayStyle().date(*d)) {
            copy.due = *date;
        } else {
            // A date that does not parse leaves the one there was, and says so.
            remarks << QStringLiteral("The due date \u00AB") + *d + QStringLiteral("\u00BB is not a year-month-day date (e.g. 2025-03-07); the due date is unchanged.");
        }
    }
    QString answer = QStringLiteral("Updated \u00AB") + copy.title + QStringLiteral("\u00BB.");
    if (!remarks.isEmpty())
        answer += QLatin1Char(' ') + remarks.join(QLatin1Char(' '));
    const auto place = *at;
    // The copy goes back by position, which holds because an update never moves cards and nothing
    // has changed the board since the lookup.
    return write([&](Kanban& b) { b.columns[place.first].cards[place.second] = copy; }, answer, std::nullopt);
}

} // namespace vesk::AgentTools
