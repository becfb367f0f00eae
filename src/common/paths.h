#pragma once
// Where Vesk keeps its files.
#include <QString>

namespace vesk::Paths {

// The data root: $VESK_HOME exactly as given (relative to the working folder, no "~"),
// else $XDG_DATA_HOME/Vesk, else ~/.local/share/Vesk. Worked out once per process.
QString dataRoot();

// True when $VESK_HOME decided the data root.
bool dataRootFromEnvironment();

// The agent folder: ~/.vesk, or "dot-vesk" inside the data root when $VESK_HOME is set.
// Worked out once per process. Not created here: see ensurePrivateDir.
QString agentDir();

// Creates `path` (and missing parents) and makes it 0700. False when it cannot.
bool ensurePrivateDir(const QString& path);

// Creates the data folder `path`, missing parents included, 0700 (the user's data is the
// user's alone), and makes an existing `path` of the user's 0700. False when it cannot be made.
bool makeDataDir(const QString& path);

// The user's home folder ($HOME, else the user database).
QString homeDir();

} // namespace vesk::Paths
