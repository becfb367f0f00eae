#include "app/welcome.h"

#include "board/agent.h"
#include "board/board_index.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/std/json_parse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QThreadPool>

#include <utility>

namespace vesk {

namespace {
// The account file is small; anything far larger is not one.
constexpr qint64 accountFileLimit = 16 * 1024 * 1024;

bool detectClaude() { return Agent::installed().count(QStringLiteral("claude")) > 0; }

// Runs `work` on the shared pool and hands its answer to `done` on the main thread, unless
// `context` went away meanwhile.
void offMain(QObject* context, std::function<bool()> work, std::function<void(bool)> done)
{
    QPointer<QObject> guard(context);
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        const bool answer = work();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, answer, done = std::move(done)] {
                if (guard && done)
                    done(answer);
            },
            Qt::QueuedConnection);
    });
}
} // namespace

Welcome::Welcome()
{
    m_open = !Settings::shared().boolValue(QStringLiteral("welcomeDone")) && BoardIndex::shared().entries().empty();
}

void Welcome::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    Q_EMIT openChanged(open);
}

void Welcome::close()
{
    setOpen(false);
    Settings::shared().setValue(QStringLiteral("welcomeDone"), true);
}

bool Welcome::signedInFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > accountFileLimit)
        return false;
    const QByteArray bytes = file.read(accountFileLimit);
    const std::optional<nlohmann::json> json = parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!json || !json->is_object())
        return false;
    return json->contains("oauthAccount") || json->contains("primaryApiKey");
}

bool Welcome::signedIn()
{
    const QByteArray configDir = qgetenv("CLAUDE_CONFIG_DIR");
    const QString folder = qEnvironmentVariableIsSet("CLAUDE_CONFIG_DIR") ? QFile::decodeName(configDir) : Paths::homeDir();
    return signedInFile(QDir(folder).filePath(QStringLiteral(".claude.json")));
}

void Welcome::checkInstalled(QObject* context, std::function<void(bool)> done, InstalledProbe probe)
{
    offMain(context, probe ? std::move(probe) : InstalledProbe(&detectClaude), std::move(done));
}

void Welcome::checkSignedIn(QObject* context, std::function<void(bool)> done)
{
    offMain(context, [] { return signedIn(); }, std::move(done));
}

} // namespace vesk

#include "moc_welcome.cpp"
