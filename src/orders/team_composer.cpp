/*
 * Turns a composer request into consoles on the board. The slot index ties the steps together: it
 * picks the corner and the account, keys the title under which a copy is made, and finds that copy
 * again when the console lands. start() chooses between landing at once and waiting for the
 * worker, and both ways end in land(), which makes the single edit.
 */
#include "orders/team_composer.h"

#include "board/agent.h"
#include "board/board_document.h"
#include "board/board_ops.h"
#include "git/worktrees.h"
#include "orchestration/presets.h"
#include "orders/order_thread.h"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <map>

namespace vesk::TeamComposer {

namespace {

const Agent& claude()
{
    static const Agent agent{QStringLiteral("claude"), QStringLiteral("Claude"), QStringLiteral("claude")};
    return agent;
}

// The roles the composer offers a brief for; the sentences are the preset library's.
bool composerRole(const QString& key)
{
    static const QStringList keys{QStringLiteral("Frontend"), QStringLiteral("Backend"),   QStringLiteral("Designers"),
                                  QStringLiteral("Reviewers"), QStringLiteral("Testers"), QStringLiteral("Security"),
                                  QStringLiteral("Writers")};
    return keys.contains(key);
}

// Excludes line feed, carriage return, vertical tab, form feed, next line and the two Unicode
// separators, which isSpace() would otherwise accept as blanks.
bool horizontalBlank(QChar c) { return c.isSpace() && c != u'\n' && c != u'\r' && c != QChar(0x2028) && c != QChar(0x2029) && c != u'\v' && c != u'\f' && c != QChar(0x85); }

// One edit: the consoles at their corners, their copies, their group.
Outcome land(BoardDocument& document, const Request& request, const QPointF& origin,
             const std::map<int, Worktrees::Copy>& copies, const QString& base)
{
    Outcome out;
    const std::optional<QString> prompt = brief(request.role);
    document.edit([&](BoardDocument::Edit& e) {
        for (int i = 0; i < int(request.slots.size()); ++i) {
            const auto id = e.add(claude(), std::nullopt, corner(origin, i), prompt, request.slots[size_t(i)]);
            // A console that could not be added leaves its corner empty: later ones keep the place
            // and account of their own slot index.
            if (!id)
                continue;
            out.consoles.push_back(*id);
            const auto copy = copies.find(i);
            if (copy == copies.end())
                continue;
            if (Tile* t = e.tile(*id, BoardDocument::Part::launch)) {
                const QString note = Worktrees::teammateNote(copy->second.branch, base);
                t->cwd = copy->second.path;
                t->worktree = copy->second.branch;
                // The note about the branch follows the brief after a space; a role without a
                // brief, such as "General", gets the note as its whole prompt.
                t->initialPrompt = t->initialPrompt ? *t->initialPrompt + u' ' + note : note;
                ++out.copiesMade;
            }
        }
        // Consoles are grouped inside the same edit that adds them, and no group is made when none
        // was added. A role outside roles() gives the group no colour index.
        if (!out.consoles.empty()) {
            const auto index = roleIndex(request.role);
            e.group(out.consoles, trimBlanks(request.name),
                    index ? std::optional<std::int64_t>(*index) : std::nullopt);
        }
    });
    return out;
}

} // namespace

const QStringList& roles()
{
    static const QStringList list{QStringLiteral("Frontend"), QStringLiteral("Backend"), QStringLiteral("Testers"),
                                  QStringLiteral("Reviewers"), QStringLiteral("Design"), QStringLiteral("Docs"),
                                  QStringLiteral("Security"), QStringLiteral("General")};
    return list;
}

std::optional<int> roleIndex(const QString& role)
{
    const qsizetype i = roles().indexOf(role);
    return i < 0 ? std::nullopt : std::optional<int>(int(i));
}

QString briefKey(const QString& role)
{
    if (role == QStringLiteral("Design"))
        return QStringLiteral("Designers");
    if (role == QStringLiteral("Docs"))
        return QStringLiteral("Writers");
    return role;
}

std::optional<QString> brief(const QString& role)
{
    // The key is the first word of the role.
    const QString key = briefKey(role);
    // An empty role splits into no words, so the key itself is tested and front() is never called
    // on an empty list.
    const QStringList words = key.split(u' ', Qt::SkipEmptyParts);
    if (!composerRole(words.isEmpty() ? key : words.front()))
        return std::nullopt;
    return Preset::brief(key, false, false);
}

QString followRole(const QString& name, const QString& current, const QString& next)
{
    // With the name "Frontend" and the current role "Frontend", choosing "General" gives "Team",
    // and choosing "Docs" after that gives "Docs". A name such as "Login work" matches neither
    // test and is returned as it is.
    if (name != current && name != QStringLiteral("Team"))
        return name;
    return next == QStringLiteral("General") ? QStringLiteral("Team") : next;
}

std::optional<QUuid> nextAccount(const std::optional<QUuid>& slot, const std::vector<std::optional<QUuid>>& accounts)
{
    if (accounts.size() < 2)
        return slot;
    // Position 0 stands for an account that is not in the list, so such a slot moves on to
    // accounts[1]. The modulo takes the last account back to the first.
    size_t position = 0;
    for (size_t i = 0; i < accounts.size(); ++i)
        if (accounts[i] == slot) {
            position = i;
            break;
        }
    return accounts[(position + 1) % accounts.size()];
}

QSizeF block(int count)
{
    // Four consoles give 3 columns and 2 rows: 3 * 640 + 2 * 40 = 2000 wide and 2 * 420 + 40 + 48
    // = 928 high. The integer division rounds the rows up.
    const int columns = std::min(count, 3);
    const int rows = (count + 2) / 3;
    return {columns * 640.0 + (columns - 1) * 40.0, rows * 420.0 + (rows - 1) * 40.0 + 48.0};
}

QPointF corner(const QPointF& origin, int index)
{
    // The steps are a console's size plus the gap, 640 + 40 and 420 + 40, and must change together
    // with block(). Index 4 is column 1 of row 1, at (680, 500) from the origin.
    return origin + QPointF((index % 3) * 680.0, 40.0 + (index / 3) * 460.0);
}

QString trimBlanks(const QString& name)
{
    qsizetype from = 0, to = name.size();
    // For a name of blanks alone, from reaches to here, the second loop does not run and the
    // result is empty.
    while (from < to && horizontalBlank(name[from]))
        ++from;
    while (to > from && horizontalBlank(name[to - 1]))
        --to;
    return name.mid(from, to - from);
}

QString fewerCopiesNote(int made, int asked)
{
    return QStringLiteral("Agent team: %1 of %2 repository copies were made; the other agents work in the repository folder.")
        .arg(made)
        .arg(asked);
}

void start(BoardDocument& document, OrderThread& thread, const Request& request, std::function<void(const Outcome&)> done)
{
    const Board& board = document.board();
    const int n = int(request.slots.size());
    // Worked out once, and used for both the scratch titles and the landing, however long the
    // copies take.
    const QPointF origin = BoardOps::freeOrigin(board, document.placement().view, block(n), document.placement().drawings);
    const QString repo = board.repo ? BoardOps::repoPath(*board.repo) : QString();

    if (!request.copies || n == 0 || repo.isEmpty()) {
        const Outcome out = land(document, request, origin, {}, {});
        if (done)
            done(out);
        return;
    }

    // The titles the consoles will get name their copies: add them to a scratch board first.
    Board scratch = board;
    // Keyed by slot index, not by order of success, so that land() can match a copy to its console
    // when a slot in between was refused.
    std::map<int, QString> names;
    const std::optional<QString> prompt = brief(request.role);
    for (int i = 0; i < n; ++i)
        if (const auto id = BoardOps::add(scratch, document.placement(), claude(), std::nullopt, corner(origin, i), prompt,
                                          request.slots[size_t(i)]))
            names.emplace(i, scratch.tile(*id)->title);

    struct Made {
        std::map<int, Worktrees::Copy> copies;
        QString base;
    };
    auto* watcher = new QFutureWatcher<Made>(&document);
    const QUuid boardId = board.id;
    // The document is the context object, so the handler is disconnected when it is destroyed; the
    // watcher, its child, goes with it.
    QObject::connect(watcher, &QFutureWatcher<Made>::finished, &document,
                     [watcher, doc = QPointer<BoardDocument>(&document), notes = QPointer<OrderThread>(&thread), request, origin, boardId, asked = int(names.size()),
                      done = std::move(done)] {
                         watcher->deleteLater();
                         if (!doc)
                             return;
                         const Made made = watcher->result();
                         Outcome out;
                         // The same document can hold another board by now, and the team must not
                         // land on that one, so the id taken at the start is compared.
                         if (doc->board().id != boardId) {
                             out.dropped = true;
                             if (notes)
                                 notes->note(QStringLiteral("Agent team: the board changed while its copies were made; no agents were started."));
                         } else {
                             out = land(*doc, request, origin, made.copies, made.base);
                             out.copiesAsked = asked;
                             if (notes && !out.consoles.empty() && out.copiesMade < asked)
                                 notes->note(fewerCopiesNote(out.copiesMade, asked));
                         }
                         if (done)
                             done(out);
                     });
    // Set after the connection, so that the finished signal cannot be missed. The worker gets
    // copies of the path and the names and never touches the board, which belongs to the main
    // thread.
    watcher->setFuture(QtConcurrent::run([repo, names] {
        Made made;
        made.copies = Worktrees::create(repo, names);
        made.base = Worktrees::base(repo).value_or(QStringLiteral("the main branch"));
        return made;
    }));
}

} // namespace vesk::TeamComposer
