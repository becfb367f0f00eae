// The checklist family: checklist_read, checklist_check, checklist_add and checklist_remove.
#include "board/board_document.h"
#include "records/checklist.h"
#include "tools/agent_tools.h"
#include "tools/tool_support.h"

#include "board/board_limits.h"
#include "common/std/tool_names.h"
#include "common/text.h"
#include "planning/card_access.h"

#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vesk::AgentTools {

namespace {

const ToolAnswer kChecklistLost{false, QStringLiteral("The checklist is no longer on the board \u2014 nothing was changed.")};

// The normalized texts of a checklist's items, kept between calls for the list they were taken
// from: an agent adding to a long list compares its text with every item, and normalizing them
// all again would make each call cost as much as the list is long. The entry holds the list it
// describes, so any other change to the tile's list, which then copies it, is seen as a list
// that no longer shares the one held (and the texts are taken again). Main thread only.
struct Known {
    Payload<Checklist> of;
    QSet<QString> keys;
};

QHash<QUuid, Known>& knownLists()
{
    static QHash<QUuid, Known> lists;
    return lists;
}

void forgetKnown(const QUuid& card) { knownLists().remove(card); }

// The normalized texts of the items of `card`'s list as it is now.
QSet<QString>& knownItems(const Tile& card)
{
    auto& lists = knownLists();
    if (!lists.contains(card.id) && lists.size() >= 16)
        lists.clear();  // a few checklists at a time; those of boards closed go
    Known& known = lists[card.id];
    if (!known.of.has_value() || !known.of.sharesWith(card.checklist)) {
        known.keys.clear();
        if (card.checklist)
            for (const auto& existing : card.checklist->items)
                known.keys.insert(ChecklistCard::normalized(existing.text));
        known.of = card.checklist;
    }
    return known.keys;
}

// Edits the list of the tile `card` in place, as one change of its payload (the list made
// present when absent); false when the tile is gone. What is known of the list's texts follows
// the list the edit leaves (kept when they were known before it: the caller says what changed).
template <class Fn>
bool editList(BoardDocument& document, const QUuid& card, Fn&& fn)
{
    auto& lists = knownLists();
    const auto known = lists.find(card);
    const bool following = known != lists.end() && known->of.has_value();
    // Not held during the edit, which would then copy the list.
    if (following)
        known->of.reset();
    const bool again = writtenInThisBatch(document, card);
    const bool edited = document.editTile(card, BoardDocument::Part::payload, [&](Tile& t) {
        // A list an earlier call of the same batch wrote is no one else's yet: it is changed
        // where it is (copied first, as any shared payload, should something share it).
        if (again && t.checklist) {
            fn(*t.checklist);
            return;
        }
        // The list before stays alive until `fn` is done. Writing to the list takes a copy of it
        // while the readers' snapshot still shares it, which costs only the chunks of items
        // `fn` changes.
        const Payload<Checklist> before = t.checklist;
        if (!t.checklist)
            t.checklist = Checklist();
        fn(*t.checklist);
    });
    if (following) {
        const Tile* t = edited ? document.tile(card) : nullptr;
        if (t)
            known->of = t->checklist;
        else
            lists.erase(known);
    }
    return edited;
}

} // namespace

ToolAnswer checklist(BoardDocument& document, const QUuid& console, const QString& tool, const nlohmann::json& args, const Readers& readers)
{
    if (isTool(tool, ToolNames::checklistRead))
        return checklistRead(document.board(), console, args);
    const Target chosen = target(document.board(), Family::checklist(), console, args);
    if (chosen.refusal)
        return *chosen.refusal;
    const QUuid& cardId = chosen.id;
    const QString& cardTitle = chosen.title;
    const Tile* tile = document.tile(cardId);
    if (!tile)
        return kChecklistLost;
    static const Checklist empty;
    const Checklist& list = tile->checklist ? *tile->checklist : empty;
    flow(console, cardId);
    const QString who = callerName(document.board(), console);

    if (isTool(tool, ToolNames::checklistCheck) || isTool(tool, ToolNames::checklistRemove)) {
        const auto at = item(arg(args, "item"), list);
        if (!at)
            return {false, QStringLiteral("No such item. Current list:\n") + describe(*tile, std::nullopt)};
        const Checklist::Item& it = list.items[std::size_t(*at)];
        const QString text = it.text;
        if (isTool(tool, ToolNames::checklistRemove)) {
            if (it.byAgent != true)
                return {false, guillemets(text)
                                   + QStringLiteral(" was added by the user \u2014 only they can remove it. You can check it off instead.")};
            forgetKnown(cardId);
            if (!editList(document, cardId, [&](Checklist& l) { l.items.erase(l.items.begin() + *at); }))
                return kChecklistLost;
            note(readers, console, who + QStringLiteral(" removed \u00AB") + plain(text, 80) + QStringLiteral("\u00BB"));
            return {true, QStringLiteral("Removed ") + guillemets(text) + QLatin1Char('.')};
        }
        const nlohmann::json* doneArg = arg(args, "done");
        const bool done = doneArg && doneArg->is_boolean() ? doneArg->get<bool>() : true;
        const bool changed = it.done != done;
        int doneNow = 0;
        std::size_t count = 0;
        if (!editList(document, cardId, [&](Checklist& l) {
                l.items[std::size_t(*at)].done = done;
                doneNow = doneCount(l);
                count = l.items.size();
            }))
            return kChecklistLost;
        if (changed)
            note(readers, console, who + (done ? QStringLiteral(" checked \u00AB") : QStringLiteral(" unchecked \u00AB"))
                              + plain(text, 80) + QStringLiteral("\u00BB"));
        return {true, (done ? QStringLiteral("Checked ") : QStringLiteral("Unchecked ")) + guillemets(text)
                          + QStringLiteral(" \u2014 ") + QString::number(doneNow) + QLatin1Char('/')
                          + QString::number(count) + QStringLiteral(" done.")};
    }

    if (isTool(tool, ToolNames::checklistAdd)) {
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
        if (raw.size() > BoardLimits::kAddsPerCall)
            return {false, BoardLimits::tooMany(QStringLiteral("items"), raw.size(), BoardLimits::kAddsPerCall)
                               + QStringLiteral(" Nothing was added. Add them in several calls.")};
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (const qsizetype n = raw[i].trimmed().size(); n > BoardLimits::kItemChars)
                return {false, BoardLimits::tooLong(QStringLiteral("Item ") + QString::number(i + 1), n, BoardLimits::kItemChars)
                                   + QStringLiteral(" Nothing was added. Keep items short; put long text in a file and "
                                                    "name the file in the item.")};
        QSet<QString>& known = knownItems(*tile);
        std::vector<QString> fresh;
        for (const QString& r : raw) {
            const QString t = r.trimmed();
            if (!t.isEmpty() && !known.contains(ChecklistCard::normalized(t)))
                fresh.push_back(t);
        }
        if (fresh.empty())
            return {true, QStringLiteral("Nothing new to add \u2014 these items are already in ") + guillemets(cardTitle)
                              + QLatin1Char('.')};
        const bool added = editList(document, cardId, [&](Checklist& l) {
            for (const QString& t : fresh) {
                Checklist::Item item;
                item.text = t;
                item.done = false;
                item.byAgent = true;
                l.items.push_back(std::move(item));
            }
        });
        if (!added)
            return kChecklistLost;
        for (const QString& t : fresh)
            known.insert(ChecklistCard::normalized(t));
        const QString n = QString::number(fresh.size());
        if (fresh.size() == 1)
            note(readers, console, who + QStringLiteral(" added \u00AB") + plain(fresh.front(), 80) + QStringLiteral("\u00BB"));
        else
            note(readers, console, who + QStringLiteral(" added ") + n + QStringLiteral(" items (") + cardTitle + QLatin1Char(')'));
        return {true, QStringLiteral("Added ") + n + QStringLiteral(" item(s) to ") + guillemets(cardTitle) + QLatin1Char('.')};
    }

    return {false, QStringLiteral("Unknown tool ") + tool + QLatin1Char('.')};
}

ToolAnswer checklistRead(const Board& board, const QUuid& console, const nlohmann::json& args)
{
    return readCards(board, Family::checklist(), console, args,
                     [](const Tile& card, std::optional<int> number) { return describe(card, number); });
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

} // namespace vesk::AgentTools
