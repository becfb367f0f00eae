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
    if (m_settings->contains(key)) {
        // Values read back from a settings file come as text ("true"): compare in the new
        // value's own type.
        QVariant stored = m_settings->value(key);
        if (value.isValid() && stored.metaType() != value.metaType() && stored.canConvert(value.metaType()))
            stored.convert(value.metaType());
        if (stored == value)
            return;
    }
    m_settings->setValue(key, value);
    Q_EMIT changed(key);
}

} // namespace vesk
