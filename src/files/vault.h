#pragma once
// The Markdown notes of a folder tree (normally the board's repository): the note files, the
// text of each, the links between them (wiki links and Markdown links to ".md" files),
// backlinks, a name and text search, and the laid-out link graph, cached until a note path or
// text changes.
//
// Paths are clean absolute paths. A rescan re-reads only the files whose size or date
// changed, and the links of a note are worked out again only when its own text changed (or
// when the set of notes did), so the work of a rescan grows with what changed. Main thread.
#include "files/note_graph.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <optional>
#include <utility>
#include <vector>

namespace vesk {

class Vault : public QObject {
    Q_OBJECT
public:
    // At most this many notes; files of kSizeLimit bytes or more are no notes.
    static constexpr int kNoteLimit = 3000;
    static constexpr qint64 kSizeLimit = 1'000'000;
    // Folder names a scan never enters (compared exactly).
    static const QStringList& skipped();

    // `root` made clean and absolute. Empty until refresh().
    explicit Vault(const QString& root, QObject* parent = nullptr);

    const QString& root() const { return m_root; }
    // Every note found by the last scan, in display order (relative path, case-insensitive,
    // digits by value).
    const QStringList& notes() const { return m_notes; }
    // The text of each note that could be read as UTF-8.
    const QHash<QString, QString>& texts() const { return m_texts; }
    std::optional<QString> text(const QString& note) const;

    // Rescans the folder tree and brings every text up to date.
    void refresh();
    // Re-reads one file's text (or forgets it when the file cannot be read); `notes` stays.
    void reload(const QString& note);

    // The path relative to the root, or the full path of a file outside it.
    QString relative(const QString& path) const;

    // The link targets in a note's text: wiki targets first (trimmed of spaces and tabs),
    // then Markdown link paths to ".md" files (percent-decoded, anchors dropped).
    static QStringList linkTargets(const QString& text);
    // The note a link target points to, seen from `from` (a note path, or empty).
    std::optional<QString> resolve(const QString& target, const QString& from = {}) const;
    // The notes a note links to, each once, without itself.
    QStringList links(const QString& note) const;
    // The notes that link to `note`, in display order.
    QStringList backlinks(const QString& note) const;
    // Every note when the query is blank, else the notes whose relative path or text contains
    // it (case-insensitive).
    QStringList search(const QString& query) const;

    struct Graph {
        std::vector<std::pair<QString, QString>> edges;  // from, to
        QHash<QString, QPointF> positions;                // in the unit square
    };
    // The graph of the current notes, laid out again only when a path or a text changed.
    const Graph& graph() const;
    // How many times the graph was laid out (for tests and the benchmark).
    int layouts() const { return m_layouts; }

Q_SIGNALS:
    // The notes or a text changed.
    void changed();

private:
    struct Stamp {
        QDateTime modified;
        qint64 size = -1;
        bool operator==(const Stamp&) const = default;
    };
    void setText(const QString& note, std::optional<QString> text);
    void indexNames() const;
    void forgetLinks(const QString& note) const;

    QString m_root;
    QStringList m_notes;
    QStringList m_found;  // the notes in the order the last walk found them
    QHash<QString, QString> m_texts;
    QHash<QString, Stamp> m_stamps;

    // Caches: lower-cased note name -> notes in display order; each note's resolved links.
    mutable QHash<QString, QList<int>> m_byName;
    mutable bool m_namesIndexed = false;
    mutable QHash<QString, QStringList> m_links;
    quint64 m_revision = 0;  // raised whenever a path or a text changes
    mutable quint64 m_graphRevision = 0;
    mutable std::optional<Graph> m_graph;
    mutable int m_layouts = 0;
};

} // namespace vesk
