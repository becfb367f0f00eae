/*
 * Turns names of shipped files into file URLs below one resource folder. The free functions
 * forward to a single process-wide ResourceLocator, which keeps the first candidate folder that
 * exists. Only that choice is cached; url() checks the named file on each call.
 */
#include "ui_kit/vesk_resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <mutex>
#include <utility>

namespace vesk {

ResourceLocator::ResourceLocator(QStringList candidates)
    : m_candidates(std::move(candidates))
{
}

// Writes the cached members without a lock, so threads sharing a locator need the first call
// guarded, as locator() does.
std::optional<QString> ResourceLocator::root() const
{
    if (!m_decided) {
        // Set before the search, so finding no folder is remembered too.
        m_decided = true;
        for (const QString& c : m_candidates) {
            if (!c.isEmpty() && QFileInfo::exists(c)) {
                m_root = QDir::cleanPath(c);
                break;
            }
        }
    }
    return m_root;
}

std::optional<QUrl> ResourceLocator::url(const QString& name) const
{
    const std::optional<QString> base = root();
    // An empty name would otherwise yield the folder itself.
    if (!base || name.isEmpty())
        return std::nullopt;
    const QString path = *base + QLatin1Char('/') + name;
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return QUrl::fromLocalFile(path);
}

namespace VeskResources {

QStringList candidates()
{
    QStringList list;
    // Empty before the application object exists; such a candidate is skipped.
    const QString exeDir = QCoreApplication::applicationDirPath();
    if (!exeDir.isEmpty()) {
        list << exeDir + QStringLiteral("/../share/vesk");
        list << exeDir + QStringLiteral("/../resources");
    }
#if !defined(VESK_PACKAGED) && defined(VESK_SOURCE_DIR)
    list << QStringLiteral(VESK_SOURCE_DIR "/resources");
#endif
    return list;
}

namespace {
const ResourceLocator& locator()
{
    // The list is kept: a first call before the application object exists leaves out both folders
    // near the executable for the whole run.
    static const ResourceLocator instance(candidates());
    static std::once_flag once;
    // Decide the root under the once-guard so two first callers agree on one answer.
    std::call_once(once, [] { (void)instance.root(); });
    return instance;
}
} // namespace

std::optional<QString> root() { return locator().root(); }

std::optional<QUrl> url(const QString& name) { return locator().url(name); }

} // namespace VeskResources

} // namespace vesk
