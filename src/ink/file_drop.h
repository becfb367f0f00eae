#pragma once
// The file URLs of a drag.
#include <QList>
#include <QUrl>

#include <optional>

class QMimeData;

namespace vesk::FileDrop {

// The local file URLs the drag carries, in drag order; none when it carries none, or when any
// of its URLs is not a local file.
std::optional<QList<QUrl>> urls(const QMimeData* data);

} // namespace vesk::FileDrop
