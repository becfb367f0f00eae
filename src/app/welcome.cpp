/*
 * Holds whether the first-run card is open and finds out whether claude is installed and signed
 * in. The constructor settles the card's first state, and later changes go through setOpen, which
 * close uses as well. signedIn looks at JSON files first and starts a login shell only when they
 * show no login. Since the checks can take long, checkInstalled and checkSignedIn pass them to
 * offMain, which runs them on a pool thread and brings the answer back to the main thread.
 */
#include "app/welcome.h"

#include "board/agent.h"
#include "board/board_index.h"
#include "common/login_environment.h"
#include "common/paths.h"
#include "common/settings.h"
#include "common/std/json_parse.h"
#include "common/std/process_runner.h"
#include "consoles/claude_config.h"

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
    // Turns null when `context` is destroyed. It is tested in the queued call on the main thread,
    // not on the worker, so a context living on the main thread cannot vanish between the test and
    // done(). With a null `context`, `done` is never called.
    QPointer<QObject> guard(context);
    // `mutable` lets the inner lambda really move `done`; in a const closure std::move would
    // quietly copy it.
    QThreadPool::globalInstance()->start([guard, work = std::move(work), done = std::move(done)]() mutable {
        const bool answer = work();
        // Posted to the application object because `context` may already be gone when the worker
        // finishes.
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
    // Set before the signal, so a slot that asks isOpen() gets the new value.
    m_open = open;
    Q_EMIT openChanged(open);
}

void Welcome::close()
{
    // openChanged goes out before "welcomeDone" is stored, so a slot must not rely on the setting
    // yet. The setting is written even when the card was already closed.
    setOpen(false);
    Settings::shared().setValue(QStringLiteral("welcomeDone"), true);
}

namespace {

// The file at `path` as a JSON object; none when it is missing, too large or not an object.
std::optional<nlohmann::json> readObject(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > accountFileLimit)
        return std::nullopt;
    // The read is capped as well, so a file that grows after the size check still cannot exceed
    // the limit.
    const QByteArray bytes = file.read(accountFileLimit);
    std::optional<nlohmann::json> json = parseJson(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!json || !json->is_object())
        return std::nullopt;
    return json;
}

// What claude takes as a credential from its environment, and the switches that hand the sign-in
// to a cloud provider's own credentials.
const char* const credentialVariables[] = {"ANTHROPIC_API_KEY", "ANTHROPIC_AUTH_TOKEN", "CLAUDE_CODE_OAUTH_TOKEN"};
// Kept apart from the credentials because the test differs: a credential counts when it is not
// empty, a switch only when it is turned on, so "0" does not count. Names from both lists are
// pasted into a shell script that uses eval, so entries must be plain variable names.
const char* const providerSwitches[] = {"CLAUDE_CODE_USE_BEDROCK", "CLAUDE_CODE_USE_VERTEX", "CLAUDE_CODE_USE_FOUNDRY"};

bool nonEmptyString(const nlohmann::json& object, const char* key)
{
    const auto it = object.find(key);
    return it != object.end() && it->is_string() && !it->get_ref<const std::string&>().empty();
}

} // namespace

bool Welcome::signedInFile(const QString& path)
{
    const std::optional<nlohmann::json> json = readObject(path);
    // Only the presence of the key is tested, not its value.
    return json && (json->contains("oauthAccount") || json->contains("primaryApiKey"));
}

bool Welcome::signedInConfig(const QString& dir)
{
    const QDir folder(dir);
    // A missing or unreadable credentials file is no final answer; the search goes on in
    // settings.json.
    if (const auto credentials = readObject(folder.filePath(QStringLiteral(".credentials.json")));
        credentials && credentials->contains("claudeAiOauth") && (*credentials)["claudeAiOauth"].is_object())
        return true;
    const std::optional<nlohmann::json> settings = readObject(folder.filePath(QStringLiteral("settings.json")));
    if (!settings)
        return false;
    if (nonEmptyString(*settings, "apiKeyHelper"))
        return true;
    const auto env = settings->find("env");
    if (env == settings->end() || !env->is_object())
        return false;
    for (const char* name : credentialVariables)
        if (nonEmptyString(*env, name))
            return true;
    return false;
}

// Lets the shell test its own variables and print "@NAME" for each hit, then picks those lines out
// of whatever else the startup files print. With only ANTHROPIC_API_KEY set, the script prints
// "@ANTHROPIC_API_KEY" and the result is that one name.
QStringList Welcome::signInVariables(const QString& shell, const std::map<std::string, std::string>& environment,
                                     std::chrono::milliseconds limit)
{
    std::string keys, switches;
    for (const char* name : credentialVariables)
        keys += std::string(keys.empty() ? "" : " ") + name;
    for (const char* name : providerSwitches)
        switches += std::string(switches.empty() ? "" : " ") + name;
    ProcessRequest request;
    // The flags below make the shell read its login and interactive startup files (-l, -i) and
    // keep job control off (+m).
    request.program = shell.toStdString();
    // A fixed script: it prints the names of the variables that are set, never their values.
    request.arguments = {"-l", "-i", "+m", "-c",
                         "for v in " + keys + "; do eval \"x=\\${$v-}\"; [ -n \"$x\" ] && echo \"@$v\"; done; "
                         "for v in " + switches + "; do eval \"x=\\${$v-}\"; case \"$x\" in "
                         "1|[Tt][Rr][Uu][Ee]|[Yy][Ee][Ss]|[Oo][Nn]) echo \"@$v\";; esac; done; x="};
    request.environment = environment;
    request.captureStderr = false;
    request.timeout = limit;
    request.grace = std::chrono::seconds(1);
    const ProcessResult result = runProcess(request);
    // The exit status is not looked at: what a shell printed counts even if it ended with an
    // error.
    if (!result.started || result.timedOut)
        return {};
    QStringList names;
    const QString out = QString::fromUtf8(result.out.data(), qsizetype(result.out.size()));
    for (const QString& line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // For a line without "@" this is a meaningless tail, which the next test throws away along
        // with repeated names.
        const QString name = line.trimmed().mid(1);
        if (!line.startsWith(QLatin1Char('@')) || names.contains(name))
            continue;
        // Only known names pass, so a startup file that prints "@hello" adds nothing.
        for (const char* known : credentialVariables)
            if (name == QLatin1String(known))
                names << name;
        for (const char* known : providerSwitches)
            if (name == QLatin1String(known))
                names << name;
    }
    return names;
}

bool Welcome::signedIn()
{
    const QByteArray configDir = qgetenv("CLAUDE_CONFIG_DIR");
    const QString folder = qEnvironmentVariableIsSet("CLAUDE_CONFIG_DIR") ? QFile::decodeName(configDir) : Paths::homeDir();
    if (signedInFile(QDir(folder).filePath(QStringLiteral(".claude.json"))) || signedInConfig(ClaudeConfig::defaultDir()))
        return true;
    // The application's own environment does not count: consoles get theirs from the login shell.
    return !signInVariables(Agent::shell().command, loginEnvironment(), std::chrono::seconds(15)).isEmpty();
}

void Welcome::checkInstalled(QObject* context, std::function<void(bool)> done, InstalledProbe probe)
{
    // An empty `probe` must be replaced here, as calling an empty std::function would throw on the
    // worker.
    offMain(context, probe ? std::move(probe) : InstalledProbe(&detectClaude), std::move(done));
}

void Welcome::checkSignedIn(QObject* context, std::function<void(bool)> done)
{
    offMain(context, [] { return signedIn(); }, std::move(done));
}

} // namespace vesk

#include "moc_welcome.cpp"
