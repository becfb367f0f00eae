/*
 * Turns a typed line into a command, and name keys into the consoles they mean. `parse` splits the
 * line at spaces and tries the orchestrator phrases, then leading mentions, then the keywords; a
 * line that fits none gives nothing. Names in mentions and keyword commands are reduced to keys,
 * so "Claude 1" and "claude1" meet, while orchestrator phrases stay as typed. `resolve` later
 * matches such keys against the board.
 */
#include "orders/order_language.h"

#include "board/board.h"
#include "common/text.h"
#include "orchestration/orchestration.h"
#include "orchestration/teams.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace vesk::OrderLanguage {

using namespace OrderCommands;

namespace {

// Words compare as Unicode text: canonically equivalent spellings are the same word.
QString norm(const QString& word) { return word.normalized(QString::NormalizationForm_C); }
QString lower(const QString& word) { return norm(word.toLower()); }

// Only the typed word is normalised, so the listed words must be in composed form, and in lower
// case when used through isOneOfLower.
bool isOneOf(const QString& word, std::initializer_list<const char*> words)
{
    const QString w = norm(word);
    return std::any_of(words.begin(), words.end(), [&](const char* s) { return w == QString::fromUtf8(s); });
}
bool isOneOfLower(const QString& word, std::initializer_list<const char*> words)
{
    return isOneOf(lower(word), words);
}

bool isOrchestratorWord(const QString& word)
{
    return isOneOfLower(word, {"orchestrator", "оркестратор", "оркестратора", "оркестратору"});
}

QString joined(const QStringList& words, qsizetype from, qsizetype to, const QString& sep)
{
    return words.mid(from, to - from).join(sep);
}

// A word that opens an order: "@" and at least one more character, no "/" or ".".
bool isMention(const QString& word)
{
    return word.startsWith(u'@') && word.size() >= 2 && !word.contains(u'/') && !word.contains(u'.');
}

std::optional<int> spawnCount(const QString& word)
{
    static const QRegularExpression digits(QStringLiteral("^[+-]?[0-9]+$"));
    if (!digits.match(word).hasMatch())
        return std::nullopt;
    // A number too large for 64 bits clears `ok` and gives no count, instead of being clamped.
    bool ok = false;
    const qlonglong n = word.toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    // "0" and "-5" become 1, and "50" becomes 12.
    return int(std::clamp<qlonglong>(n, 1, 12));
}

} // namespace

std::optional<Command> parseOrchestration(const QStringList& words)
{
    if (words.isEmpty())
        return std::nullopt;
    if (isOneOfLower(words.first(), {"add", "додай", "додати"})) {
        // Only filler words may stand before the orchestrator word. In "add the orchestrator for
        // Backend team", `at` stops at 2, "for" is skipped and the group is "Backend team"; with
        // nothing after it, no group is set.
        qsizetype at = 1;
        while (at < words.size() && !isOrchestratorWord(words.at(at))) {
            if (!isOneOfLower(words.at(at), {"an", "a", "the", "ще"}))
                return std::nullopt;
            ++at;
        }
        if (at >= words.size())
            return std::nullopt;
        qsizetype from = at + 1;
        if (from < words.size() && isOneOfLower(words.at(from), {"for", "для"}))
            ++from;
        if (from >= words.size())
            return AddOrchestrator{};
        return AddOrchestrator{joined(words, from, words.size(), QStringLiteral(" "))};
    }
    if (isOneOfLower(words.first(), {"connect", "підключи", "підключити"})) {
        // The first "to" splits the line, and `sep` below 2 means that no target stands before it.
        // "connect Claude 1 to the orchestrator 2" gives the target "Claude 1" and, once "the" and
        // the orchestrator word are dropped, the orchestrator "2".
        qsizetype sep = 1;
        while (sep < words.size() && !isOneOfLower(words.at(sep), {"to", "до"}))
            ++sep;
        if (sep >= words.size() || sep < 2)
            return std::nullopt;
        QStringList rest;
        for (qsizetype i = sep + 1; i < words.size(); ++i)
            if (!isOneOfLower(words.at(i), {"the"}))
                rest.append(words.at(i));
        if (rest.isEmpty() || !isOrchestratorWord(rest.first()))
            return std::nullopt;
        rest.removeFirst();
        Connect c{joined(words, 1, sep, QStringLiteral(" ")), std::nullopt};
        if (!rest.isEmpty())
            c.orchestrator = rest.join(u' ');
        return c;
    }
    return std::nullopt;
}

std::optional<Command> parse(const QString& line)
{
    const QStringList words = line.split(u' ', Qt::SkipEmptyParts);
    if (words.isEmpty())
        return std::nullopt;
    if (auto c = parseOrchestration(words))
        return c;

    if (words.first().startsWith(u'@')) {
        QStringList targets;
        qsizetype at = 0;
        // Stops at the first word that isn't a mention, and the rest is text: "@Claude1
        // @src/main.cpp fix" has the one target "claude1" and the text "@src/main.cpp fix".
        for (; at < words.size() && isMention(words.at(at)); ++at)
            targets.append(nameKey(words.at(at).mid(1)));
        const QString text = joined(words, at, words.size(), QStringLiteral(" "));
        if (targets.isEmpty() || text.isEmpty())
            return std::nullopt;
        return Order{targets, text};
    }

    const QString keyword = lower(words.first());
    if (keyword == u"spawn") {
        if (words.size() == 2)
            return Spawn{1, nameKey(words.at(1))};
        if (words.size() == 3) {
            if (auto n = spawnCount(words.at(1)))
                return Spawn{*n, nameKey(words.at(2))};
        }
        return std::nullopt;
    }
    if (keyword == u"kill") {
        if (words.size() < 2)
            return std::nullopt;
        return Kill{nameKey(joined(words, 1, words.size(), QString()))};
    }
    if (keyword == u"handoff" || keyword == u"forward") {
        qsizetype sep = 1;
        // The separator is matched in lower case only, unlike the keyword.
        while (sep < words.size() && !isOneOf(words.at(sep), {"→", "->", "to"}))
            ++sep;
        const QStringList sources = words.mid(1, sep - 1);
        // Without a separator, `sep` equals the word count and std::min keeps the start at the end
        // of the list. The target is then empty, which means claude for a handoff and no command
        // for a forward.
        const QString target = nameKey(joined(words, std::min(sep + 1, words.size()), words.size(), QString()));
        if (sources.isEmpty())
            return std::nullopt;
        // A handoff joins its source words into one key, so "Claude 1" is one console. A forward
        // takes each word as a source, so its titles are typed without spaces.
        if (keyword == u"handoff")
            return OrderCommands::Handoff{nameKey(sources.join(QString())), target.isEmpty() ? QStringLiteral("claude") : target};
        if (target.isEmpty())
            return std::nullopt;
        QStringList keys;
        for (const QString& s : sources)
            keys.append(nameKey(s));
        return Forward{keys, target};
    }
    return std::nullopt;
}

QString mentionKey(const QString& name)
{
    QString key = nameKey(name);
    QString bare = key;
    bare.remove(u'/').remove(u'.');
    return bare.isEmpty() ? key : bare;
}

std::vector<Tile> resolve(const QStringList& names, const std::vector<Tile>& tiles,
                          const std::vector<Board::Group>& groups)
{
    // The names must already be keys, because only the board's side is folded here.
    const QSet<QString> asked(names.begin(), names.end());
    const auto named = [&asked](const QString& name) {
        return asked.contains(nameKey(name)) || asked.contains(mentionKey(name));
    };
    // Team and group members are gathered as ids first. The single pass over the tiles then gives
    // each console once, in board order, even when several names reach it, and drops members that
    // aren't agents.
    QSet<QUuid> members;
    for (const Tile& t : tiles)
        if (t.kind == u"orchestrator" && named(t.title))
            for (const Tile& m : Teams::commandedBy(t, tiles, groups))
                members.insert(m.id);
    for (const Board::Group& g : groups)
        if (named(g.name))
            for (const QUuid& m : g.members)
                members.insert(m);

    const bool all = asked.contains(QStringLiteral("all"));
    std::vector<Tile> out;
    for (const Tile& t : tiles) {
        if (!Teams::isAgentKind(t.kind))
            continue;
        if (all || members.contains(t.id) || named(t.title) || asked.contains(t.kind))
            out.push_back(t);
    }
    return out;
}

} // namespace vesk::OrderLanguage
