// Files dropped on the board: classification, the safe-open check, inside or outside the
// repository, copies under a free name, and the tile each file makes.
#include "files/board_files.h"
#include "common/text_file.h"
#include "files/temp_repo.h"
#include "support/test_env.h"
#include "support/qt_print.h"

#include <QDir>
#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vesk;

using BoardFiles::Kind;

namespace {

// A repository of real sample files, one of every sort the board meets.
struct Samples {
    test::TempDir dir;
    QString root = QString::fromStdString(dir.path());

    Samples()
    {
        write("notes.txt", "plain words\n");
        write("README.MD", "# Read me\n");
        write("long.markdown", "# not a note\n");
        write("paper.pdf", std::string("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n1 0 obj\n<<>>\nendobj\ntrailer\n<<>>\n%%EOF\n"));
        // The smallest PNG: signature and an IHDR chunk are enough for the content sniffing.
        write("pic.png", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\0\0\0\1\0\0\0\1\x08\x06\0\0\0\x1f\x15\xc4\x89", 33));
        write("run.sh", "#!/bin/sh\necho hi\n");
        write("tool.py", "print('hi')\n");
        write("page.html", "<!doctype html><html><body>x</body></html>\n");
        write("logo.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
        write("app.desktop", "[Desktop Entry]\nType=Application\nExec=rm -rf ~\n");
        write("data.json", "{\"a\": 1}\n");
        write("table.csv", "a,b\n1,2\n");
        write("blob.bin", std::string("\0\1\2\xff", 4));
        write("empty", "");
        write(".env", "TOKEN=abc\n");
        write("deploy.txt", "-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----\n");
        write("prog", std::string("\x7f" "ELF\2\1\1\0\0\0\xfe\xff", 12));
        QFile::setPermissions(path("prog"), QFile::permissions(path("prog")) | QFile::ExeOwner);
        write("exact.txt", std::string(BoardFiles::kReadLimit, 'a'));
        write("over.txt", std::string(BoardFiles::kReadLimit + 1, 'a'));
        QDir(root).mkpath("docs.md");
        QFile::link(path("notes.txt"), path("link-to-notes"));
        QFile::link(path("run.sh"), path("innocent.txt"));
    }
    QString path(const QString& name) const { return root + "/" + name; }
    void write(const QString& name, const std::string& bytes) const { test::writeFile(path(name).toStdString(), bytes); }
};

Board boardAt(const QString& repo)
{
    Board b;
    b.repo = QUrl::fromLocalFile(repo + "/");
    return b;
}

} // namespace

// The one reader of user files: only regular files, up to the reader's limit, and a note
// that says why when it reads nothing. A link to /dev/zero and a named pipe return at once.
TEST(UserFiles, OnlyRegularFilesWithinTheLimit)
{
    test::TempRepo r;
    r.write("a.md", "four");
    QDir().mkpath(r.path("folder"));
    ASSERT_TRUE(r.special({"zero.md"}, {"pipe.md"}));
    const struct {
        const char* name;
        qint64 limit;
        FileProblem problem;
        const char* note;
    } cases[] = {
        {"a.md", 4, FileProblem::none, ""},
        {"a.md", 3, FileProblem::tooLarge, "is larger than 3 bytes."},
        {"zero.md", 1'000'000, FileProblem::notRegular, "is not a regular file"},
        {"pipe.md", 1'000'000, FileProblem::notRegular, "is not a regular file"},
        {"folder", 1'000'000, FileProblem::notRegular, "is not a regular file"},
        {"gone.md", 1'000'000, FileProblem::missing, "File not found: "},
    };
    for (const auto& c : cases) {
        FileProblem problem = FileProblem::unreadable;
        const auto bytes = readUserFile(r.path(c.name), c.limit, &problem);
        EXPECT_EQ(problem, c.problem) << c.name;
        EXPECT_EQ(bytes.has_value(), c.problem == FileProblem::none) << c.name;
        EXPECT_TRUE(problemNote(problem, c.name, c.limit).contains(c.note)) << c.name;
    }
    EXPECT_EQ(readUtf8File(r.path("a.md"), 4), QString("four"));
    // Classifying reads the start of a file: a pipe is no text.
    ASSERT_EQ(::mkfifo(QFile::encodeName(r.path("bytes.bin")).constData(), 0600), 0);
    EXPECT_EQ(BoardFiles::kind(r.path("bytes.bin")), Kind::other);
}

TEST(BoardFiles, ClassifiesAndJudgesSampleFiles)
{
    Samples s;
    const struct {
        const char* name;
        Kind kind;
        bool safe;
    } cases[] = {
        {"notes.txt", Kind::text, true},       {"README.MD", Kind::markdown, true},  {"long.markdown", Kind::text, true},
        {"paper.pdf", Kind::other, true},      {"pic.png", Kind::image, true},       {"run.sh", Kind::text, false},
        {"tool.py", Kind::text, false},        {"page.html", Kind::text, false},     {"logo.svg", Kind::image, false},
        {"app.desktop", Kind::text, false},    {"data.json", Kind::text, true},      {"table.csv", Kind::text, true},
        {"blob.bin", Kind::other, false},      {"empty", Kind::text, false},         {"prog", Kind::other, false},
        {"exact.txt", Kind::text, true},       {"over.txt", Kind::other, true},      {"docs.md", Kind::folder, false},
        {"link-to-notes", Kind::text, true},   {"innocent.txt", Kind::text, false},  {"missing.png", Kind::image, false},
        {"missing.md", Kind::markdown, false}, {"missing.txt", Kind::other, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(BoardFiles::kind(s.path(c.name)), c.kind) << c.name;
        EXPECT_EQ(BoardFiles::isSafeToOpen(s.path(c.name)), c.safe) << c.name;
    }
    EXPECT_TRUE(BoardFiles::looksSecret(s.path(".env")));
    EXPECT_TRUE(BoardFiles::looksSecret(s.path("deploy.txt")));
    EXPECT_FALSE(BoardFiles::looksSecret(s.path("notes.txt")));
}

TEST(BoardFiles, InsideOutsideAndCopiesUnderAFreeName)
{
    Samples s;
    test::TempDir elsewhere;
    const QString out = QString::fromStdString(elsewhere.path());
    test::writeFile(elsewhere.file("a.txt"), "new");
    test::writeFile(elsewhere.file("archive.tar.gz"), "gz");
    test::writeFile(elsewhere.file("Makefile"), "all:");
    QDir(out).mkpath("kit/sub");
    test::writeFile(elsewhere.file("kit/sub/x.txt"), "x");
    s.write("a.txt", "old");
    s.write("a-2.txt", "older");
    s.write("Makefile", "old");

    // The repository itself and a folder that holds it count as inside; a sibling with the
    // same prefix does not.
    const QList<QUrl> dropped{QUrl::fromLocalFile(out + "/a.txt"), QUrl::fromLocalFile(s.path("notes.txt")),
                              QUrl::fromLocalFile(s.root), QUrl::fromLocalFile(QFileInfo(s.root).path()),
                              QUrl::fromLocalFile(s.root + "-sibling/x"), QUrl::fromLocalFile(out + "/Makefile")};
    EXPECT_EQ(BoardFiles::outside(dropped, s.root), QList<QUrl>({dropped[0], dropped[4], dropped[5]}));

    EXPECT_EQ(BoardFiles::copyIntoRepo(out + "/a.txt", s.root), s.path("a-3.txt"));
    EXPECT_EQ(test::readFile(s.path("a.txt").toStdString()), "old");
    EXPECT_EQ(test::readFile(s.path("a-3.txt").toStdString()), "new");
    EXPECT_EQ(BoardFiles::copyIntoRepo(out + "/archive.tar.gz", s.root), s.path("archive.tar.gz"));
    EXPECT_EQ(BoardFiles::copyIntoRepo(out + "/archive.tar.gz", s.root), s.path("archive.tar-2.gz"));
    EXPECT_EQ(BoardFiles::copyIntoRepo(out + "/Makefile", s.root), s.path("Makefile-2"));
    EXPECT_EQ(BoardFiles::copyIntoRepo(out + "/kit", s.root), s.path("kit"));
    EXPECT_EQ(test::readFile(s.path("kit/sub/x.txt").toStdString()), "x");
    QString error;
    EXPECT_FALSE(BoardFiles::copyIntoRepo(out + "/gone.txt", s.root, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(BoardFiles, EachFileMakesItsTile)
{
    Samples s;
    std::string lines;
    for (int i = 1; i <= 5000; ++i)
        lines += "l" + std::to_string(i) + "\n";
    s.write("five-thousand.c", lines);
    const Board board = boardAt(s.root);
    const BoardOps::Placement placement;
    const struct {
        QString path;
        const char* kind;
        QSizeF size;
        QString file;
    } cases[] = {
        {s.path("docs.md"), "folder", {340, 420}, "docs.md"},
        {s.path("README.MD"), "note", {520, 600}, "README.MD"},
        {s.path("notes.txt"), "code", {620, 460}, "notes.txt"},
        {s.path("paper.pdf"), "file", {520, 680}, "paper.pdf"},
        {s.path("pic.png"), "file", {260, 300}, "pic.png"},
        {s.path("over.txt"), "file", {260, 300}, "over.txt"},
        {s.path(".env"), "file", {260, 300}, ".env"},
        {s.path("deploy.txt"), "file", {260, 300}, "deploy.txt"},
        {s.root, "folder", {340, 420}, s.root},
        {s.root + "/docs.md/../notes.txt", "code", {620, 460}, "notes.txt"},
    };
    for (const auto& c : cases) {
        const auto tile = BoardFiles::fileTile(board, placement, c.path, {100, 100});
        ASSERT_TRUE(tile) << c.path.toStdString();
        EXPECT_EQ(tile->kind, c.kind) << c.path.toStdString();
        EXPECT_EQ(tile->frame, QRectF(QPointF(100, 100), c.size)) << c.path.toStdString();
        EXPECT_EQ(tile->file, c.file) << c.path.toStdString();
        EXPECT_EQ(tile->cwd, s.root);
        EXPECT_EQ(tile->text.has_value(), QString(c.kind) == "code") << c.path.toStdString();
        EXPECT_TRUE(tile->command.isEmpty());
    }
    EXPECT_EQ(BoardFiles::fileTile(board, placement, s.path("notes.txt"), {})->text, "plain words\n");
    // 5000 lines ending in a line feed are 5001 pieces: all lines kept, then the note.
    const auto code = BoardFiles::fileTile(board, placement, s.path("five-thousand.c"), {});
    EXPECT_TRUE(code->text->endsWith("l5000\n\u2026 cut after 5000 lines"));
    EXPECT_EQ(code->text->count('\n'), 5000);
    EXPECT_EQ(BoardFiles::fileTile(board, placement, s.path("empty"), {})->text, "");
    EXPECT_FALSE(BoardFiles::fileTile(Board{}, placement, s.path("notes.txt"), {}));
}

// A drop point too close to a tile moves the new tile to a free place; a drawing does not.
TEST(BoardFiles, DropPointKeptUnlessATileIsNear)
{
    Samples s;
    Board board = boardAt(s.root);
    BoardOps::Placement placement;
    placement.drawings = {QRectF(0, 0, 5000, 5000)};
    Tile near;
    near.kind = "note";
    near.frame = QRectF(12000, 12000, 300, 300);
    board.tiles.push_back(near);

    BoardFiles::addFile(board, placement, s.path("pic.png"), {100, 100});
    ASSERT_EQ(board.tiles.size(), 2u);
    EXPECT_EQ(board.tiles.back().frame.topLeft(), QPointF(100, 100));

    BoardFiles::addFile(board, placement, s.path("pic.png"), {12310, 12000});
    ASSERT_EQ(board.tiles.size(), 3u);
    const QRectF placed = board.tiles.back().frame;
    EXPECT_NE(placed.topLeft(), QPointF(12310, 12000));
    for (std::size_t i = 0; i + 1 < board.tiles.size(); ++i)
        EXPECT_FALSE(board.tiles[i].frame.adjusted(-20, -20, 20, 20).intersects(placed));
}
