#include "common/settings.h"

#include "common/paths.h"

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
        m_settings = new QSettings(Paths::dataRoot() + QStringLiteral("/settings.ini"), QSettings::IniFormat, this);
    else
        m_settings = new QSettings(QStringLiteral("Vesk"), QStringLiteral("Vesk"), this);
}

QVariant Settings::value(const QString& key, const QVariant& fallback) const
{
    return m_settings->value(key, fallback);
}

bool Settings::boolValue(const QString& key, bool fallback) const
{
    return m_settings->value(key, fallback).toBool();
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    if (m_settings->contains(key) && m_settings->value(key) == value)
        return;
    m_settings->setValue(key, value);
    Q_EMIT changed(key);
}

} // namespace vesk
