#pragma once
// What the system calendars keep of their folders between reads: the .ics files of each
// calendar folder (listed again when the folder changes, as sync tools and Vesk replace files
// by renaming, and at least every 30 s for files changed in place), and every file's parsed
// events while its size and modification time stay.
//
// Used by the main thread and by reads on workers in turn: every call but forgetListings() is
// made holding lock(), which also guards libical.
#include "platform/calendar/ical_codec.h"

#include <QFileInfo>
#include <QRecursiveMutex>
#include <QString>

#include <vector>

namespace vesk::IcsFolderCache {

QRecursiveMutex& lock();

// The .ics files of the calendar folder `dir`, by name, with their sizes and times.
const QFileInfoList& files(const QString& dir);
// The events of the file, parsed again only when its size or modification time changed.
const std::vector<IcalCodec::Parsed>& events(const QFileInfo& file);
// Forgets the listings (not the parsed files): the next files() lists every folder again.
// The one call made without lock(), so the main thread never waits for a read to tell it.
void forgetListings();

} // namespace vesk::IcsFolderCache
