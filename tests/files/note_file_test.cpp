// The notes studio's file operations without a display: the atomic write of a note, and the
// date, size and hash it compares before writing.
#include "files/note_file.h"
#include "files/temp_repo.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vesk;

TEST(NoteFile, WriteReplacesTheWholeFileKeepingItsModeAndLink)
{
    test::TempRepo r;
    r.write("notes/plan.md", "old text that is longer than the new one");
    const QString note = r.path("notes/plan.md");
    ASSERT_EQ(::chmod(QFile::encodeName(note).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link(note, r.path("link.md")));

    const QByteArray bytes = QStringLiteral("new \u00e9 text\n").toUtf8();
    EXPECT_EQ(NoteFile::write(r.path("link.md"), bytes), std::nullopt);
    EXPECT_EQ(r.read("notes/plan.md"), bytes.toStdString());
    EXPECT_TRUE(QFileInfo(r.path("link.md")).isSymLink());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(note).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // Nothing but the note is left in its folder.
    EXPECT_EQ(QDir(r.path("notes")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{"plan.md"});

    const NoteFile::Stamp stamp = NoteFile::stampOf(note);
    EXPECT_TRUE(stamp.exists);
    EXPECT_EQ(stamp.size, bytes.size());
    EXPECT_EQ(NoteFile::hashOf(note), NoteFile::hash(bytes));
    EXPECT_NE(NoteFile::hash(bytes), NoteFile::hash("old"));
    EXPECT_EQ(NoteFile::stampOf(r.path("gone.md")), NoteFile::Stamp{});
    EXPECT_TRUE(NoteFile::hashOf(r.path("gone.md")).isEmpty());
}

TEST(NoteFile, AFailedWriteSaysWhyAndLeavesWhatWasThere)
{
    test::TempRepo r;
    r.write("folder.md/inside.md", "kept");
    const struct {
        const char* path;
    } cases[] = {
        {"folder.md"},         // a folder stands where the note would go
        {"missing/note.md"},   // its folder does not exist
    };
    for (const auto& c : cases) {
        const auto error = NoteFile::write(r.path(c.path), "text");
        ASSERT_TRUE(error.has_value()) << c.path;
        EXPECT_FALSE(error->isEmpty()) << c.path;
    }
    EXPECT_TRUE(QFileInfo(r.path("folder.md")).isDir());
    EXPECT_EQ(r.read("folder.md/inside.md"), "kept");
    EXPECT_FALSE(QFileInfo::exists(r.path("missing")));
}
