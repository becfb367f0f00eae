/*
 * Reads the file system for the code studio: one folder at a time for the tree, a bounded walk for
 * the search, and two tests of where a path lies relative to a repository. Both listings judge an
 * entry by its own status, without following links, and consult the same name set and worktree
 * check. A folder that cannot be opened gives an empty list instead of an exception.
 */
#include "studios/code/file_node.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QStringDecoder>

#include <algorithm>
#include <filesystem>

namespace fs = std::filesystem;

namespace vesk {

namespace {

QString qpath(const fs::path& p) { return QString::fromStdString(p.native()); }
fs::path fspath(const QString& p) { return fs::path(p.toStdString()); }

// The agents' own checkouts of the repository (".vesk/worktrees"): copies of every file, never
// the user's to browse.
bool agentWorktrees(const fs::path& p) { return p.filename() == "worktrees" && p.parent_path().filename() == ".vesk"; }

} // namespace

const QSet<QString>& FileNode::skipped()
{
    static const QSet<QString> names{
        ".git", "node_modules", ".build", "build", "dist", "DerivedData", "Pods", ".swiftpm",
        "target", "vendor", "__pycache__", ".next", ".venv", "venv", ".idea",
    };
    return names;
}

QString FileNode::name() const { return QFileInfo(path).fileName(); }

std::optional<std::vector<FileNode>> FileNode::children() const
{
    // A link to a folder has isFolder false and stops here, so expanding the tree cannot run in
    // circles through links.
    if (!isFolder)
        return std::nullopt;
    std::vector<FileNode> nodes;
    std::error_code ec;
    fs::directory_iterator it(fspath(path), ec);
    if (ec)
        return nodes;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        const fs::directory_entry& entry = *it;
        const QString name = QString::fromStdString(entry.path().filename().native());
        if (name == QLatin1String(".DS_Store") || skipped().contains(name) || agentWorktrees(entry.path()))
            continue;
        // When the type cannot be read, both flags stay false and the entry is still listed,
        // sorted among the files.
        std::error_code typeError;
        const fs::file_status st = entry.symlink_status(typeError);
        FileNode node;
        node.path = qpath(entry.path());
        node.isLink = !typeError && fs::is_symlink(st);
        node.isFolder = !typeError && fs::is_directory(st);
        nodes.push_back(std::move(node));
    }
    std::vector<std::pair<QString, FileNode>> keyed;
    keyed.reserve(nodes.size());
    // Lower-cases each name once instead of in every comparison. std::move is only a cast here:
    // the node is moved inside emplace_back, after name() has been read.
    for (auto& n : nodes)
        keyed.emplace_back(n.name().toLower(), std::move(n));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.second.isFolder != b.second.isFolder)
            return a.second.isFolder;
        if (a.first != b.first)
            return a.first < b.first;  // code unit by code unit: neither locale nor numbers
        // "A.txt" and "a.txt" share the key "a.txt"; the path settles such ties, so the result
        // does not depend on the directory's own order.
        return a.second.path < b.second.path;
    });
    nodes.clear();
    for (auto& [key, n] : keyed)
        nodes.push_back(std::move(n));
    return nodes;
}

QStringList FileNode::allFiles(const QString& folder, int limit)
{
    QStringList files;
    if (limit <= 0)
        return files;
    std::error_code ec;
    fs::recursive_directory_iterator it(fspath(folder), fs::directory_options::none, ec);
    if (ec)
        return files;
    const fs::recursive_directory_iterator end;
    while (it != end) {
        if (files.size() >= limit)
            break;
        const fs::directory_entry& entry = *it;
        const QString name = QString::fromStdString(entry.path().filename().native());
        std::error_code typeError;
        const fs::file_status st = entry.symlink_status(typeError);
        const bool dir = !typeError && fs::is_directory(st);
        if (skipped().contains(name) || (dir && agentWorktrees(entry.path()))) {
            // The next increment would enter this folder, so the descent has to be cancelled while
            // it is still the current entry.
            if (dir)
                it.disable_recursion_pending();
        } else if (!dir) {
            files.append(qpath(entry.path()));
        }
        it.increment(ec);
        if (ec) {
            // An entry that cannot be entered: go on with the rest of the walk.
            ec.clear();
            if (it == end)
                break;
        }
    }
    return files;
}

QString relativePath(const QString& repo, const QString& file)
{
    if (repo.isEmpty())
        return file;
    const QString root = QDir::cleanPath(QDir(repo).absolutePath());
    const QString clean = QDir::cleanPath(QDir(file).absolutePath());
    // The added slash keeps siblings apart: with root "/a/b", "/a/b/c.txt" gives "c.txt" (cut
    // after 4 + 1 characters), while "/a/bc.txt" comes back whole.
    if (clean.startsWith(root + QLatin1Char('/')))
        return clean.mid(root.size() + 1);
    return clean;
}

bool resolvesInside(const QString& repo, const QString& file)
{
    // canonicalFilePath() is empty for a path that does not exist, so both must exist. The
    // repository folder itself does not count as inside.
    const QString root = QFileInfo(repo).canonicalFilePath();
    const QString target = QFileInfo(file).canonicalFilePath();
    if (root.isEmpty() || target.isEmpty())
        return false;
    return target.startsWith(root + QLatin1Char('/'));
}

} // namespace vesk
