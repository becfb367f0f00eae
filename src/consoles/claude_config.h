#pragma once
// The claude CLI's configuration folders: the default one and one per extra account.
// No state; safe on any thread.
#include <QString>
#include <QStringList>

namespace vesk::ClaudeConfig {

// $CLAUDE_CONFIG_DIR of our own environment when set and not empty, else ~/.claude.
QString defaultDir();

// defaultDir() first, then every folder inside Profiles::root() in the order the file system
// lists them. Read afresh on every call.
QStringList allDirs();

} // namespace vesk::ClaudeConfig
