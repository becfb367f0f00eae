/*
 * Keeps the table of card kinds in one vector shared by the whole process, filled with the
 * built-in kinds the first time anything asks for it. Lookups scan it by id, and `add` and
 * `remove` edit that same vector, so a change shows in the next lookup. Nothing here locks the
 * table: a caller must not edit it while another thread reads it. References and pointers handed
 * out lead into the live table, not to copies.
 */
#include "board/card_kind.h"

#include "board/board.h"
#include "records/agent_question.h"
#include "records/calendar_event.h"
#include "records/checklist.h"
#include "records/kanban.h"

#include <algorithm>
#include <utility>

namespace vesk::CardKinds {

namespace {

// The order of the pushes is the order `all()` lists the kinds in, until `add` or `remove` changes
// the table.
std::vector<CardKind> builtIn()
{
    const QString readsFile = QStringLiteral("Connect to agents: they will read this file");
    const auto fileCard = [&readsFile](QLatin1String id, const char* title, const char* symbol) {
        return CardKind{.id = id, .title = QString::fromLatin1(title), .symbol = QString::fromLatin1(symbol),
                        .colour = CardColour::periwinkle, .linkTip = readsFile, .showsFile = true};
    };
    // Fields not named here keep the defaults of `CardKind`; `fileCard` differs by also setting
    // the colour, the link tip and `showsFile`.
    const auto plain = [](QLatin1String id, const char* title, const char* symbol) {
        return CardKind{.id = id, .title = QString::fromLatin1(title), .symbol = QString::fromLatin1(symbol)};
    };
    std::vector<CardKind> kinds;
    kinds.push_back(fileCard(note, "Note", "doc.text"));
    kinds.push_back(fileCard(file, "File", "doc"));
    kinds.push_back(fileCard(code, "Code", "chevron.left.forwardslash.chevron.right"));
    kinds.push_back(fileCard(folder, "Folder", "folder"));
    kinds.push_back(plain(document, "Document", "doc.richtext"));
    // Designated initialisers must follow the order in which `CardKind` declares its fields.
    // `empty` resets only the content this kind uses and leaves the rest of the tile as it was.
    kinds.push_back(CardKind{
        .id = checklist,
        .title = QStringLiteral("Checklist"),
        .symbol = QStringLiteral("checklist"),
        .colour = CardColour::sage,
        .linkTip = QStringLiteral("Connect to agents: they will tick off what's done"),
        .planning = true,
        .newTitle = QStringLiteral("Checklist"),
        .size = {320, 380},
        .empty = [](Tile& t) { t.checklist = Checklist{}; },
    });
    kinds.push_back(CardKind{
        .id = kanban,
        .title = QStringLiteral("Kanban"),
        .symbol = QStringLiteral("rectangle.split.3x1"),
        .colour = CardColour::peach,
        .linkTip = QStringLiteral("Connect to agents: they see the board, take tasks and move cards"),
        .planning = true,
        .newTitle = QStringLiteral("Kanban"),
        .size = {1000, 540},
        .empty = [](Tile& t) { t.kanban = Kanban(); },
    });
    kinds.push_back(CardKind{
        .id = calendar,
        .title = QStringLiteral("Calendar"),
        .symbol = QStringLiteral("calendar"),
        .colour = CardColour::sky,
        .linkTip = QStringLiteral("Connect to agents: they see and add events, and event orders reach them on time"),
        .planning = true,
        .newTitle = QStringLiteral("Calendar"),
        .size = {680, 560},
        .empty = [](Tile& t) { t.events = std::vector<CalendarEvent>{}; },
    });
    kinds.push_back(CardKind{
        .id = inbox,
        .title = QStringLiteral("Agent questions"),
        .symbol = QStringLiteral("questionmark.bubble"),
        .colour = CardColour::butter,
        .linkTip = QStringLiteral("Connect to agents: they will ask questions here and get your answers"),
        .planning = true,
        .newTitle = QStringLiteral("Questions"),
        .size = {380, 480},
        .empty = [](Tile& t) { t.questions = std::vector<AgentQuestion>{}; },
    });
    CardKind memoryCard = plain(memory, "Memory", "brain");
    memoryCard.colour = CardColour::lilac;
    kinds.push_back(std::move(memoryCard));
    CardKind orchestratorCard = plain(orchestrator, "Orchestrator", "point.3.connected.trianglepath.dotted");
    orchestratorCard.armedSymbol = QStringLiteral("circle.hexagongrid");
    kinds.push_back(std::move(orchestratorCard));
    kinds.push_back(plain(branches, "Branches", "arrow.triangle.branch"));
    kinds.push_back(plain(web, "Web", "globe"));
    return kinds;
}

std::vector<CardKind>& registered()
{
    // `builtIn()` runs once, on the first call, so a built-in kind that is removed or replaced
    // stays so until the process ends.
    static std::vector<CardKind> kinds = builtIn();
    return kinds;
}

} // namespace

const std::vector<CardKind>& all() { return registered(); }

// Null when no kind has this id. The pointer leads into the vector, so use it before the next
// `add` or `remove`: an append may move the whole table.
const CardKind* find(QStringView id)
{
    const auto& kinds = registered();
    const auto it = std::find_if(kinds.cbegin(), kinds.cend(), [id](const CardKind& k) { return k.id == id; });
    return it == kinds.cend() ? nullptr : &*it;
}

// The same search for a Latin-1 id, compared directly without building a `QString` first.
const CardKind* find(QLatin1String id)
{
    const auto& kinds = registered();
    const auto it = std::find_if(kinds.cbegin(), kinds.cend(), [id](const CardKind& k) { return k.id == id; });
    return it == kinds.cend() ? nullptr : &*it;
}

void add(CardKind kind)
{
    auto& kinds = registered();
    const auto it = std::find_if(kinds.begin(), kinds.end(), [&kind](const CardKind& k) { return k.id == kind.id; });
    // A known id has its whole record replaced, not merged, and keeps its place in the list; a new
    // id goes to the end.
    if (it != kinds.end())
        *it = std::move(kind);
    else
        kinds.push_back(std::move(kind));
}

bool remove(QStringView id)
{
    auto& kinds = registered();
    const auto it = std::find_if(kinds.begin(), kinds.end(), [id](const CardKind& k) { return k.id == id; });
    if (it == kinds.end())
        return false;
    // Later kinds move down one slot: taking out `file` at index 1 puts `code` at 1 and `folder`
    // at 2, so a pointer found earlier for `code` no longer leads to it.
    kinds.erase(it);
    return true;
}

} // namespace vesk::CardKinds
