/*
 * Turns a file path into a tile of a board, and tells which files lie outside a repo and copies
 * them in. fileTile classifies the path with kind, picks the tile's size from that, stores a
 * snapshot of text that looksSecret does not flag, and then settles the position. storedPath
 * shortens a path below the repo to a relative one, and tilePath makes it whole again from the
 * tile's cwd. Between calls only constant tables, a shared MIME database and a collator per thread
 * are kept.
 */
#include "files/board_files.h"

#include "board/board.h"
#include "board/board_ops.h"
#include "common/record_text.h"
#include "common/text_file.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <algorithm>

namespace vesk::BoardFiles {

namespace {

const QMimeDatabase& mimes()
{
    static const QMimeDatabase db;
    return db;
}

bool inheritsAny(const QMimeType& type, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* n) { return type.inherits(QLatin1String(n)); });
}

bool decodesAsUtf8(const QByteArray& bytes)
{
    // The decoder works lazily: only the conversion to QString runs it, so hasError() means
    // nothing before that line. Empty input has no error, which makes an empty file count as text.
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    return !utf8.hasError();
}

QString clean(const QString& path)
{
    // Works on the text of the path alone: "/a/b/../repo/" becomes "/a/repo", but symbolic links
    // are not resolved. A relative path is taken from the process's current directory.
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// Copies a folder with its contents; false at the first item that fails.
bool copyTree(const QString& from, const QString& to, QString* error)
{
    if (!QDir().mkdir(to)) {
        if (error)
            *error = QStringLiteral("cannot create %1").arg(to);
        return false;
    }
    const QDir source(from);
    // Hidden and System bring in dot files and broken links, which a plain listing drops. Without
    // NoDotAndDotDot the recursion would enter the folder itself and its parent.
    for (const QFileInfo& entry : source.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = QDir(to).filePath(entry.fileName());
        // Must come before isDir(), which follows links: a link to a parent folder would otherwise
        // be copied as a folder, over and over. The new link gets the absolute target, so a
        // relative link still leads to the original's target.
        if (entry.isSymLink()) {
            if (!QFile::link(entry.symLinkTarget(), target)) {
                if (error)
                    *error = QStringLiteral("cannot link %1").arg(target);
                return false;
            }
        } else if (entry.isDir()) {
            if (!copyTree(entry.filePath(), target, error))
                return false;
        } else if (QFile source(entry.filePath()); !source.copy(target)) {
            if (error)
                *error = source.errorString();
            return false;
        }
    }
    return true;
}

} // namespace

Kind kind(const QString& path)
{
    const QFileInfo info(path);
    const bool exists = info.exists();
    if (exists && info.isDir())
        return Kind::folder;
    // By content when the file can be read, else by the name's extension alone.
    const QMimeType type = exists ? mimes().mimeTypeForFile(info) : mimes().mimeTypeForFile(info, QMimeDatabase::MatchExtension);
    if (type.isValid() && type.name().startsWith(QLatin1String("image/")))
        return Kind::image;
    // Tested before existence and size, so a missing or very large .md file is still markdown. The
    // image test above likewise holds for a missing file, by its extension.
    if (info.suffix().toLower() == QLatin1String("md"))
        return Kind::markdown;
    if (!exists || info.size() > kReadLimit)
        return Kind::other;
    // The type tree settles known text formats without reading the file; only what it leaves open
    // is read and tested for NUL bytes and UTF-8 below.
    if (type.isValid() && !type.isDefault() && inheritsAny(type, {"text/plain"}))
        return Kind::text;
    const std::optional<QByteArray> bytes = readUserFile(path, kReadLimit);
    if (!bytes)
        return Kind::other;
    // NUL bytes are valid UTF-8, but no text file holds them: such a file is binary.
    return !bytes->contains('\0') && decodesAsUtf8(*bytes) ? Kind::text : Kind::other;
}

bool isSafeToOpen(const QString& path)
{
    // Follows links to the real file, so every test below judges the target: a link named
    // photo.png that leads to run.sh is refused for its "sh". A missing file or a broken link
    // gives an empty path.
    const QString resolved = QFileInfo(path).canonicalFilePath();
    if (resolved.isEmpty())
        return false;
    const QFileInfo info(resolved);
    if (!info.isFile() || info.isExecutable() || info.isBundle())
        return false;
    // Launchers and programs by name as well: the content sniffing can take them for text.
    static const QStringList refusedSuffixes{"desktop", "appimage", "jar", "exe", "msi", "bat", "cmd", "com", "scr",
                                             "ps1", "sh", "bash", "zsh", "py", "pl", "rb", "js", "mjs", "html",
                                             "htm", "xhtml", "svg", "svgz", "url", "webloc", "lnk"};
    if (refusedSuffixes.contains(info.suffix().toLower()))
        return false;
    const QMimeType type = mimes().mimeTypeForFile(info);
    if (!type.isValid() || type.isDefault())
        return false;
    // JSON sits below JavaScript, and so below programs, in the type tree: it is data.
    const bool json = type.inherits(QStringLiteral("application/json"));
    if (!json && inheritsAny(type, {"application/x-executable", "application/x-sharedlib", "application/x-shellscript",
                           "application/x-desktop", "text/html", "application/xhtml+xml", "image/svg+xml",
                           "application/x-msdownload", "application/x-ms-dos-executable",
                           "application/vnd.microsoft.portable-executable", "application/x-java-archive",
                           "application/vnd.appimage", "application/x-mswinurl", "application/x-ms-shortcut",
                           "text/x-python", "application/x-perl", "application/x-ruby", "text/x-script"}))
        return false;
    // JSON counts as JavaScript in the type tree, so scripts are matched by name.
    for (const QString& name : json ? QStringList() : QStringList{type.name()} + type.aliases())
        if (name.contains(QLatin1String("javascript")) || name.contains(QLatin1String("ecmascript"))
            || name.contains(QLatin1String("script")))
            return false;
    // What no refusal caught must still descend from a listed type, so an unknown format is
    // refused. Since text/plain is an ancestor of many script and markup types, this list alone
    // would let them through; the refusals above are what keeps them out.
    return inheritsAny(type, {"image/png", "image/jpeg", "image/gif", "image/heif", "image/heic", "image/tiff", "image/bmp",
                              "image/webp", "application/pdf", "audio/mpeg", "audio/x-wav", "audio/wav", "audio/mp4",
                              "video/mp4", "video/quicktime", "text/plain", "application/rtf", "text/rtf",
                              "application/json", "text/csv"});
}

bool looksSecret(const QString& path)
{
    const QFileInfo info(path);
    const QString name = info.fileName().toLower();
    // The name tests come first because they need no read and also work for a path that does not
    // exist. These catch ".env", ".env.local" and "prod.env".
    if (name == QLatin1String(".env") || name.startsWith(QLatin1String(".env.")) || name.endsWith(QLatin1String(".env")))
        return true;
    static const QStringList keyNames{"id_rsa", "id_dsa", "id_ecdsa", "id_ed25519", ".netrc", ".pgpass", "credentials",
                                      ".npmrc", ".pypirc"};
    if (keyNames.contains(name))
        return true;
    static const QStringList keySuffixes{"pem", "key", "p12", "pfx", "jks", "keystore", "asc", "gpg", "kdbx"};
    if (keySuffixes.contains(info.suffix().toLower()))
        return true;
    if (!info.isFile() || info.size() > kReadLimit)
        return false;
    const std::optional<QByteArray> bytes = readUserFile(path, kReadLimit);
    // The two parts are searched apart because the words between them vary: "-----BEGIN RSA
    // PRIVATE KEY-----" matches, while a file holding just a certificate does not.
    return bytes && bytes->contains("-----BEGIN ") && bytes->contains("PRIVATE KEY");
}

bool inside(const QString& path, const QString& repo)
{
    const QString p = clean(path);
    const QString root = clean(repo);
    const auto below = [](const QString& a, const QString& b) {
        // The added slash keeps "/a/repo2" from counting as below "/a/repo"; the root folder "/"
        // already ends with one.
        return a.startsWith(b.endsWith(QLatin1Char('/')) ? b : b + QLatin1Char('/'));
    };
    // Holds in both directions: a folder that contains the repo counts as inside too, so outside()
    // leaves it out of its result.
    return p == root || below(p, root) || below(root, p);
}

QList<QUrl> outside(const QList<QUrl>& urls, const QString& repo)
{
    QList<QUrl> out;
    for (const QUrl& url : urls)
        if (!inside(url.toLocalFile(), repo))
            out.push_back(url);
    return out;
}

std::optional<QString> copyIntoRepo(const QString& path, const QString& repo, QString* error)
{
    const QFileInfo info(path);
    const QString base = info.completeBaseName();
    const QString ext = info.suffix();
    const QDir root(repo);
    QString candidate = root.filePath(info.fileName());
    // With notes.md taken this tries notes-2.md, then notes-3.md. exists() follows links and is
    // false for a broken one, so isSymLink() is asked as well to keep that name from being chosen.
    for (int n = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n)
        candidate = root.filePath(base + QLatin1Char('-') + QString::number(n) + (ext.isEmpty() ? QString() : QLatin1Char('.') + ext));
    if (info.isDir() && !info.isSymLink()) {
        if (!copyTree(path, candidate, error)) {
            // copyTree stops at the first failure and leaves what it has copied so far; the
            // candidate name was free before, so removing the folder takes away just this copy.
            QDir(candidate).removeRecursively();
            return std::nullopt;
        }
        return candidate;
    }
    QFile source(path);
    if (!source.copy(candidate)) {
        if (error)
            *error = source.errorString();
        return std::nullopt;
    }
    return candidate;
}

QString storedPath(const QString& path, const QString& repo)
{
    const QString p = QDir::cleanPath(path);
    const QString root = QDir::cleanPath(repo);
    // With the repo "/a/repo", "/a/repo/src/x.md" is stored as "src/x.md". An empty repo is ruled
    // out first, since "/" alone would match every absolute path. Other paths, the repo folder
    // itself included, come back as they were given.
    if (!root.isEmpty() && p.startsWith(root + QLatin1Char('/')))
        return p.mid(root.size() + 1);
    return path;
}

QString tilePath(const Tile& tile)
{
    if (!tile.file || tile.file->isEmpty())
        return {};
    if (tile.file->startsWith(QLatin1Char('/')))
        return *tile.file;
    return QDir(tile.cwd).filePath(*tile.file);
}

QString snapshot(const QString& path)
{
    const std::optional<QByteArray> bytes = readUserFile(path, kReadLimit);
    if (!bytes || !decodesAsUtf8(*bytes))
        return {};
    const QString text = QString::fromUtf8(*bytes);
    qsizetype at = -1;
    for (int i = 0; i < kSnapshotLines; ++i) {
        // After pass n, at is the position of the nth line feed. A text that runs out of line
        // feeds before kSnapshotLines of them is returned whole, without the note about the cut.
        at = text.indexOf(QLatin1Char('\n'), at + 1);
        if (at < 0)
            return text;
    }
    // Cut before the line feed that starts piece kSnapshotLines + 1.
    return text.left(at) + QStringLiteral("\n\u2026 cut after %1 lines").arg(kSnapshotLines);
}

std::optional<Tile> fileTile(const Board& board, const BoardOps::Placement& placement, const QString& path, QPointF at)
{
    if (!board.repo)
        return std::nullopt;
    const QString repo = BoardOps::repoPath(*board.repo);
    if (repo.isEmpty())
        return std::nullopt;
    Tile tile;
    tile.title = QFileInfo(path).fileName();
    tile.cwd = repo;
    tile.file = storedPath(path, repo);
    QSizeF size;
    switch (kind(path)) {
    case Kind::folder:
        tile.kind = QStringLiteral("folder");
        size = {340, 420};
        break;
    case Kind::markdown:
        tile.kind = QStringLiteral("note");
        size = {520, 600};
        break;
    case Kind::text:
        // Text that looks secret falls through to the plain file tile, so its content is not
        // copied into the board.
        if (!looksSecret(path)) {
            tile.kind = QStringLiteral("code");
            size = {620, 460};
            tile.text = snapshot(path);
            break;
        }
        [[fallthrough]];
    case Kind::image:
    case Kind::other:
        tile.kind = QStringLiteral("file");
        size = QFileInfo(path).suffix().toLower() == QLatin1String("pdf") ? QSizeF(520, 680) : QSizeF(260, 300);
        break;
    }
    QRectF frame(at, size);
    const auto taken = BoardOps::occupied(board);
    // Each taken frame is widened by 20 on every side, so a tile ending at x = 260 also blocks a
    // new one starting at 270. Only then is the requested position given up for a free one; the
    // size stays.
    if (std::any_of(taken.begin(), taken.end(), [&](const QRectF& r) { return r.adjusted(-20, -20, 20, 20).intersects(frame); }))
        frame.moveTopLeft(BoardOps::freeOrigin(board, placement.view, size, placement.drawings));
    tile.frame = frame;
    return tile;
}

int compareNames(const QString& a, const QString& b)
{
    // Numeric collation needs a real locale; the C locale falls back to plain code points.
    static thread_local const QCollator collator = [] {
        const QLocale locale;
        QCollator c(locale.language() == QLocale::C ? QLocale(QLocale::English, QLocale::UnitedStates) : locale);
        // Runs of digits compare as numbers, so file2 sorts before file10. As case is ignored too,
        // a result of 0 does not mean that the names are identical.
        c.setNumericMode(true);
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return collator.compare(a, b);
}

void addFile(Board& board, const BoardOps::Placement& placement, const QString& path, QPointF at)
{
    // Without a usable repo there is no tile, and the board stays unchanged with no error
    // reported.
    if (auto tile = fileTile(board, placement, path, at))
        board.tiles.push_back(std::move(*tile));
}

} // namespace vesk::BoardFiles
