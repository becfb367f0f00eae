#pragma once
// Handing a file to the desktop: its default application when the board's safety check
// allows it (BoardFiles::isSafeToOpen, links resolved), otherwise the file shown in the file
// manager. Revealing goes through org.freedesktop.FileManager1 and falls back on opening the
// file's folder.
#include <QString>

namespace vesk::SystemOpen {

bool judgedSafe(const QString& path);
void open(const QString& path);
void reveal(const QString& path);

} // namespace vesk::SystemOpen
