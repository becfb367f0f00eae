/*
 * Joins a relative path to one of three folders fixed at compile time by macros; an empty path
 * gives the folder itself, without a trailing slash.
 */
#include "support/test_paths.h"

namespace vesk::test {

namespace {

QString joined(const char* folder, const QString& relative)
{
    const QString base = QString::fromUtf8(folder);
    return relative.isEmpty() ? base : base + QLatin1Char('/') + relative;
}

} // namespace

QString fixturePath(const QString& relative)
{
    return joined(VESK_FIXTURES_DIR, relative);
}

QString binPath(const QString& relative)
{
    return joined(VESK_BIN_DIR, relative);
}

QString sourcePath(const QString& relative)
{
    return joined(VESK_SOURCE_DIR, relative);
}

} // namespace vesk::test
