// files_read: the files, code, notes and folders linked to a console, with their paths.
#include "board/board_document.h"
#include "tools/agent_tools.h"
#include "tools/tool_support.h"

#include "common/text_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringList>

namespace vesk::AgentTools {

namespace {

// Judged by the extension alone, in any letter case: pdf first, then images, and only then the
// card's own kind. The caller has already ruled out missing paths and directories.
QString typeOf(const QString& path, const Tile& card, const Readers& readers)
{
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QStringLiteral("pdf")) {
        // The reader's own page counter is used when one is set; otherwise the file's bytes are
        // scanned, which gives 0 pages for a file that can't be read.
        const int pages = readers.pdfPages ? readers.pdfPages(path) : scanPages(path);
        return QStringLiteral("PDF, ") + QString::number(pages) + QStringLiteral(" pages");
    }
    if (!ext.isEmpty()) {
        static const QMimeDatabase db;
        // A made-up name such as `x.png` is matched, so the file itself is not opened to tell an
        // image.
        const QMimeType mime = db.mimeTypeForFile(QStringLiteral("x.") + ext, QMimeDatabase::MatchExtension);
        if (mime.name().startsWith(QStringLiteral("image/")))
            return QStringLiteral("image");
    }
    return card.kind == QStringLiteral("folder") ? QStringLiteral("folder") : QStringLiteral("file");
}

} // namespace

// Counts page markers in the raw bytes without parsing the PDF, so pages described inside
// compressed streams are not counted.
int scanPages(const QString& path)
{
    // Only a regular file, and not a whole library of one.
    const std::optional<QByteArray> bytes = readUserFile(path, 256'000'000);
    if (!bytes)
        return 0;
    // The lookahead keeps the page tree nodes out: `/Type /Page` counts, `/Type /Pages` does not.
    static const QRegularExpression page(QStringLiteral("/Type\\s*/Page(?![a-zA-Z])"));
    // Latin-1 turns each byte into one character, so binary content can't fail to decode.
    return int(QString::fromLatin1(*bytes).count(page));
}

const std::vector<QString>& fileKinds()
{
    static const std::vector<QString> kinds{QStringLiteral("file"), QStringLiteral("code"), QStringLiteral("note"),
                                            QStringLiteral("folder")};
    return kinds;
}

ToolAnswer files(BoardDocument& document, const QUuid& console, const QString&, const nlohmann::json&,
                 const Readers& readers)
{
    std::vector<Tile> linked;
    // The order of the kinds is the order of the answer: files, then code, notes and folders.
    for (const QString& kind : fileKinds()) {
        const auto some = cards(document.board(), kind, console);
        linked.insert(linked.end(), some.begin(), some.end());
    }
    if (linked.empty())
        return {false, QStringLiteral("No files are linked to this console. Ask the user to link one (the \U0001F517 "
                                      "button on a file, PDF, code, note or folder card).")};
    QStringList lines;
    for (const Tile& card : linked) {
        if (!card.file)
            continue;
        const QString file = *card.file;
        // A relative path starts at the card's folder: `../c.txt` with cwd `/a/b` gives
        // `/a/c.txt`.
        const QString path = file.startsWith(QLatin1Char('/')) ? QDir::cleanPath(file)
                                                               : QDir::cleanPath(card.cwd + QLatin1Char('/') + file);
        // Comes before the existence check, so a card whose file is missing takes part too.
        flow(card.id, console);
        const QFileInfo info(path);
        if (!info.exists()) {
            lines << QStringLiteral("- ") + path + QStringLiteral(" \u2014 missing (moved or deleted)");
        } else if (info.isDir()) {
            // Counts direct entries only, hidden and system ones included.
            const auto entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            lines << QStringLiteral("- ") + path + QStringLiteral("/ \u2014 folder, ") + QString::number(entries.size())
                         + QStringLiteral(" items");
        } else {
            // SI units count in thousands: 1,500,000 bytes is 1.5 MB.
            const QString size = QLocale::system().formattedDataSize(info.size(), 1, QLocale::DataSizeSIFormat);
            lines << QStringLiteral("- ") + path + QStringLiteral(" \u2014 ") + typeOf(path, card, readers) + QStringLiteral(", ") + size;
        }
    }
    QString out = QStringLiteral("Files linked on the Vesk board (read them with your Read tool \u2014 it shows images "
                                 "and PDFs; for long PDFs pass pages):\n");
    return {true, out + lines.join(QLatin1Char('\n'))};
}

} // namespace vesk::AgentTools
