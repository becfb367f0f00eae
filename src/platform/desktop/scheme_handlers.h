#pragma once
// Whether the desktop has an application for links of a URL scheme, as the freedesktop
// mime database says (`xdg-mime query default x-scheme-handler/<scheme>`).
#include <QString>

namespace vesk::SchemeHandlers {

// True when the desktop names a default application for `scheme` ("obsidian"). Runs xdg-mime
// and waits for it (2 s at most): call it from a worker, never from the main thread.
bool known(const QString& scheme);

} // namespace vesk::SchemeHandlers
