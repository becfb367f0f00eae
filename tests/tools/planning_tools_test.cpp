// The kanban, files and question tools through the real tool socket, with their answer texts.
#include "records/kanban.h"
#include "tools_fixture.h"

#include "common/event_bus.h"
#include "common/std/unix_socket.h"
#include "planning/card_access.h"
#include "support/test_env.h"
#include "support/wait.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <future>
#include <unistd.h>

namespace vesk {
namespace {

using nlohmann::json;
using test::ToolBoard;

// A tool socket served by this process, and calls that go through it.
struct Socket {
    // The order of the members matters: the path is made from the directory and the server is
    // built after both. Destruction runs backwards, so the server goes before the directory that
    // holds its socket.
    test::TempDir dir;
    std::string path = dir.file("tools.sock");
    ToolServer server;
    // EXPECT is used because the fatal ASSERT macros return from the function, which a constructor
    // does not allow.
    explicit Socket(ToolBoard& b) : server(b.handler()) { EXPECT_TRUE(server.listen(path)); }

    // The tool handler runs on this thread, so the blocking socket work is done by a worker while
    // this thread keeps its event loop turning. Calling the socket directly from here would leave
    // nobody to serve the request. A field absent from the answer reads as false or as empty text.
    ToolAnswer call(const QUuid& console, const char* tool, json args = json::object())
    {
        const json request{{"tile", console.toString(QUuid::WithoutBraces).toStdString()}, {"tool", tool}, {"args", args}};
        // Path and request are copied into the worker. The newline ends the request, as the socket
        // talks in lines.
        auto f = std::async(std::launch::async, [p = path, line = request.dump() + "\n"] {
            const int fd = UnixSocket::connect(p);
            // With no connection the worker returns an empty object, which ends as a refusal with
            // empty text and not as "(no answer)".
            if (fd < 0)
                return std::string("{}");
            UnixSocket::sendAll(fd, line);
            const auto answer = UnixSocket::readLine(fd, {UnixSocket::kMaxLine, std::chrono::milliseconds(10000)});
            ::close(fd);
            return answer.text;
        });
        // The worker's read gives up after 10 seconds, well inside the 20 allowed here.
        test::waitFor([&] { return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000);
        // Exceptions are turned off, so text that is not JSON gives a discarded value. That is no
        // object, and the next check turns it into "(no answer)".
        const json answer = json::parse(f.get(), nullptr, false);
        if (!answer.is_object())
            return {false, QStringLiteral("(no answer)")};
        return {answer.value("ok", false), QString::fromStdString(answer.value("text", std::string()))};
    }
};

Kanban::Card card(const char* title, std::int64_t priority = 0)
{
    Kanban::Card c;
    c.title = QString::fromUtf8(title);
    c.priority = priority;
    return c;
}

// The tile is added first and gets its columns in a second change, so the board passes through a
// state where the new tile lacks them. The frame places the card; the read test uses it to put one
// board above another.
QUuid addKanban(ToolBoard& b, const QString& title, std::vector<QUuid> links, Kanban k, QRectF frame = {})
{
    const QUuid id = b.add("kanban", title, frame, std::move(links));
    b.change(id, [&](Tile& t) { t.kanban = std::move(k); });
    return id;
}

// The first 8 characters of the id, the short form that answers print after "id:" and that
// kanban_move accepts for a card.
QString shortId(const QUuid& id) { return id.toString(QUuid::WithoutBraces).left(8); }

const QString kNoKanban = QStringLiteral(
    "No Vesk kanban board is linked to this console. Ask the user to connect one (the \U0001F517 button on a kanban).");

// Goes from no linked board to one and then two, since the wording changes with the count. One
// board is headed by its title alone, while two are numbered. Reading shows them all, but adding a
// card needs one board to be picked.
TEST(KanbanTools, ReadDescribesAndChoosesBoards)
{
    ToolBoard b;
    Socket s(b);
    const QUuid me = b.add("claude", "Claude2");
    EXPECT_EQ(s.call(me, "kanban_read"), (ToolAnswer{false, kNoKanban}));

    Kanban k;
    // This card fills each optional part of a printed line: priority 3 reads as "(high)", the
    // assignee appears by title, and the line break in the notes becomes a blank.
    Kanban::Card fix = card("Fix login", 3);
    fix.due = AgentTools::dayStyle().date("2025-03-07");
    fix.assignee = me;
    fix.notes = "Check the token\nrefresh first";
    // Columns are addressed by index throughout: 0 Backlog, 1 To do, 2 In progress, 3 Done.
    k.columns[1].cards = {fix};
    const QUuid first = addKanban(b, "Plan", {me}, Kanban(), QRectF(0, 0, 10, 10));
    EXPECT_TRUE(s.call(me, "kanban_read").text.startsWith("Kanban \u00ABPlan\u00BB:\n## Backlog\n(empty)"));
    EXPECT_EQ(s.call(me, "kanban_read", {{"kanban", "zzz"}}),
              (ToolAnswer{false, "No such linked kanban. Linked: #1 \u00ABPlan\u00BB."}));
    EXPECT_EQ(s.call(me, "kanban_claim", {{"kanban", "zzz"}}).text,
              "Several kanban boards are linked: #1 \u00ABPlan\u00BB. Pass `kanban` with its number, e.g. \"#2\".");

    // The frame starts at y 100, below Plan at y 0, and this board is numbered #2.
    addKanban(b, "Sprint", {me}, k, QRectF(0, 100, 10, 10));
    const ToolAnswer both = s.call(me, "kanban_read");
    EXPECT_TRUE(both.text.startsWith("Kanban #1 \u00ABPlan\u00BB:"));
    EXPECT_TRUE(both.text.contains("\n\nKanban #2 \u00ABSprint\u00BB:\n## Backlog\n(empty)\n## To do\n- [id:" + shortId(fix.id).toLower()
                                   + "] Fix login (high) due 2025-03-07 \u2014 assigned to Claude2\n  notes: Check the token refresh first\n## In progress\n(empty)\n## Done\n(empty)"))
        << both.text.toStdString();
    EXPECT_EQ(s.call(me, "kanban_add", {{"title", "x"}}).text,
              "Several kanban boards are linked: #1 \u00ABPlan\u00BB, #2 \u00ABSprint\u00BB. Pass `kanban` with its number, e.g. \"#2\".");
    // The board reference is valid, and given as a number instead of text, so the refusal can only
    // be about the tool's name.
    EXPECT_EQ(s.call(me, "kanban_frob", {{"kanban", 1}}), (ToolAnswer{false, "Unknown tool kanban_frob."}));
    Q_UNUSED(first);
}

// One long story on a single board: each step relies on the cards, notes and assignees left by the
// ones before, so steps cannot be reordered or dropped without reworking the later expectations.
TEST(KanbanTools, ClaimAddMoveUpdate)
{
    ToolBoard b;
    Socket s(b);
    const QUuid me = b.add("claude", "Claude1");
    const QUuid other = b.add("codex", "Codex1");
    // The console belongs to this group, so a card assigned to the group is one it may take.
    const QUuid team = b.group("Team", {me});
    Kanban k;
    Kanban::Card theirs = card("Theirs", 3);
    theirs.assignee = other;
    Kanban::Card ours = card("Ours", 2);
    ours.assignee = team;
    ours.notes = "Read me";
    // The claim has to choose among these. "Theirs" has the highest priority, 3, but belongs to
    // another console. "Ours" and "Also two" tie at 2, and the one higher in the column wins.
    // "Low" comes last with 1.
    k.columns[1].cards = {theirs, card("Low", 1), ours, card("Also two", 2)};
    const QUuid board = addKanban(b, "Sprint", {me}, k);
    // Returns a copy of the board as it is now, so a value kept from an earlier call does not
    // follow later changes.
    const auto current = [&] { return *b.tile(board).kanban; };

    Events::WirePulse::Payload pulse;
    // The observer writes to a local variable, so it is removed by its token right after the claim
    // has been checked.
    const int token = EventBus::shared().observe<Events::WirePulse>(nullptr, [&](const auto& p) { pulse = p; });
    const ToolAnswer claim = s.call(me, "kanban_claim");
    EXPECT_EQ(claim.text, "You took \u00ABOurs\u00BB [id:" + shortId(ours.id).toLower()
                              + "] \u2014 it's now In progress and assigned to Claude1.\nNotes: Read me\nWhen finished, move it to Done with kanban_move and add a short summary with kanban_update.");
    // The pulse names the console first and the board second.
    EXPECT_EQ(pulse, (Events::WirePulse::Payload{me, board}));
    EventBus::shared().remove(token);
    // The card was the group's and is now the console's own; the claim replaces the assignee.
    EXPECT_EQ(current().columns[2].cards.front().assignee, me);
    EXPECT_EQ(b.notes().last(), "Claude1 took \u00ABOurs\u00BB (Sprint)");

    // add: titles win over title, blanks dropped; Done cards are done; priorities clamp or read words.
    EXPECT_EQ(s.call(me, "kanban_add", {{"titles", {"  A ", "", "B"}}, {"title", "C"}, {"priority", 7}}),
              (ToolAnswer{true, "Added 2 card(s) to \u00ABBacklog\u00BB."}));
    // Two cards, "A" and "B": the blank title is dropped and "C" is not used, because a list of
    // titles was given.
    EXPECT_EQ(current().columns[0].cards.size(), 2u);
    EXPECT_EQ(current().columns[0].cards[0].title, "A");
    // The 7 passed in is cut to the highest priority, 3.
    EXPECT_EQ(current().columns[0].cards[0].priority, 3);
    // Column and priority are both written in another letter case than the board uses, and both
    // must still be understood.
    s.call(me, "kanban_add", {{"title", "Shipped"}, {"column", "done"}, {"priority", "HIGH"}, {"notes", "by me"}});
    EXPECT_TRUE(current().columns[3].cards.back().done);
    EXPECT_EQ(current().columns[3].cards.back().priority, 3);
    EXPECT_EQ(current().columns[3].cards.back().agentNotes, true);
    EXPECT_EQ(s.call(me, "kanban_add", {{"title", "x"}, {"column", "Nowhere"}}).text,
              "No such column. Columns: Backlog, To do, In progress, Done.");
    // Even an empty list of titles wins over `title`, so nothing is left to add and the call is
    // refused.
    EXPECT_EQ(s.call(me, "kanban_add", {{"titles", json::array()}, {"title", "ignored"}}).text, "Pass `title` (or `titles`).");
    // A due date that cannot be read does not stop the card from being added; the answer stays ok
    // and mentions the date.
    const ToolAnswer badDue = s.call(me, "kanban_add", {{"title", "Dated"}, {"due", "next friday"}});
    EXPECT_TRUE(badDue.ok);
    EXPECT_TRUE(badDue.text.contains("not a year-month-day date")) << badDue.text.toStdString();

    // move and update refuse another's card, find by id prefix or title.
    EXPECT_EQ(s.call(me, "kanban_move", {{"card", "Theirs"}, {"to", "done"}}),
              (ToolAnswer{false, "\u00ABTheirs\u00BB is assigned to Codex1 \u2014 leave it to them."}));
    EXPECT_EQ(s.call(me, "kanban_move", {{"card", "zz"}, {"to", "done"}}).text,
              "No single card matches \u2014 pass its id from kanban_read.");
    EXPECT_EQ(s.call(me, "kanban_move", {{"card", "Low"}, {"to", "nowhere"}}).text,
              "Pass `to`: a column name (Backlog, To do, In progress, Done) or todo / in progress / done.");
    // With "Ours" claimed, To do holds "Theirs", "Low" and "Also two", so index 1 is "Low".
    const QString lowId = shortId(current().columns[1].cards[1].id).toLower();
    EXPECT_EQ(s.call(me, "kanban_move", {{"card", lowId.toStdString()}, {"to", "in progress"}}),
              (ToolAnswer{true, "Moved \u00ABLow\u00BB to \u00ABIn progress\u00BB."}));
    // Nobody owned "Low", and moving it to In progress gives it to the console that moved it, with
    // the same "took" note as a claim.
    EXPECT_EQ(current().columns[2].cards.back().assignee, me);
    EXPECT_EQ(b.notes().last(), "Claude1 took \u00ABLow\u00BB (Sprint)");
    s.call(me, "kanban_move", {{"card", "Low"}, {"to", "Done"}});
    EXPECT_EQ(b.notes().last(), "Claude1 finished \u00ABLow\u00BB (Sprint)");
    EXPECT_TRUE(current().columns[3].cards.back().done);
    // Moving a card to the column it is already in must leave this count as it is.
    const auto notes = b.notes().size();
    s.call(me, "kanban_move", {{"card", "Low"}, {"to", "Done"}});
    EXPECT_EQ(b.notes().size(), notes);  // no move, no note

    EXPECT_EQ(s.call(me, "kanban_update", {{"card", "Low"}, {"append_notes", " Summary "}, {"priority", "low"}, {"due", "2025-01-02"}}),
              (ToolAnswer{true, "Updated \u00ABLow\u00BB."}));
    s.call(me, "kanban_update", {{"card", "Low"}, {"append_notes", "More"}});
    auto low = current().columns[3].cards.back();
    // Each addition is trimmed, and a blank line separates it from the notes already there.
    EXPECT_EQ(low.notes, "Summary\n\nMore");
    EXPECT_EQ(low.agentNotes, true);
    EXPECT_EQ(low.priority, 1);
    // A due date that does not parse leaves the date as it was, and says so; "NONE" removes it.
    const ToolAnswer keep = s.call(me, "kanban_update", {{"card", "Low"}, {"due", "soon"}});
    EXPECT_TRUE(keep.ok);
    EXPECT_TRUE(keep.text.contains("the due date is unchanged"));
    EXPECT_EQ(current().columns[3].cards.back().due, AgentTools::dayStyle().date("2025-01-02"));
    s.call(me, "kanban_update", {{"card", "Low"}, {"due", "NONE"}, {"title", "  Lower  "}});
    EXPECT_FALSE(current().columns[3].cards.back().due);
    EXPECT_EQ(current().columns[3].cards.back().title, "Lower");

    // Nothing free in To do (only another's card left): ok, nothing written.
    const auto before = current();
    // This claim accounts for the difference from the copy taken above. It leaves only "Theirs" in
    // To do, which is why the next claim finds nothing.
    s.call(me, "kanban_claim");  // takes "Also two"
    EXPECT_EQ(s.call(me, "kanban_claim"), (ToolAnswer{true, "Nothing to take: the To do column has no free cards."}));
    EXPECT_NE(current(), before);
}

TEST(FileTools, ListsLinkedFilesFoldersAndMissingOnes)
{
    ToolBoard b;
    Socket s(b);
    const QUuid me = b.add("claude", "Claude1");
    EXPECT_EQ(s.call(me, "files_read").text,
              "No files are linked to this console. Ask the user to link one (the \U0001F517 button on a file, PDF, code, note or folder card).");
    test::TempDir repo;
    const QString root = QString::fromStdString(repo.path());
    QDir(root).mkpath("assets/sub");
    // The file object lasts only for this statement, which is enough to create an empty file.
    // Being hidden does not exclude it: with "sub" it makes the 2 items expected for the folder.
    QFile(root + "/assets/.hidden").open(QIODevice::WriteOnly);
    {
        // The inner block closes the files at its end, so their bytes are on disk before the tool
        // looks at sizes and content.
        QFile img(root + "/a.PNG");
        img.open(QIODevice::WriteOnly);
        // 2000 bytes are shown as "2.0 kB", so a kilobyte counts as 1000 bytes.
        img.write(QByteArray(2000, 'x'));
        QFile pdf(root + "/manual.PDF");
        pdf.open(QIODevice::WriteOnly);
        // Just enough PDF text for the page scan: the stated count and the number of page objects
        // both say 2. The whole text is 118 bytes long, the size expected below.
        pdf.write("%PDF-1.4\n1 0 obj << /Type /Pages /Count 2 >> endobj\n2 0 obj << /Type /Page >> endobj\n3 0 obj << /Type /Page >> endobj\n");
        // A plain file that a folder card will point to; its line shows a size instead of a number
        // of items.
        QFile txt(root + "/old-folder");
        txt.open(QIODevice::WriteOnly);
    }
    // Each card gets the same working folder, so a relative name such as "a.PNG" is resolved
    // against it, while a full path stays as it is.
    const auto link = [&](const char* kind, std::optional<QString> file, double y) {
        const QUuid id = b.add(kind, kind, QRectF(0, y, 10, 10), {me});
        b.change(id, [&](Tile& t) {
            t.file = file;
            t.cwd = root;
        });
    };
    link("file", QStringLiteral("a.PNG"), 0);
    link("file", root + "/manual.PDF", 10);
    link("file", root + "/gone.txt", 20);
    link("folder", QStringLiteral("assets"), 0);
    link("folder", QStringLiteral("old-folder"), 10);
    // A note without a file adds no line to the answer.
    link("note", std::nullopt, 0);
    const ToolAnswer a = s.call(me, "files_read");
    ASSERT_TRUE(a.ok);
    const QStringList lines = a.text.split('\n');
    EXPECT_EQ(lines[0], "Files linked on the Vesk board (read them with your Read tool \u2014 it shows images and PDFs; for long PDFs pass pages):");
    // Files come before folders here, although the first folder card sits at the same height as
    // "a.PNG".
    EXPECT_EQ(lines.mid(1), (QStringList{
                                "- " + root + "/a.PNG \u2014 image, 2.0 kB",
                                "- " + root + "/manual.PDF \u2014 PDF, 2 pages, 118 bytes",
                                "- " + root + "/gone.txt \u2014 missing (moved or deleted)",
                                "- " + root + "/assets/ \u2014 folder, 2 items",
                                "- " + root + "/old-folder \u2014 folder, 0 bytes",
                            }))
        << a.text.toStdString();
    // A page reader handed in by the views counts instead of the scan.
    const ToolAnswer read = AgentTools::handler({[](const QString& path) { return path.endsWith(".PDF") ? 7 : 0; }, &b.open})(
        me, "files_read", json::object());
    // The handler is called directly because the socket's server was built without a page reader.
    // The reader says 7 where the scan found 2; the size still comes from the file.
    EXPECT_TRUE(read.text.contains(root + "/manual.PDF \u2014 PDF, 7 pages, 118 bytes")) << read.text.toStdString();
}

TEST(QuestionTools, AskPutsTheQuestionIntoTheTopmostInbox)
{
    ToolBoard b;
    Socket s(b);
    const QUuid me = b.add("claude", "Claude1");
    EXPECT_EQ(s.call(me, "ask_user", {{"question", "?"}}).text,
              "No \u00ABAgent questions\u00BB card is linked to this console \u2014 ask in your reply instead, or ask the user to link one (\U0001F517).");
    // The lower card is added first, so picking the first one added would choose the wrong inbox.
    const QUuid lower = b.add("inbox", "Later", QRectF(0, 50, 10, 10), {me});
    const QUuid top = b.add("inbox", "Questions", QRectF(0, 0, 10, 10), {me});
    EXPECT_EQ(s.call(me, "ask_user", {{"question", "  \n "}}).text, "Pass `question`.");

    // Eight options go in and six are kept: the blank one and the 130-character last one are
    // missing from the stored list.
    std::vector<std::string> options{"a", "", "b", "c", "d", "e", "f", std::string(130, 'g')};
    const std::string longQuestion(3000, 'q');
    EXPECT_EQ(s.call(me, "ask_user", {{"question", longQuestion}, {"options", options}}),
              (ToolAnswer{true, "Asked the user in \u00ABQuestions\u00BB. Their answer will arrive in this console as a message \u2014 continue with work that doesn't depend on it; don't ask the same thing again."}));
    // This refers to the live list, so it is read before the next question is added; the last
    // check looks the tile up again.
    const auto& qs = *b.tile(top).questions;
    ASSERT_EQ(qs.size(), 1u);
    // The question is cut from 3000 characters to 2000 for the card, and to 200 plus an ellipsis
    // for the note.
    EXPECT_EQ(qs[0].text.size(), 2000);
    EXPECT_EQ(qs[0].from, me);
    EXPECT_EQ(qs[0].fromTitle, "Claude1");
    EXPECT_EQ(*qs[0].options, (std::vector<QString>{"a", "b", "c", "d", "e", "f"}));
    EXPECT_FALSE(b.tile(lower).questions);
    EXPECT_EQ(b.notes().last(), "\u2753 Claude1: " + QString(200, 'q') + "\u2026");

    // Options that are not a list are ignored, and the question is still asked without them.
    s.call(me, "ask_user", {{"question", "Which?"}, {"options", "not a list"}});
    EXPECT_FALSE(b.tile(top).questions->back().options);
}

} // namespace
} // namespace vesk
