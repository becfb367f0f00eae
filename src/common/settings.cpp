#include "common/settings.h"

#include "common/paths.h"
#include "common/std/atomic_file.h"
#include "common/std/log.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>

namespace vesk {

Settings& Settings::shared()
{
    static Settings* s = new Settings;
    return *s;
}

Settings::Settings()
{
    // With $VESK_HOME the defaults live in the data root too, so a private root is fully private.
    if (Paths::dataRootFromEnvironment())
        m_path = Paths::dataRoot() + QStringLiteral("/settings.ini");
    else
        m_path = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/Vesk/Vesk.conf");
    sync(false);
}

void Settings::sync(bool write)
{
    // The file's text goes to a scratch file of our own for QSettings to read (and to write
    // with the changes made here); the result goes back through one atomic replace.
    const auto bytes = readFile(m_path.toStdString(), /*followSymlink=*/false);
    QTemporaryFile scratch(QDir::tempPath() + QStringLiteral("/vesk-settings-XXXXXX.ini"));
    if (!scratch.open()) {
        log("could not make a scratch file for the settings: " + scratch.errorString().toStdString());
        for (auto it = m_own.cbegin(); it != m_own.cend(); ++it)
            m_values.insert(it.key(), it.value());
        return;
    }
    const QString scratchPath = scratch.fileName();
    if (bytes)
        scratch.write(bytes->data(), qint64(bytes->size()));
    scratch.close();
    {
        QSettings ini(scratchPath, QSettings::IniFormat);
        for (auto it = m_own.cbegin(); it != m_own.cend(); ++it)
            ini.setValue(it.key(), it.value());
        ini.sync();
        m_values.clear();
        for (const QString& key : ini.allKeys())
            m_values.insert(key, ini.value(key));
        if (!write)
            return;
        if (ini.status() != QSettings::NoError) {
            log("could not write the settings to a scratch file");
            return;
        }
    }
    const auto out = readFile(scratchPath.toStdString());
    if (!out) {
        log("could not read the settings back from their scratch file");
        return;
    }
    QDir().mkpath(QFileInfo(m_path).absolutePath());
    std::string error;
    if (!writeFileAtomic(m_path.toStdString(), *out, &error)) {
        log("could not save the settings: " + error);
        return;  // the changes stay in hand for the next write
    }
    // Written: from now on another process's change to these keys counts too.
    m_own.clear();
}

QVariant Settings::value(const QString& key, const QVariant& fallback) const
{
    return m_values.value(key, fallback);
}

bool Settings::boolValue(const QString& key, bool fallback) const
{
    return value(key, fallback).toBool();
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    // Compared with the file as it is now: another process may have changed the key since it
    // was last read here, and a value that only matches what was read before must still be
    // written.
    sync(false);
    if (const auto it = m_values.constFind(key); it != m_values.cend()) {
        // Values read back from a settings file come as text ("true"): compare in the new
        // value's own type.
        QVariant stored = *it;
        if (value.isValid() && stored.metaType() != value.metaType() && stored.canConvert(value.metaType()))
            stored.convert(value.metaType());
        if (stored == value)
            return;
    }
    m_own.insert(key, value);
    sync(true);
    Q_EMIT changed(key);
}

} // namespace vesk

#include "moc_settings.cpp"
