#pragma once
// Reading text files.
#include <QString>

#include <optional>

namespace vesk {

// The file's text, or nothing when it cannot be read or is not valid UTF-8.
std::optional<QString> readUtf8File(const QString& path);

} // namespace vesk
