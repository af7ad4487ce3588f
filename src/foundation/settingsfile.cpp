#include "settingsfile.h"

#include <QFileInfo>

namespace {

QString sectionName(SettingSection s)
{
    switch (s) {
    case SettingSection::StringValue:
        return QStringLiteral("StringValue");
    case SettingSection::BooleanValue:
        return QStringLiteral("BooleanValue");
    case SettingSection::LongValue:
        return QStringLiteral("LongValue");
    }
    return QString();
}

} // namespace

SettingsFile::SettingsFile()
    : m_path(settingsFilePath())
{
    m_readable = m_ini.load(m_path);
}

std::optional<QString> SettingsFile::raw(SettingSection section, const QString &key) const
{
    if (!m_readable)
        return std::nullopt;
    return m_ini.value(sectionName(section), key);
}

std::optional<qint32> SettingsFile::rawInteger(SettingSection section, const QString &key) const
{
    const auto text = raw(section, key);
    if (!text)
        return std::nullopt;
    bool ok = false;
    const int v = text->toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return qint32(v);
}

QString SettingsFile::string(const QString &key, SettingReader reader) const
{
    return string(key, SettingKeys::defaultValue(key, reader).toString());
}

bool SettingsFile::boolean(const QString &key, SettingReader reader) const
{
    return boolean(key, SettingKeys::defaultValue(key, reader).toBool());
}

qint32 SettingsFile::integer(const QString &key, SettingReader reader) const
{
    return integer(key, SettingKeys::defaultValue(key, reader).toInt());
}

QString SettingsFile::string(const QString &key, const QString &defaultValue) const
{
    return raw(SettingSection::StringValue, key).value_or(defaultValue);
}

bool SettingsFile::boolean(const QString &key, bool defaultValue) const
{
    const auto v = rawInteger(SettingSection::BooleanValue, key);
    return v ? *v != 0 : defaultValue;
}

qint32 SettingsFile::integer(const QString &key, qint32 defaultValue) const
{
    return rawInteger(SettingSection::LongValue, key).value_or(defaultValue);
}

bool SettingsFile::set(SettingSection section, const QString &key, const QString &value)
{
    const bool ok = m_ini.setValue(sectionName(section), key, value);
    m_refused = m_refused || !ok;
    return ok;
}

bool SettingsFile::setString(const QString &key, const QString &value)
{
    return set(SettingSection::StringValue, key, value);
}

bool SettingsFile::setBoolean(const QString &key, bool value)
{
    return set(SettingSection::BooleanValue, key,
               value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool SettingsFile::setInteger(const QString &key, qint32 value)
{
    return set(SettingSection::LongValue, key, QString::number(value));
}

bool SettingsFile::save()
{
    // An unreadable file would be replaced by our few keys: leave it alone.
    if (!m_readable)
        return false;
    return m_ini.save(m_path) && !m_refused;
}
