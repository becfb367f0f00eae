/*
 * Finds columns and cards by role, name, id or title, and moves cards while keeping their done
 * flag in step with the done column. Lookups return positions, which hold only until the board
 * changes; moves therefore take ids, or check a remembered position before using it. Both ways of
 * moving share one helper that takes the card out and inserts it again, so their callers check the
 * target first. Claiming builds on these: it picks a card from the to-do column, places it in
 * progress and assigns it.
 */
#include "planning/kanban_ops.h"

#include "common/text.h"
#include "records/kanban.h"

#include "planning/card_access.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

namespace vesk {

QString ChecklistCard::normalized(const QString& text)
{
    // Remembered per thread: an agent's edit compares its text with every item or card of a
    // list, so a long list would be normalized whole again for every call. Bounded: dropped
    // whole when it grows past a few long lists.
    thread_local std::unordered_map<QString, QString> known;
    if (const auto it = known.find(text); it != known.end())
        return it->second;
    // Decoration goes from both ends before the single full stop is looked for, so that a stop
    // inside quotes is found: «Fix  Login.» becomes "fix  login." without its quotes, then loses
    // the stop, then its double space, and ends as "fix login".
    static const QString decoration = QStringLiteral("`*_\"'\u00AB\u00BB\u201C\u201D ");
    QString s = trimIf(text.toLower().trimmed(), [](QChar c) { return decoration.contains(c); });
    if (s.endsWith(QLatin1Char('.')))
        s.chop(1);
    s = s.simplified();
    // Tested before the insert, so the map never holds more than 50000 texts.
    if (known.size() >= 50000)
        known.clear();
    known.emplace(text, s);
    return s;
}

namespace KanbanOps {

namespace {

// Whether the text form of `id` (lower-case hexadecimal digits in groups of 8-4-4-4-12 joined by
// hyphens, as QUuid::WithoutBraces writes it) starts with `prefix`, without writing it out.
bool idStartsWith(const QUuid& id, QStringView prefix)
{
    static constexpr char digits[] = "0123456789abcdef";
    // The bytes in the order the text shows them, highest first within each number, independent of
    // how the machine stores them.
    const unsigned char bytes[16] = {
        uchar(id.data1 >> 24), uchar(id.data1 >> 16), uchar(id.data1 >> 8), uchar(id.data1),
        uchar(id.data2 >> 8),  uchar(id.data2),       uchar(id.data3 >> 8), uchar(id.data3),
        id.data4[0], id.data4[1], id.data4[2], id.data4[3], id.data4[4], id.data4[5], id.data4[6], id.data4[7],
    };
    qsizetype at = 0;
    // Takes one character of the prefix and compares it; a mismatch ends the whole test. The
    // prefix must already be lower case, as the digits here are.
    const auto next = [&](char c) { return at < prefix.size() && prefix[at++] == QLatin1Char(c); };
    for (int i = 0; i < 16; ++i) {
        if (at == prefix.size())
            return true;
        // Hyphens stand before bytes 4, 6, 8 and 10, that is after 8, 12, 16 and 20 digits. The
        // prefix may end before or after a hyphen or in the middle of a byte, hence the repeated
        // end checks.
        if ((i == 4 || i == 6 || i == 8 || i == 10) && !next('-'))
            return false;
        if (at == prefix.size())
            return true;
        if (!next(digits[bytes[i] >> 4]))
            return false;
        if (at == prefix.size())
            return true;
        if (!next(digits[bytes[i] & 15]))
            return false;
    }
    // All 32 digits matched; anything left over in the prefix makes it longer than an id, so it
    // fails.
    return at == prefix.size();
}

// -1 stands for a column that is gone; move() tests for it before it takes the card out.
int columnIndexById(const Kanban& kanban, const QUuid& id)
{
    for (std::size_t i = 0; i < kanban.columns.size(); ++i)
        if (kanban.columns[i].id == id)
            return static_cast<int>(i);
    return -1;
}

} // namespace

// Words are searched for inside lower-cased names, so a new entry must be lower case to match at
// all. A short word also matches within longer names.
const std::vector<QString>& roleWords(Kanban::Role role)
{
    static const std::vector<QString> backlog{QStringLiteral("backlog"), QStringLiteral("беклог"), QStringLiteral("ідеї")};
    static const std::vector<QString> todo{QStringLiteral("to do"), QStringLiteral("todo"), QStringLiteral("зробити"),
                                           QStringLiteral("до виконання"), QStringLiteral("черга")};
    static const std::vector<QString> progress{QStringLiteral("progress"), QStringLiteral("doing"), QStringLiteral("в роботі"),
                                               QStringLiteral("у роботі"), QStringLiteral("в процесі")};
    static const std::vector<QString> done{QStringLiteral("done"), QStringLiteral("готово"), QStringLiteral("виконано"),
                                           QStringLiteral("зроблено")};
    switch (role) {
    case Kanban::Role::backlog: return backlog;
    case Kanban::Role::todo: return todo;
    case Kanban::Role::progress: return progress;
    case Kanban::Role::done: return done;
    }
    // Reached only by a value outside the enumeration.
    return done;
}

const std::array<Rgb, 6>& palette()
{
    static const std::array<Rgb, 6> colours{{
        {0.949, 0.663, 0.231},  // the theme's amber
        {0.298, 0.765, 0.541},  // the theme's green
        {0.49, 0.655, 0.851},
        {0.706, 0.608, 0.847},
        {0.878, 0.478, 0.541},
        {0.424, 0.765, 0.71},
    }};
    return colours;
}

// Runs parallel to palette(): the name at an index belongs to the colour at that index, so both
// lists must keep the same order.
const std::array<QString, 6>& colorNames()
{
    static const std::array<QString, 6> names{QStringLiteral("Amber"), QStringLiteral("Sage"), QStringLiteral("Sky"),
                                              QStringLiteral("Violet"), QStringLiteral("Rose"), QStringLiteral("Teal")};
    return names;
}

std::optional<int> column(const Kanban& kanban, Kanban::Role role)
{
    const auto& words = roleWords(role);
    // Names decide before positions, and the leftmost matching column wins whichever of the words
    // it contains.
    for (std::size_t i = 0; i < kanban.columns.size(); ++i) {
        const QString name = kanban.columns[i].name.toLower();
        for (const QString& w : words)
            if (name.contains(w))
                return static_cast<int>(i);
    }
    // No name matched, so the position decides: on a board named A, B, C, D the roles backlog, to
    // do, progress and done give 0, 1, 2 and 3. A board too short for a role has none, except that
    // done is the last column of any board with columns.
    const int n = static_cast<int>(kanban.columns.size());
    switch (role) {
    case Kanban::Role::backlog: return n >= 1 ? std::optional<int>(0) : std::nullopt;
    case Kanban::Role::todo: return n >= 2 ? std::optional<int>(1) : std::nullopt;
    case Kanban::Role::progress: return n >= 3 ? std::optional<int>(2) : std::nullopt;
    case Kanban::Role::done: return n >= 1 ? std::optional<int>(n - 1) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<int> column(const Kanban& kanban, const QString& named)
{
    // A column's own name is tried before the role words, so an exact name can't be taken over by
    // a word it happens to contain.
    const QString q = ChecklistCard::normalized(named);
    for (std::size_t i = 0; i < kanban.columns.size(); ++i)
        if (ChecklistCard::normalized(kanban.columns[i].name) == q)
            return static_cast<int>(i);
    for (Kanban::Role role : Kanban::allRoles)
        for (const QString& w : roleWords(role))
            if (q.contains(w))
                return column(kanban, role);
    return std::nullopt;
}

std::optional<std::pair<int, int>> findPlace(const Kanban& kanban, const QString& reference)
{
    // The one card matching by id (or its start of at least four characters), else by title.
    using Place = std::pair<int, int>;
    // The result has two levels: the outer one is empty when nothing matched, the inner one when
    // several cards did. The caller needs the difference, because only a complete miss may go on
    // to the next kind of search.
    const auto only = [&kanban](auto&& matches) -> std::optional<std::optional<Place>> {
        std::optional<Place> found;
        int count = 0;
        for (std::size_t c = 0; c < kanban.columns.size(); ++c) {
            int i = 0;
            for (const auto& card : kanban.columns[c].cards) {
                if (matches(card)) {
                    found = Place(int(c), i);
                    ++count;
                }
                ++i;
            }
        }
        if (count == 0)
            return std::nullopt;
        return count == 1 ? found : std::optional<Place>();
    };
    const QString q = trimHorizontalSpace(reference).toLower();
    // Shorter references are compared with titles only.
    if (q.size() >= 4) {
        // A whole id is compared as one; a shorter start digit by digit.
        const QUuid whole = q.size() == 36 ? QUuid::fromString(q) : QUuid();
        const auto byId = whole.isNull() ? only([&q](const Kanban::Card& c) { return idStartsWith(c.id, q); })
                                         : only([&whole](const Kanban::Card& c) { return c.id == whole; });
        // A match by id ends the search even when it is ambiguous: if two ids start with "abcd",
        // the result is nothing, although a card may be titled "abcd".
        if (byId)
            return *byId;
    }
    const QString title = ChecklistCard::normalized(reference);
    // No match and several matches both come out as nothing here, so a title shared by two cards
    // never picks one of them.
    return only([&title](const Kanban::Card& c) { return ChecklistCard::normalized(c.title) == title; }).value_or(std::nullopt);
}

std::optional<QUuid> find(const Kanban& kanban, const QString& reference)
{
    // Gives the id instead of the position, since it stays valid when cards move.
    if (const auto at = findPlace(kanban, reference))
        return kanban.columns[std::size_t(at->first)].cards[std::size_t(at->second)].id;
    return std::nullopt;
}

std::optional<std::pair<int, int>> locate(const Kanban& kanban, const QUuid& id)
{
    for (std::size_t c = 0; c < kanban.columns.size(); ++c) {
        int i = 0;
        for (const Kanban::Card& k : kanban.columns[c].cards) {
            if (k.id == id)
                return std::pair<int, int>(static_cast<int>(c), i);
            ++i;
        }
    }
    return std::nullopt;
}

std::optional<std::pair<int, int>> locate(const Kanban& kanban, const QUuid& id, const std::optional<std::pair<int, int>>& seen)
{
    // The remembered position is used only if it still lies within the board and holds the same
    // card; a stale one merely costs the full search.
    if (seen && seen->first >= 0 && std::size_t(seen->first) < kanban.columns.size()) {
        const auto& cards = kanban.columns[std::size_t(seen->first)].cards;
        if (seen->second >= 0 && std::size_t(seen->second) < cards.size() && cards[std::size_t(seen->second)].id == id)
            return seen;
    }
    return locate(kanban, id);
}

namespace {

// Moves the card at `from` to the column at `target`, before the card `before` when that is in
// the target column, else to its end; where it is now.
std::pair<int, int> moveFrom(Kanban& kanban, std::pair<int, int> from, int target, const std::optional<QUuid>& before)
{
    // Source and destination may be the same list, so the card is taken out before the insertion
    // point is searched; an iterator found earlier would be off. Moving A before C in A, B, C
    // leaves B, C, and A goes in at index 1.
    auto& source = kanban.columns[std::size_t(from.first)].cards;
    Kanban::Card moving = std::move(source[std::size_t(from.second)]);
    source.erase(source.begin() + from.second);
    auto& dest = kanban.columns[std::size_t(target)].cards;
    const auto& reading = std::as_const(dest);
    auto at = reading.end();
    // If `before` isn't in the target column, the search ends at the end of the list, which is
    // where the card then goes.
    if (before)
        at = std::find_if(reading.begin(), reading.end(), [&](const Kanban::Card& k) { return k.id == *before; });
    const auto inserted = dest.insert(at, std::move(moving));
    const auto d = column(kanban, Kanban::Role::done);
    // The flag changes only when the card enters or leaves the done column; between other columns,
    // or within one, it keeps its value.
    if (d && target != from.first && (from.first == *d || target == *d))
        inserted->done = target == *d;
    return {target, int(inserted.index())};
}

} // namespace

void move(Kanban& kanban, const QUuid& card, const QUuid& to, const std::optional<QUuid>& before)
{
    // Once taken out, the card could no longer be found as its own neighbour and would drop to the
    // end of the column.
    if (before && *before == card)
        return;
    const auto from = locate(kanban, card);
    if (!from)
        return;
    const int target = columnIndexById(kanban, to);
    if (target < 0)
        return;  // nothing taken out, so nothing to put back
    moveFrom(kanban, *from, target, before);
}

std::optional<std::pair<int, int>> place(Kanban& kanban, const QUuid& card, int index, const std::optional<std::pair<int, int>>& seen)
{
    if (index < 0 || index >= static_cast<int>(kanban.columns.size()))
        return std::nullopt;
    const auto from = locate(kanban, card, seen);
    if (!from)
        return std::nullopt;
    // A card already in the column keeps its place in the list; one from another column goes to
    // the end.
    const std::pair<int, int> now = from->first != index ? moveFrom(kanban, *from, index, std::nullopt) : *from;
    const auto d = column(kanban, Kanban::Role::done);
    // Set every time, unlike in move(), so placing a card where it already is also brings a
    // differing flag into line.
    kanban.columns[std::size_t(now.first)].cards[std::size_t(now.second)].done = d && *d == index;
    return now;
}

std::optional<Kanban::Card> claim(Kanban& kanban, const QUuid& by, const std::set<QUuid>& groups)
{
    // Both columns are needed before a card is chosen, so a board lacking either is left
    // unchanged.
    const auto t = column(kanban, Kanban::Role::todo);
    const auto p = column(kanban, Kanban::Role::progress);
    if (!t || !p)
        return std::nullopt;
    const Kanban::Card* chosen = nullptr;
    for (const auto& card : kanban.columns[*t].cards) {
        // A card may be taken if it has no assignee, is assigned to the claimer, or belongs to one
        // of the given groups; another agent's card is passed over.
        const bool eligible = !card.assignee || *card.assignee == by || groups.count(*card.assignee) > 0;
        // Strictly greater, so the card higher up wins a tie: priorities 1, 3, 3 give the second
        // card.
        if (eligible && (!chosen || card.priority > chosen->priority))
            chosen = &card;
    }
    if (!chosen)
        return std::nullopt;
    // Kept by value because placing moves the card out of the list that `chosen` points into.
    const QUuid id = chosen->id;
    const auto at = place(kanban, id, *p);
    if (!at)
        return std::nullopt;
    auto& card = kanban.columns[at->first].cards[at->second];
    // Replaces a group assignment too, so the card no longer counts as free for the group's other
    // members.
    card.assignee = by;
    return card;
}

} // namespace KanbanOps
} // namespace vesk
