/*
 * Scans a folder tree for Markdown files, keeps their texts in memory and answers questions about
 * links, names and content from there. refresh() walks the disk and reload() re-reads one file;
 * both raise the revision and emit changed() only if something differs. Links, the name index and
 * the graph are worked out when first asked for: backlinks() and graph() go through links(), which
 * passes what linkTargets() finds to resolve(). Whatever changes the notes or texts must also drop
 * the caches that depend on them.
 */
#include "files/vault.h"

#include "common/record_text.h"
#include "common/text_file.h"
#include "files/board_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace vesk {

namespace {

QString cleanAbsolute(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::current().absoluteFilePath(path));
}

// The file name without its last extension, lower-cased: how links name notes.
QString nameKey(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // A dot in first place is part of the name, so ".md" stays whole, while "v1.2.md" gives
    // "v1.2".
    if (dot > 0)
        name.truncate(dot);
    return name.toLower();
}

QString folderOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A file directly under the root, such as "/a.md", has its only slash at 0 and must give "/",
    // not an empty string.
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

QString trimBlanks(const QString& s)
{
    qsizetype a = 0, b = s.size();
    while (a < b && (s[a] == QLatin1Char(' ') || s[a] == QLatin1Char('\t')))
        ++a;
    while (b > a && (s[b - 1] == QLatin1Char(' ') || s[b - 1] == QLatin1Char('\t')))
        --b;
    return s.mid(a, b - a);
}

} // namespace

const QStringList& Vault::skipped()
{
    static const QStringList names{"node_modules", ".build", "build", "dist", "DerivedData", "Pods", "vendor", "target"};
    return names;
}

Vault::Vault(const QString& root, QObject* parent) : QObject(parent), m_root(cleanAbsolute(root)) {}

std::optional<QString> Vault::text(const QString& note) const
{
    const auto it = m_texts.constFind(note);
    if (it == m_texts.cend())
        return std::nullopt;
    return *it;
}

void Vault::refresh()
{
    // Depth first, each folder's entries right after it; hidden entries and links to folders
    // are never entered.
    QStringList found;
    QHash<QString, Stamp> stamps;
    std::function<bool(const QString&)> walk = [&](const QString& folder) {
        const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::NoSort);
        for (const QFileInfo& entry : entries) {
            // Returning false unwinds every level of the recursion, so a full list ends the whole
            // walk and not just this folder.
            if (found.size() >= kNoteLimit)
                return false;
            if (entry.isDir()) {
                if (entry.isSymLink() || skipped().contains(entry.fileName()))
                    continue;
                if (!walk(entry.filePath()))
                    return false;
                continue;
            }
            if (entry.suffix().toLower() != QLatin1String("md") || entry.size() >= kSizeLimit)
                continue;
            const QString path = QDir::cleanPath(entry.filePath());
            found << path;
            stamps.insert(path, {entry.lastModified(), entry.size()});
        }
        return true;
    };
    walk(m_root);

    // The same files found in the same order keep their sorted order: no names compared again.
    QStringList notes = m_notes;
    // Compared in walk order, not with m_notes, which is sorted: an unchanged tree then costs one
    // list comparison.
    if (found != m_found) {
        std::vector<std::pair<QString, QString>> keyed;
        keyed.reserve(found.size());
        // Relative paths are worked out once per note here, not again in each comparison of the
        // sort.
        for (const QString& path : found)
            keyed.emplace_back(relative(path), path);
        std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) { return BoardFiles::compareNames(a.first, b.first) < 0; });
        notes.clear();
        notes.reserve(found.size());
        for (auto& k : keyed)
            notes << k.second;
        m_found = std::move(found);
    }

    bool touched = false;
    // m_byName holds positions in m_notes and cached links may now resolve to other notes, so both
    // go as soon as the list differs.
    if (notes != m_notes) {
        m_notes = notes;
        m_namesIndexed = false;
        m_links.clear();
        touched = true;
    }
    // Texts: re-read a file only when its size or date changed (or it has no text yet).
    QHash<QString, QString> texts;
    texts.reserve(m_notes.size());
    bool presenceChanged = false;
    for (const QString& note : m_notes) {
        const Stamp stamp = stamps.value(note);
        const auto old = m_texts.constFind(note);
        if (old != m_texts.cend() && m_stamps.value(note) == stamp) {
            texts.insert(note, *old);
            continue;
        }
        const std::optional<QString> read = readUtf8File(note, kSizeLimit - 1);
        if (read)
            texts.insert(note, *read);
        // Three cases: a text that appeared or vanished can change how other notes' links resolve;
        // no text before and after, or the same text under a new date, changes nothing; a
        // different text affects only this note's own links.
        const bool had = old != m_texts.cend();
        if (had != read.has_value())
            presenceChanged = true;
        else if (!read || *read == *old)
            continue;
        forgetLinks(note);
        touched = true;
    }
    // Catches a text that reload() stored for a path outside m_notes: it is not carried over, and
    // the loop above never visits it.
    if (texts.size() != m_texts.size())
        presenceChanged = true;
    if (presenceChanged) {
        m_links.clear();
        touched = true;
    }
    m_texts = std::move(texts);
    m_stamps = std::move(stamps);
    // One signal per rescan, sent after texts and stamps are in place so that directly connected
    // slots read the new state.
    if (touched) {
        ++m_revision;
        Q_EMIT changed();
    }
}

void Vault::reload(const QString& note)
{
    setText(note, readUtf8File(note, kSizeLimit - 1));
    // With the new stamp stored, the next refresh() keeps this text without reading the file
    // again.
    const QFileInfo info(note);
    if (info.exists())
        m_stamps.insert(note, {info.lastModified(), info.size()});
    else
        m_stamps.remove(note);
}

void Vault::setText(const QString& note, std::optional<QString> text)
{
    const auto old = m_texts.constFind(note);
    // Remembered as a flag because `old` must not be used once the hash has been modified below.
    const bool had = old != m_texts.cend();
    if (!had && !text)
        return;
    if (had && text && *old == *text)
        return;
    if (text)
        m_texts.insert(note, *text);
    else
        m_texts.remove(note);
    if (had != text.has_value())
        m_links.clear();  // path-form links resolve only to notes with a text
    else
        forgetLinks(note);
    ++m_revision;
    Q_EMIT changed();
}

void Vault::forgetLinks(const QString& note) const
{
    m_links.remove(note);
}

QString Vault::relative(const QString& path) const
{
    if (path.startsWith(m_root + QLatin1Char('/')))
        return path.mid(m_root.size() + 1);
    // With "/" as root the prefix above would be "//", which no clean path starts with.
    if (m_root == QLatin1String("/") && path.startsWith(QLatin1Char('/')))
        return path.mid(1);
    return path;
}

QStringList Vault::linkTargets(const QString& text)
{
    // The name ends at "#", "|" or "]", so "[[Plan#Goals|our plan]]" gives "Plan".
    static const QRegularExpression wikiLink(QStringLiteral("\\[\\[([^\\]|#]+)(?:#[^\\]|]*)?(?:\\|[^\\]]+)?\\]\\]"));
    static const QRegularExpression mdLink(QStringLiteral("\\]\\(([^)\\s]+\\.md)(?:#[^)]*)?\\)"));
    QStringList out;
    if (!text.contains(QLatin1Char(']')))
        return out;
    for (auto it = wikiLink.globalMatch(text); it.hasNext();)
        out << trimBlanks(it.next().captured(1));
    for (auto it = mdLink.globalMatch(text); it.hasNext();) {
        const QString raw = it.next().captured(1);
        // Invalid percent-encoding ("%" not followed by two hex digits) leaves the path out.
        static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
        if (raw.contains(badEscape))
            continue;
        const QByteArray decoded = QByteArray::fromPercentEncoding(raw.toUtf8());
        QStringDecoder utf8(QStringDecoder::Utf8);
        // Storing into a QString performs the decoding, so hasError() has to be asked afterwards.
        // "a%20b.md" gives "a b.md"; "%FF.md" is not UTF-8 and is left out.
        const QString path = utf8(decoded);
        if (!utf8.hasError())
            out << path;
    }
    return out;
}

void Vault::indexNames() const
{
    if (m_namesIndexed)
        return;
    m_byName.clear();
    // Going upwards leaves each list in display order, which resolve() relies on when it takes the
    // front one.
    for (int i = 0; i < m_notes.size(); ++i)
        m_byName[nameKey(m_notes[i])].push_back(i);
    m_namesIndexed = true;
}

// Tries a target that looks like a path first, against the folder of `from` and then the root.
// With from "/r/x/a.md" and root "/r", "docs/Plan" is looked up as "/r/x/docs/Plan.md", then
// "/r/docs/Plan.md". If neither has a text, or the target is a bare name, the last path part is
// matched by name, ignoring case.
std::optional<QString> Vault::resolve(const QString& target, const QString& from) const
{
    if (target.endsWith(QLatin1String(".md")) || target.contains(QLatin1Char('/'))) {
        const QString file = target.endsWith(QLatin1String(".md")) ? target : target + QStringLiteral(".md");
        QStringList bases;
        if (!from.isEmpty())
            bases << folderOf(from);
        bases << m_root;
        for (const QString& base : bases) {
            const QString candidate = QDir::cleanPath(base + QLatin1Char('/') + file);
            if (m_texts.contains(candidate))
                return candidate;
        }
    }
    QString key = target.section(QLatin1Char('/'), -1);
    key.remove(QStringLiteral(".md"));
    key = key.toLower();
    indexNames();
    const auto it = m_byName.constFind(key);
    if (it == m_byName.cend() || it->isEmpty())
        return std::nullopt;
    // Among notes of the same name, one beside the linking note wins, else the first in display
    // order. Without `from` the folder is empty, which folderOf() never returns, so the first is
    // taken.
    const QString sourceFolder = from.isEmpty() ? QString() : folderOf(from);
    for (int i : *it)
        if (folderOf(m_notes[i]) == sourceFolder)
            return m_notes[i];
    return m_notes[it->front()];
}

QStringList Vault::links(const QString& note) const
{
    if (const auto cached = m_links.constFind(note); cached != m_links.cend())
        return *cached;
    QStringList out;
    for (const QString& target : linkTargets(m_texts.value(note))) {
        const auto to = resolve(target, note);
        if (to && *to != note && !out.contains(*to))
            out << *to;
    }
    m_links.insert(note, out);
    return out;
}

// Asks links() for the other notes, so the first call after a change may resolve many notes and
// later ones use the cache.
QStringList Vault::backlinks(const QString& note) const
{
    QStringList out;
    for (const QString& other : m_notes)
        if (other != note && links(other).contains(note))
            out << other;
    return out;
}

QStringList Vault::search(const QString& query) const
{
    // The query is matched as one piece: blanks inside it count, and it is not split into words.
    const QString q = trimBlanks(query);
    if (q.isEmpty())
        return m_notes;
    QStringList out;
    for (const QString& note : m_notes)
        if (relative(note).contains(q, Qt::CaseInsensitive) || m_texts.value(note).contains(q, Qt::CaseInsensitive))
            out << note;
    return out;
}

const Vault::Graph& Vault::graph() const
{
    // Both revisions start at 0, so equal numbers alone don't prove that a graph exists. The
    // returned reference points into the cache, and the next layout replaces what it shows.
    if (m_graph && m_graphRevision == m_revision)
        return *m_graph;
    Graph g;
    QHash<QString, int> number;
    number.reserve(m_notes.size());
    // The layout knows notes only by number; using positions in m_notes lets points[i] be handed
    // back to note i.
    for (int i = 0; i < m_notes.size(); ++i)
        number.insert(m_notes[i], i);
    std::vector<NoteGraph::Edge> numbered;
    for (const QString& note : m_notes)
        for (const QString& to : links(note)) {
            g.edges.emplace_back(note, to);
            numbered.emplace_back(number.value(note), number.value(to));
        }
    const int n = static_cast<int>(m_notes.size());
    const std::vector<QPointF> points = NoteGraph::layout(n, numbered, NoteGraph::iterations(n));
    for (int i = 0; i < n; ++i)
        g.positions.insert(m_notes[i], points[i]);
    ++m_layouts;
    m_graph = std::move(g);
    m_graphRevision = m_revision;
    return *m_graph;
}

} // namespace vesk

#include "moc_vault.cpp"
