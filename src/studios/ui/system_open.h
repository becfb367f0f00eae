#pragma once
// Handing a file to the system: its default application when that is judged safe (a regular
// file that is not executable and is no script, program, page or link type), otherwise the
// file's folder in the file manager.
#include <QString>

namespace vesk::SystemOpen {

bool judgedSafe(const QString& path);
void open(const QString& path);
void reveal(const QString& path);

} // namespace vesk::SystemOpen
