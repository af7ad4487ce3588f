#include "settings.h"

#include "apppath.h"
#include "inifile.h"

#include <QFileInfo>

#include <optional>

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

std::optional<QString> readRaw(SettingSection section, const QString &key)
{
    const QString path = settingsFilePath();
    if (!QFileInfo::exists(path))
        return std::nullopt;
    IniFile ini;
    if (!ini.load(path))
        return std::nullopt;
    return ini.value(sectionName(section), key);
}

std::optional<qint32> readInt(SettingSection section, const QString &key)
{
    const auto raw = readRaw(section, key);
    if (!raw)
        return std::nullopt;
    bool ok = false;
    const int v = raw->toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return qint32(v);
}

bool writeRaw(SettingSection section, const QString &key, const QString &value)
{
    const QString path = settingsFilePath();
    IniFile ini;
    return ini.load(path) && ini.setValue(sectionName(section), key, value) && ini.save(path);
}

} // namespace

QString settingsFilePath()
{
    return GetAppPath(QStringLiteral("data")) + QStringLiteral("setting.ini");
}

QString ReadSettingString(const QString &key, const QString &defaultValue)
{
    return readRaw(SettingSection::StringValue, key).value_or(defaultValue);
}

bool WriteSettingString(const QString &key, const QString &value)
{
    return writeRaw(SettingSection::StringValue, key, value);
}

bool ReadSettingBool(const QString &key, bool defaultValue)
{
    const auto v = readInt(SettingSection::BooleanValue, key);
    return v ? *v != 0 : defaultValue;
}

bool WriteSettingBool(const QString &key, bool value)
{
    return writeRaw(SettingSection::BooleanValue, key,
                    value ? QStringLiteral("1") : QStringLiteral("0"));
}

qint32 ReadSettingLong(const QString &key, qint32 defaultValue)
{
    return readInt(SettingSection::LongValue, key).value_or(defaultValue);
}

bool WriteSettingLong(const QString &key, qint32 value)
{
    return writeRaw(SettingSection::LongValue, key, QString::number(value));
}

namespace SettingKeys {

const QVector<SettingKeyInfo> &all()
{
    static const QVector<SettingKeyInfo> keys = [] {
        QVector<SettingKeyInfo> k;
        for (int row = 1; row <= folderRows; ++row)
            k.append({path(row), SettingSection::StringValue, QString(), QVariant()});
        for (int row = 1; row <= folderRows; ++row)
            k.append({category(row), SettingSection::StringValue,
                      QStringLiteral("Category %1").arg(row), QVariant()});
        // A first run shows row 1 ticked on the settings page, while a scan
        // treats every flag that was never saved as off.
        for (int row = 1; row <= folderRows; ++row)
            k.append({isPath(row), SettingSection::BooleanValue, false,
                      row == 1 ? QVariant(true) : QVariant()});
        k.append({themeName(), SettingSection::StringValue, QStringLiteral("Aqua Light Slate"),
                  QVariant()});
        k.append({themeIndex(), SettingSection::LongValue, 0, QVariant()});
        k.append({cacheMaxAgeHours(), SettingSection::LongValue, 24, QVariant()});
        // No default position: a window never placed opens centred.
        for (const QString &key : {windowLeft(), windowTop(), windowWidth(), windowHeight()})
            k.append({key, SettingSection::LongValue, QVariant(), QVariant()});
        k.append({windowMaximized(), SettingSection::BooleanValue, false, QVariant()});
        k.append({lookupThreads(), SettingSection::LongValue, 8, QVariant()});
        return k;
    }();
    return keys;
}

const SettingKeyInfo *find(const QString &key)
{
    for (const SettingKeyInfo &k : all()) {
        if (k.key == key)
            return &k;
    }
    return nullptr;
}

QVariant defaultValue(const QString &key, SettingReader reader)
{
    const SettingKeyInfo *k = find(key);
    if (!k)
        return QVariant();
    if (reader == SettingReader::SettingsPage && k->settingsPageDefault.isValid())
        return k->settingsPageDefault;
    return k->defaultValue;
}

} // namespace SettingKeys

QString settingString(const QString &key, SettingReader reader)
{
    return ReadSettingString(key, SettingKeys::defaultValue(key, reader).toString());
}

bool settingBool(const QString &key, SettingReader reader)
{
    return ReadSettingBool(key, SettingKeys::defaultValue(key, reader).toBool());
}

qint32 settingLong(const QString &key, SettingReader reader)
{
    return ReadSettingLong(key, SettingKeys::defaultValue(key, reader).toInt());
}
