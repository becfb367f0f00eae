// The code studio's file tree: what a folder lists and in which order, the bounded walk of
// the search, relative paths, links and the kind of a file.
#include "studios/code/file_node.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <filesystem>

using namespace vesk;

namespace {

void touch(const std::string& root, const QString& rel, const QByteArray& bytes = "x")
{
    const QString path = QString::fromStdString(root) + "/" + rel;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QStringList names(const std::vector<FileNode>& nodes)
{
    QStringList out;
    for (const auto& n : nodes)
        out << n.name() + (n.isFolder ? "/" : "") + (n.isLink ? "@" : "");
    return out;
}

QStringList relatives(const std::string& root, const QStringList& files)
{
    QStringList out;
    for (const auto& f : files)
        out << relativePath(QString::fromStdString(root), f);
    return out;
}

} // namespace

// Skipped names (exact case) and ".DS_Store" are hidden; hidden files show; folders come
// first; names sort by lower case, code point by code point (10 before 2); links are links.
TEST(FileNode, ChildrenFilterAndOrder)
{
    test::TempDir dir;
    const std::string r = dir.path();
    for (const char* f : {"b.txt", "A.txt", "a2.txt", "a10.txt", ".gitignore", ".DS_Store", "dist", "Build",
                          "zeta/x", "build/x", "node_modules/x", "Vendor/x", "vendor/x", ".git/HEAD"})
        touch(r, f);
    std::filesystem::create_symlink(r + "/zeta", r + "/link-to-zeta");
    std::filesystem::create_symlink("/etc/hostname", r + "/outside");

    const FileNode root{QString::fromStdString(r), true};
    EXPECT_EQ(names(*root.children()), QStringList({"Vendor/", "zeta/", ".gitignore", "A.txt", "a10.txt", "a2.txt",
                                                     "b.txt", "Build", "link-to-zeta@", "outside@"}));
    EXPECT_FALSE((FileNode{QString::fromStdString(r + "/b.txt"), false}.children().has_value()));
    // A folder that cannot be listed has no entries.
    EXPECT_TRUE((FileNode{QString::fromStdString(r + "/missing"), true}.children()->empty()));
}

// The walk: each folder's files after it, skipped folders never entered (at any depth), links
// never entered, ".DS_Store" found, and the limit counts only files.
TEST(FileNode, WalkPrunesAndStopsAtTheLimit)
{
    test::TempDir dir;
    const std::string r = dir.path();
    for (const char* f : {"src/a.c", "src/deep/target/t.o", "src/deep/b.c", "build/out", ".DS_Store", "venv", "Venv"})
        touch(r, f);
    std::filesystem::create_symlink(r + "/src", r + "/loop");
    const QString root = QString::fromStdString(r);

    QStringList all = relatives(r, FileNode::allFiles(root, 5000));
    all.sort();
    EXPECT_EQ(all, QStringList({".DS_Store", "Venv", "loop", "src/a.c", "src/deep/b.c"}));
    EXPECT_EQ(FileNode::allFiles(root, 2).size(), 2);
    EXPECT_TRUE(FileNode::allFiles(root, 0).isEmpty());
    EXPECT_TRUE(FileNode::allFiles(root + "/missing", 10).isEmpty());
}

TEST(FileNode, RelativePathsAndWhereLinksLead)
{
    test::TempDir dir;
    test::TempDir other;
    const std::string r = dir.path();
    touch(r, "src/main.c");
    touch(other.path(), "secret.txt");
    std::filesystem::create_symlink(other.path() + "/secret.txt", r + "/escape.txt");
    std::filesystem::create_symlink(r + "/src/main.c", r + "/inside.c");
    const QString root = QString::fromStdString(r);

    EXPECT_EQ(relativePath(root, root + "/src/./x/../main.c"), "src/main.c");
    EXPECT_EQ(relativePath(root + "/", root + "/src/main.c"), "src/main.c");
    EXPECT_EQ(relativePath(QString(), "/a/b"), "/a/b");
    EXPECT_TRUE(resolvesInside(root, root + "/src/main.c"));
    EXPECT_TRUE(resolvesInside(root, root + "/inside.c"));
    EXPECT_FALSE(resolvesInside(root, root + "/escape.txt"));
    EXPECT_FALSE(resolvesInside(root, root + "/missing.c"));
}

TEST(FileNode, KindOfAFile)
{
    test::TempDir dir;
    const std::string r = dir.path();
    touch(r, "a.swift", "let x = 1\n");
    touch(r, "noext", "plain words\n");
    touch(r, "big.txt", QByteArray(kEditorLimit + 1, 'a'));
    touch(r, "BIG.MD", QByteArray(kEditorLimit + 1, 'a'));
    touch(r, "bin.dat", QByteArray("\x00\xff\xfe", 3));
    touch(r, "pic.png", "not really");
    const QString root = QString::fromStdString(r);
    const struct {
        const char* name;
        FileKind kind;
    } cases[] = {
        {"a.swift", FileKind::text}, {"noext", FileKind::text},     {"big.txt", FileKind::other},
        {"BIG.MD", FileKind::markdown}, {"bin.dat", FileKind::other}, {"pic.png", FileKind::image},
        {".", FileKind::folder},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fileKind(root + "/" + c.name), c.kind) << c.name;
}
