#pragma once
// The first-run welcome card's state and its two machine checks (the claude CLI is installed,
// the user is signed in to it).
#include <QObject>
#include <QString>

#include <functional>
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

    // Whether ".claude.json" (in $CLAUDE_CONFIG_DIR when set, else the home folder) is a JSON
    // object holding "oauthAccount" or "primaryApiKey". Reads the file: call it off the main
    // thread.
    static bool signedIn();
    // The same for the account file at `path`.
    static bool signedInFile(const QString& path);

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
