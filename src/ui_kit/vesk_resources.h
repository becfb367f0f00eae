#pragma once
// Files shipped with the application (the application icon, the logo, the drawing editor ...).
// An installed build finds them in <exe dir>/../share/vesk; a development build in the source
// tree's resources/ folder.
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

namespace vesk {

// Finds a resource folder among candidate folders, once: the first candidate that exists on
// first use is kept for the rest of the locator's life, and a folder created later is not seen.
class ResourceLocator {
public:
    explicit ResourceLocator(QStringList candidates);

    std::optional<QString> root() const;
    // The file or folder `name` (a relative path, may hold sub-folders) below root(), when
    // something exists there.
    std::optional<QUrl> url(const QString& name) const;

private:
    QStringList m_candidates;
    mutable bool m_decided = false;
    mutable std::optional<QString> m_root;
};

namespace VeskResources {

// The candidate folders, in the order they are tried: <exe dir>/../share/vesk, <exe dir>/../resources
// (a build tree that copies them), then the source tree's resources/ (development builds only).
QStringList candidates();

// The application's resource folder, decided on first use.
std::optional<QString> root();

// The URL of `name` inside the resource folder; absent when there is no resource folder or
// nothing exists at that path.
std::optional<QUrl> url(const QString& name);

} // namespace VeskResources

} // namespace vesk
