#pragma once
// What the benches that run the whole application share: its environment before the
// application object is made.
#include <QDir>
#include <QTemporaryDir>

#include <unistd.h>

namespace vesk::bench {

// Offscreen unless a display is named; HOME and the data root in `root`; the web engine
// without its sandbox when run as root (it refuses the sandbox to root; the application itself
// never turns it off).
inline void privateApplicationEnvironment(const QTemporaryDir& root)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QString home = root.path() + QStringLiteral("/home");
    const QString data = root.path() + QStringLiteral("/vhome");
    QDir().mkpath(home);
    QDir().mkpath(data);
    qputenv("HOME", home.toUtf8());
    qputenv("VESK_HOME", data.toUtf8());
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

} // namespace vesk::bench
