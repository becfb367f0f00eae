#pragma once
// The first-run welcome card's state and its two machine checks (the claude CLI is installed,
// the user is signed in to it).
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <optional>

namespace vesk {

class Welcome : public QObject {
    Q_OBJECT
public:
    // Open exactly when the "welcomeDone" user default is false and the board store holds no
    // board (so made after the board store is read).
    Welcome();

    bool isOpen() const { return m_open; }
    void setOpen(bool open);
    // Closes the card and stores "welcomeDone"; after that it never opens by itself again.
    void close();

    // Whether claude, started in a console, finds a way to sign in: its account file
    // (".claude.json" in $CLAUDE_CONFIG_DIR when set, else the home folder), what its
    // configuration folder holds (signedInConfig), or a credential the consoles' login shell
    // sets (signInVariables). Reads files and starts the login shell: call it off the main thread.
    static bool signedIn();
    // Whether the account file at `path` is a JSON object holding "oauthAccount" or
    // "primaryApiKey".
    static bool signedInFile(const QString& path);
    // Whether claude's configuration folder `dir` signs it in: a stored login
    // (".credentials.json" holding "claudeAiOauth"), a key helper ("apiKeyHelper" in
    // "settings.json") or a credential variable set in that file's "env".
    static bool signedInConfig(const QString& dir);
    // The credential variables claude takes (an API key, an auth token, an OAuth token, or a
    // switch to a cloud provider turned on) that the login shell `shell` sets when started as the
    // consoles start it, with `environment`. Only the names leave the shell, never the values.
    // None when the shell does not answer within `limit`.
    static QStringList signInVariables(const QString& shell, const std::map<std::string, std::string>& environment,
                                       std::chrono::milliseconds limit);

    // An install check, called on a worker thread.
    using InstalledProbe = std::function<bool()>;

    // Runs the install check `probe` (by default the tool detection: the login shell's answer
    // holds "claude") on a worker and calls `done` on the main thread; dropped when `context` is
    // gone by then. The tool detection never waits longer than its own time limit.
    static void checkInstalled(QObject* context, std::function<void(bool installed)> done,
                               InstalledProbe probe = {});
    // Runs signedIn() on a worker, then `done` on the main thread, as above.
    static void checkSignedIn(QObject* context, std::function<void(bool signedIn)> done);

Q_SIGNALS:
    void openChanged(bool open);

private:
    bool m_open = false;
};

} // namespace vesk
