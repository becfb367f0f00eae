// The checklist family: checklist_read, checklist_check, checklist_add and checklist_remove.
#include "planning/checklist.h"
#include "tools/agent_tools.h"
#include "tools/tool_support.h"

#include "board/board_limits.h"
#include "common/std/tool_names.h"
#include "common/text.h"
#include "planning/card_access.h"

#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace vesk::AgentTools {

namespace {

bool is(const QString& tool, std::string_view name)
{
    return tool == QLatin1String(name.data(), static_cast<qsizetype>(name.size()));
}

} // namespace

ToolAnswer checklist(BoardDocument& document, const QUuid& console, const QString& tool, const nlohmann::json& args, const Readers& readers)
{
    if (is(tool, ToolNames::checklistRead))
        return checklistRead(document.board(), console, args);
    const Choice choice = choose(document.board(), Family::checklist(), console, args, false);
    if (choice.refusal)
        return *choice.refusal;
    const std::vector<Tile>& linked = choice.linked;
    const std::vector<int>& picked = choice.picked;

    // A copy: the document's tiles may move while the answer is put together.
    const Tile card = linked[picked.front()];
    Checklist list = ChecklistCard::current(card);
    flow(console, card.id);
    const QString who = callerName(document.board(), console);

    if (is(tool, ToolNames::checklistCheck) || is(tool, ToolNames::checklistRemove)) {
        const auto at = item(arg(args, "item"), list);
        if (!at)
            return {false, QStringLiteral("No such item. Current list:\n") + describe(card, std::nullopt)};
        Checklist::Item& it = list.items[*at];
        const QString text = it.text;
        if (is(tool, ToolNames::checklistRemove)) {
            if (it.byAgent != true)
                return {false, guillemets(text)
                                   + QStringLiteral(" was added by the user \u2014 only they can remove it. You can check it off instead.")};
            list.items.erase(list.items.begin() + *at);
            ChecklistCard::set(document, list, card.id);
            note(readers, console, who + QStringLiteral(" removed \u00AB") + plain(text, 80) + QStringLiteral("\u00BB"));
            return {true, QStringLiteral("Removed ") + guillemets(text) + QLatin1Char('.')};
        }
        const nlohmann::json* doneArg = arg(args, "done");
        const bool done = doneArg && doneArg->is_boolean() ? doneArg->get<bool>() : true;
        const bool changed = it.done != done;
        it.done = done;
        ChecklistCard::set(document, list, card.id);
        if (changed)
            note(readers, console, who + (done ? QStringLiteral(" checked \u00AB") : QStringLiteral(" unchecked \u00AB"))
                              + plain(text, 80) + QStringLiteral("\u00BB"));
        return {true, (done ? QStringLiteral("Checked ") : QStringLiteral("Unchecked ")) + guillemets(text)
                          + QStringLiteral(" \u2014 ") + QString::number(doneCount(list)) + QLatin1Char('/')
                          + QString::number(list.items.size()) + QStringLiteral(" done.")};
    }

    if (is(tool, ToolNames::checklistAdd)) {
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
        for (std::size_t i = 0; i < raw.size(); ++i)
            if (const qsizetype n = raw[i].trimmed().size(); n > BoardLimits::kItemChars)
                return {false, BoardLimits::tooLong(QStringLiteral("Item ") + QString::number(i + 1), n, BoardLimits::kItemChars)
                                   + QStringLiteral(" Nothing was added. Keep items short; put long text in a file and "
                                                    "name the file in the item.")};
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
        ChecklistCard::set(document, list, card.id);
        const QString n = QString::number(fresh.size());
        if (fresh.size() == 1)
            note(readers, console, who + QStringLiteral(" added \u00AB") + plain(fresh.front(), 80) + QStringLiteral("\u00BB"));
        else
            note(readers, console, who + QStringLiteral(" added ") + n + QStringLiteral(" items (") + card.title + QLatin1Char(')'));
        return {true, QStringLiteral("Added ") + n + QStringLiteral(" item(s) to ") + guillemets(card.title) + QLatin1Char('.')};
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
