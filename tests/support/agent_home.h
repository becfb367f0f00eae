#pragma once
// A home and a claude configuration folder of the test's own, for consoles that run the fake
// agent CLI: ~/.vesk leads to the status server's agent folder, the hook script is in place and
// the live-status hooks are installed the way the installer writes them. A fixture mixes it in,
// calls enter() in SetUp and leave() in TearDown; leave() ends every console of the registry it
// is handed.
#include "board/board.h"
#include "consoles/console_registry.h"
#include "consoles/hook_installer.h"
#include "consoles/status_server.h"
#include "support/test_paths.h"
#include "support/test_env.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUuid>

#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>

namespace vesk::test {

// The fake agent CLI of tests/fixtures.
inline const QString kFakeClaude = test::fixturePath(QStringLiteral("fake-claude"));

class AgentHome {
protected:
    void enter()
    {
        m_oldHome = qgetenv("HOME");
        setenv("HOME", home.path().c_str(), 1);
        setenv("CLAUDE_CONFIG_DIR", config.path().c_str(), 1);
        ASSERT_TRUE(StatusServer::start());
        const std::string agentDir = QFile::encodeName(StatusServer::dir()).toStdString();
        std::filesystem::create_directory_symlink(agentDir, home.file(".vesk"));
        const std::string script = QFile::encodeName(HookInstaller::script()).toStdString();
        writeFile(script, HookInstaller::scriptBody().toStdString());
        ::chmod(script.c_str(), 0755);
        HookInstaller::edit(QString::fromStdString(config.file("settings.json")), HookInstaller::events());
    }

    void leave(ConsoleRegistry& consoles)
    {
        consoles.shutdown(); // the consoles' tiles leave with the test
        unsetenv("CLAUDE_CONFIG_DIR");
        setenv("HOME", m_oldHome.constData(), 1);
    }

    // A claude console tile working in `work`, with a conversation id of its own.
    Tile claudeTile(const QString& command, QRectF frame = {}) const
    {
        Tile t;
        t.kind = QStringLiteral("claude");
        t.title = QStringLiteral("Claude 1");
        t.frame = frame;
        t.command = command;
        t.cwd = QString::fromStdString(work.path());
        t.sessionID = QUuid::createUuid();
        return t;
    }

    // The fake agent, writing the arguments it was started with to `file`.
    static QString recordingAgent(const std::string& file)
    {
        return QStringLiteral("env FAKE_CLAUDE_ARGS=") + QString::fromStdString(file) + QStringLiteral(" ") + kFakeClaude;
    }
    // Leaves a transcript of the tile's conversation, so that its console asks before it
    // continues that conversation. Named as the agent names it: by the id as the console gave
    // it, in upper case.
    void recordConversation(const Tile& tile) const
    {
        const std::string project = config.file("projects/p");
        std::filesystem::create_directories(project);
        writeFile(project + "/" + tile.sessionID->toString(QUuid::WithoutBraces).toUpper().toStdString() + ".jsonl", "{}\n");
    }

    TempDir home, config, work;

private:
    QByteArray m_oldHome;
};

} // namespace vesk::test
