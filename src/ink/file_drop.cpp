/*
 * Takes a drag's URLs as a whole or not at all: two files and one web link give none.
 */
#include "ink/file_drop.h"

#include <QMimeData>

namespace vesk::FileDrop {

std::optional<QList<QUrl>> urls(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    const QList<QUrl> list = data->urls();
    for (const QUrl& url : list)
        if (!url.isLocalFile())
            return std::nullopt;
    if (list.isEmpty())
        return std::nullopt;
    return list;
}

} // namespace vesk::FileDrop
