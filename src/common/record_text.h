#pragma once
// The byte forms in which records are written to files: a UUID's canonical text and a text's
// UTF-8 bytes.
#include <QString>
#include <QUuid>

#include <string>

namespace vesk {

// The canonical 36-character upper-case form of a UUID, as written in files.
std::string uuidText(const QUuid& id);

// The UTF-8 bytes of a text.
std::string utf8(const QString& text);

} // namespace vesk
