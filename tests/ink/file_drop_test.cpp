// Telling file drags from other drags.
#include "ink/file_drop.h"

#include <QMimeData>

#include <gtest/gtest.h>

using namespace vesk;

TEST(FileDrop, FileUrlsInDragOrderAndNothingElse)
{
    // Text that looks like a path is not a file drag, and a null pointer simply gives no result.
    QMimeData text;
    text.setText(QStringLiteral("/etc/hosts"));
    EXPECT_FALSE(FileDrop::urls(&text));
    EXPECT_FALSE(FileDrop::urls(nullptr));

    QMimeData files;
    // The order /b before /a would expose any sorting.
    const QList<QUrl> two{QUrl::fromLocalFile(QStringLiteral("/b/2.png")), QUrl::fromLocalFile(QStringLiteral("/a/1.txt"))};
    files.setUrls(two);
    EXPECT_EQ(FileDrop::urls(&files), two);

    // One web address refuses the whole drag; the local file beside it is not returned alone.
    QMimeData mixed;
    mixed.setUrls({QUrl::fromLocalFile(QStringLiteral("/a/1.txt")), QUrl(QStringLiteral("https://example.com/x.png"))});
    EXPECT_FALSE(FileDrop::urls(&mixed));
}
