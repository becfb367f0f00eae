#pragma once
// User defaults ("liveStatus", "miniMap", "welcomeDone", ...) in an INI file (the data root's
// "settings.ini" under $VESK_HOME, else the organisation "Vesk", application "Vesk" file of
// QSettings), behind one wrapper that signals each change.
//
// The file is never written through: each change is written to a new file that is then renamed
// over the path (a symbolic link there is replaced, not followed), and a link at the path is
// not read either. QSettings is only the INI reader and writer, on private scratch files.
// Another process's changes are taken in before each write; the changes made here win.
#include <QHash>
#include <QObject>
#include <QString>
#include <QVariant>

namespace vesk {

class Settings : public QObject {
    Q_OBJECT
public:
    static Settings& shared();

    QVariant value(const QString& key, const QVariant& fallback = {}) const;
    bool boolValue(const QString& key, bool fallback = false) const;
    // The user default "reduceMotion" (default off): no animations while it is on.
    bool reduceMotion() const { return boolValue(QStringLiteral("reduceMotion"), false); }
    // Stores the value and writes the file at once; emits changed(key) only when it differs
    // from the stored one.
    void setValue(const QString& key, const QVariant& value);

    // The settings file.
    const QString& path() const { return m_path; }

Q_SIGNALS:
    void changed(const QString& key);

private:
    Settings();
    // Reads the file (with the changes made here on top) into m_values; writes the result back
    // when `write`.
    void sync(bool write);

    QString m_path;
    QHash<QString, QVariant> m_values;  // what the file holds, as QSettings reads it
    QHash<QString, QVariant> m_own;     // the values set by this process
};

} // namespace vesk
