/*
 * Keeps two caches for the life of the process: the listing of each calendar folder, and the
 * parsed events of each file by its absolute path. files() supplies file infos with size and time
 * already read, and events() compares these with what it stored to decide whether to parse again.
 * Both return references into the caches, so use them while holding lock() and before a further
 * call that may change the cache.
 */
#include "platform/calendar/ics_folder_cache.h"

#include <QDateTime>
#include <QDir>
#include <QHash>

#include <atomic>
#include <chrono>

namespace vesk::IcsFolderCache {

namespace {

struct CachedFile {
    QDateTime modified;
    qint64 size = -1;
    std::vector<IcalCodec::Parsed> events;
};

QHash<QString, CachedFile>& cache()
{
    static QHash<QString, CachedFile> c;
    return c;
}

struct Listing {
    QDateTime folderModified;
    qint64 listedAt = 0;
    QFileInfoList files;
};

QHash<QString, Listing>& listings()
{
    static QHash<QString, Listing> l;
    return l;
}

std::atomic<bool>& listingsStale()
{
    static std::atomic<bool> stale{false};
    return stale;
}

} // namespace

QRecursiveMutex& lock()
{
    static QRecursiveMutex m;
    return m;
}

const QFileInfoList& files(const QString& dir)
{
    // Reads and resets the flag in one step, so a request arriving after it is kept for the next
    // call.
    if (listingsStale().exchange(false))
        listings().clear();
    Listing& l = listings()[dir];
    const QDateTime modified = QFileInfo(dir).lastModified();
    // How long ago it was listed, on a clock that never jumps.
    const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
    if (l.folderModified != modified || now - l.listedAt > 30000 || !modified.isValid()) {
        l.files = QDir(dir).entryInfoList({QStringLiteral("*.ics")}, QDir::Files, QDir::Name);
        for (QFileInfo& f : l.files) {
            // Fetches size and time now, so events() can compare them without asking the file
            // system again.
            f.setCaching(true);
            (void)f.size();
            (void)f.lastModified();
        }
        l.folderModified = modified;
        l.listedAt = now;
    }
    return l.files;
}

const std::vector<IcalCodec::Parsed>& events(const QFileInfo& info)
{
    CachedFile& c = cache()[info.absoluteFilePath()];
    // A new entry has size -1 and is therefore parsed. A file that fails to parse is kept as an
    // empty list until it changes.
    if (c.size != info.size() || c.modified != info.lastModified()) {
        IcalCodec::Component root = IcalCodec::parseFile(info.absoluteFilePath());
        c.events = IcalCodec::events(root.get());
        c.size = info.size();
        c.modified = info.lastModified();
    }
    return c.events;
}

void forgetListings() { listingsStale() = true; }

} // namespace vesk::IcsFolderCache
