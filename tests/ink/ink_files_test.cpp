// The drawing layer's files: the drawing file, exported images and images sent to agents.
#include "ink/ink_files.h"

#include "support/fifo_watch.h"
#include "support/file_size_limit.h"
#include "support/test_env.h"

#include <QDateTime>
#include <QFile>

#include <filesystem>
#include <sys/stat.h>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

QString q(const std::string& path) { return QString::fromStdString(path); }

// Counts direct entries only: a subfolder is one entry, and dot files count too, so a hidden
// temporary file left behind would show up.
size_t entries(const std::string& folder)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

// A failed stat leaves `st` zeroed, so the result is 0 and matches none of the modes expected
// below.
mode_t modeOf(const QString& path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_mode & 0777;
}

} // namespace

TEST(InkFiles, DrawingRoundTripsThroughAFolderMadeOnTheWay)
{
    test::TempDir dir;
    const QString file = q(dir.file("boards/one/drawing.excalidraw"));
    const QString text = QStringLiteral("{\"elements\":[],\"title\":\"Gr\u00f6\u00dfe \u2713\"}");
    ASSERT_TRUE(InkFiles::writeDrawing(file, text));
    EXPECT_EQ(InkFiles::readDrawing(file), text);
    ASSERT_TRUE(InkFiles::writeDrawing(file, QStringLiteral("{}")));
    EXPECT_EQ(InkFiles::readDrawing(file), QStringLiteral("{}"));
    // After two writes one entry remains: the second replaced the first and left nothing beside
    // it.
    EXPECT_EQ(entries(dir.file("boards/one")), 1u);
}

TEST(InkFiles, AFailedWriteLeavesThePreviousFile)
{
    test::TempDir dir;
    const QString drawing = q(dir.file("drawing.excalidraw"));
    const QString image = q(dir.file("board.png"));
    ASSERT_TRUE(InkFiles::writeDrawing(drawing, QStringLiteral("old")));
    ASSERT_TRUE(InkFiles::writeImage(image, "old"));

    // Both start as true so that the checks below pass only if the calls ran and reported failure.
    bool drawingWritten = true;
    bool imageWritten = true;
    {
        // The limit lives in this inner block, so the assertions and reads below run after it has
        // gone. The new contents are 64 bytes against the 3 of "old".
        test::FileSizeLimit limit;
        ASSERT_TRUE(limit.active());
        drawingWritten = InkFiles::writeDrawing(drawing, QString(64, u'x'));
        imageWritten = InkFiles::writeImage(image, QByteArray(64, 'x'));
    }

    EXPECT_FALSE(drawingWritten);
    EXPECT_FALSE(imageWritten);
    EXPECT_EQ(InkFiles::readDrawing(drawing), QStringLiteral("old"));
    EXPECT_EQ(InkFiles::readImage(image), QByteArray("old"));
    EXPECT_EQ(entries(dir.path()), 2u); // no temporary file is left
}

TEST(InkFiles, WhatCannotBeReadLoadsAsNothingAndAPipeIsNeverOpened)
{
    test::TempDir dir;
    test::FifoWatch pipe(dir.file("pipe.excalidraw"));
    const std::string notUtf8 = dir.file("latin1.excalidraw");
    // The literal is split after \xdf because a hex escape takes every hex digit that follows, and
    // the "e" would become part of it. The bytes f6 and df followed by "e" are not valid UTF-8.
    test::writeFile(notUtf8, "{\"title\":\"Gr\xf6\xdf" "e\"}");
    const std::string folder = dir.file("folder.excalidraw");
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);

    for (const std::string& path : {dir.file("missing.excalidraw"), notUtf8, folder, pipe.path()})
        EXPECT_TRUE(InkFiles::readDrawing(q(path)).isEmpty()) << path;
    // The Latin-1 file is not in this list: an image is plain bytes, with no text encoding to
    // violate.
    for (const std::string& path : {dir.file("missing.png"), folder, pipe.path()})
        EXPECT_FALSE(InkFiles::readImage(q(path))) << path;
    EXPECT_FALSE(pipe.opened());
    EXPECT_TRUE(pipe.untouched());
}

TEST(InkFiles, AttachmentsTakeFreshPrivateNamesAndReplaceNothing)
{
    test::TempDir dir;
    const QString folder = q(dir.file("attachments"));
    // Both attachments get this same moment, so a name built from the time alone would collide.
    const QDateTime now(QDate(2026, 3, 4), QTime(5, 6, 7), Qt::UTC);

    const auto first = InkFiles::writeAttachment(folder, "one", now);
    const auto second = InkFiles::writeAttachment(folder, "two", now);
    // Must stop the test on failure, since the lines below dereference both results.
    ASSERT_TRUE(first && second);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(InkFiles::readImage(*first), QByteArray("one"));
    EXPECT_EQ(InkFiles::readImage(*second), QByteArray("two"));
    EXPECT_EQ(modeOf(*first), 0600u);
    EXPECT_EQ(modeOf(*second), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(entries(folder.toStdString()), 2u);

    // A folder that cannot be made takes nothing.
    test::writeFile(dir.file("file"), "x");
    EXPECT_FALSE(InkFiles::writeAttachment(q(dir.file("file/attachments")), "three", now));
}
