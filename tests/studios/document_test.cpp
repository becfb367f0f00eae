// Stored documents: their JSON form, the per-repository library and removal.
#include "studios/documents/document.h"
#include "support/test_env.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Checks that a document survives the trip through JSON, that malformed JSON is refused, and that
// saving, listing and removing stay within the folder chosen for one repository. The helpers fill
// in fixed fields and count dates in seconds from 2001, so a test states just the title, date and
// completeness it cares about. The library tests pass the repository path to every call, since
// that path selects the folder, and read the outcome back from disk through the listing, compared
// by title.
VeskDocument doc(const QString& title, const QDateTime& date, bool complete = true)
{
    VeskDocument d;
    d.kind = QStringLiteral("overview");
    d.title = title;
    d.date = date;
    d.effort = QStringLiteral("balanced");
    // Line breaks, quotes, slashes and a non-ASCII letter make the round trip depend on correct
    // escaping and UTF-8.
    d.markdown = QStringLiteral("# ") + title + QStringLiteral("\n\nÜber \"quotes\" and / slashes");
    d.complete = complete;
    return d;
}

QDateTime at(int secondsAfter2001)
{
    // UTC keeps the encoded number the same in every time zone: at(86400) is midnight on 2 January
    // 2001.
    return QDateTime(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC).addSecs(secondsAfter2001);
}

QStringList titles(const std::vector<VeskDocument>& docs)
{
    QStringList out;
    // The order is kept, so comparing titles also checks the sorting.
    for (const auto& d : docs)
        out << d.title;
    return out;
}

} // namespace

TEST(DocumentJson, CompactFieldOrderAndReferenceDate)
{
    // One day and half a second must come out as 86400.5, so the milliseconds may not be rounded
    // away.
    VeskDocument d = doc("Shop", at(86400).addMSecs(500));
    // Given in lower case but expected in upper case and without braces, so the encoder has to
    // convert it.
    d.id = QUuid::fromString(QStringLiteral("0b2c4f3e-1d2a-4b5c-8d9e-0f1a2b3c4d5e"));
    const QByteArray json = DocumentJson::encode(d);
    EXPECT_TRUE(json.startsWith("{\"id\":\"0B2C4F3E-1D2A-4B5C-8D9E-0F1A2B3C4D5E\",\"kind\":\"overview\",\"title\":\"Shop\","
                                "\"date\":86400.5,\"effort\":\"balanced\",\"markdown\":"))
        << json.toStdString();
    EXPECT_TRUE(json.endsWith(",\"complete\":true}"));
    // The markdown itself holds line breaks, so this fails on indented output and on unescaped
    // text alike.
    EXPECT_FALSE(json.contains('\n'));
    EXPECT_EQ(DocumentJson::decode(json), d);

    // Every key is required with its type.
    for (const char* bad : {"{\"id\":\"0B2C4F3E-1D2A-4B5C-8D9E-0F1A2B3C4D5E\",\"kind\":\"overview\",\"title\":\"x\","
                            "\"date\":1,\"effort\":\"\",\"markdown\":\"\"}",
                            "{\"id\":\"0B2C4F3E-1D2A-4B5C-8D9E-0F1A2B3C4D5E\",\"kind\":\"overview\",\"title\":\"x\","
                            "\"date\":\"1\",\"effort\":\"\",\"markdown\":\"\",\"complete\":true}",
                            "{\"id\":\"nope\",\"kind\":\"overview\",\"title\":\"x\",\"date\":1,\"effort\":\"\","
                            "\"markdown\":\"\",\"complete\":true}",
                            "[1]", "not json"})
        EXPECT_FALSE(DocumentJson::decode(bad).has_value()) << bad;
}

TEST(DocumentKinds, RawValuesRoundTrip)
{
    EXPECT_EQ(DocKinds::all().size(), 10u);
    for (DocKind k : DocKinds::all())
        EXPECT_EQ(DocKinds::fromRaw(DocKinds::rawValue(k)), k);
    EXPECT_FALSE(DocKinds::fromRaw("Overview").has_value());
    EXPECT_EQ(DocKinds::rawValue(DocKind::dataModel), "dataModel");
    EXPECT_TRUE(DocKinds::brief(DocKind::custom).isEmpty());
}

// A library per repository: newest first, equal dates in listing order, stray files left
// out and left alone, a second save of one id replaces it, and a moved repository starts an
// empty library in another folder.
TEST(DocumentLibrary, PerRepositoryNewestFirst)
{
    test::TempDir a;
    test::TempDir b;
    // Both paths end in "shop", so the last part alone cannot tell the two folders apart; the key
    // in the folder name has to.
    const QString repoA = QString::fromStdString(a.path()) + "/shop";
    const QString repoB = QString::fromStdString(b.path()) + "/shop";
    EXPECT_TRUE(DocumentLibrary::library(repoA).empty());
    EXPECT_NE(DocumentLibrary::folder(repoA), DocumentLibrary::folder(repoB));
    EXPECT_TRUE(DocumentLibrary::folder(repoA).endsWith("/Documents/shop-" + DocumentLibrary::repoKey(repoA)));
    EXPECT_EQ(DocumentLibrary::repoKey(repoA).size(), 24);
    // A trailing slash must not change the key, or one repository would end up with two libraries.
    EXPECT_EQ(DocumentLibrary::repoKey(repoA), DocumentLibrary::repoKey(repoA + "/"));

    // Not const, because it is saved again later under the same id with another title.
    VeskDocument old = doc("Old", at(100));
    const VeskDocument newer = doc("New", at(200), false);
    ASSERT_TRUE(DocumentLibrary::save(old, repoA));
    ASSERT_TRUE(DocumentLibrary::save(newer, repoA));
    // The date stays at 100, so the renamed document still sorts after the one at 200, and the
    // list has two entries rather than three.
    old.title = "Old, renamed";
    ASSERT_TRUE(DocumentLibrary::save(old, repoA));
    ASSERT_TRUE(DocumentLibrary::save(doc("Elsewhere", at(300)), repoB));

    const QDir folder(DocumentLibrary::folder(repoA));
    test::writeFile(folder.filePath(".hidden").toStdString(), "junk");
    // Valid JSON that lacks required keys: it has to be skipped without losing the documents
    // beside it.
    test::writeFile(folder.filePath("partial.json").toStdString(), "{\"id\":\"x\"}");
    EXPECT_EQ(titles(DocumentLibrary::library(repoA)), QStringList({"New", "Old, renamed"}));
    EXPECT_TRUE(QFile::exists(folder.filePath(".hidden")));

    // Removal goes to the user's trash, which needs its parent folder: the test's fresh home
    // has none until it is made here.
    ASSERT_TRUE(QDir().mkpath(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    DocumentLibrary::remove(newer, repoA);
    DocumentLibrary::remove(newer, repoA);  // gone already: nothing
    EXPECT_EQ(titles(DocumentLibrary::library(repoA)), QStringList({"Old, renamed"}));
    // The other repository's library is untouched by the removal.
    EXPECT_EQ(titles(DocumentLibrary::library(repoB)), QStringList({"Elsewhere"}));
}

// A save that cannot be written says so.
TEST(DocumentLibrary, FailedSaveIsReported)
{
    test::TempDir a;
    const QString repo = QString::fromStdString(a.path()) + "/blocked";
    // The root has to exist first, so that a plain file can take the exact path of the library's
    // folder.
    QDir().mkpath(DocumentLibrary::root());
    test::writeFile(DocumentLibrary::folder(repo).toStdString(), "a file where the folder belongs");
    QString error;
    EXPECT_FALSE(DocumentLibrary::save(doc("x", at(1)), repo, &error));
    EXPECT_FALSE(error.isEmpty());
    // The file lies under the library's root rather than in the temporary repository, so deleting
    // that directory would not remove it.
    QFile::remove(DocumentLibrary::folder(repo));
}
