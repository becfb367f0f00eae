#pragma once
// User defaults ("liveStatus", "miniMap", "welcomeDone", ...): QSettings (organisation
// "Vesk", application "Vesk") behind one wrapper that signals each change.
#include <QObject>
#include <QSettings>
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
    // Stores the value; emits changed(key) only when it differs from the stored one.
    void setValue(const QString& key, const QVariant& value);

Q_SIGNALS:
    void changed(const QString& key);

private:
    Settings();
    QSettings* m_settings;
};

} // namespace vesk
