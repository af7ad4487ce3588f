#pragma once

#include <QString>
#include <QVariant>
#include <QVector>

// The user's settings in data/setting.ini below the application folder. No
// copy is kept in memory: every call opens the file, so a value written is
// seen by the next read anywhere. Reads never create the file and give the
// default on any error; writes return false on any error. Main thread only.
//
// The section is fixed by the value type: StringValue, BooleanValue (stored
// "1"/"0", read as an integer, non-zero is true) and LongValue (decimal).
QString ReadSettingString(const QString &key, const QString &defaultValue);
bool WriteSettingString(const QString &key, const QString &value);
bool ReadSettingBool(const QString &key, bool defaultValue);
bool WriteSettingBool(const QString &key, bool value);
qint32 ReadSettingLong(const QString &key, qint32 defaultValue);
bool WriteSettingLong(const QString &key, qint32 value);

// The path of setting.ini (the data folder is created when missing).
QString settingsFilePath();

// Every key the program uses, declared once with its section and defaults.
enum class SettingSection { StringValue, BooleanValue, LongValue };

// Who reads a key: the few keys whose default differs by reader say so.
enum class SettingReader { Program, SettingsPage, ScanRun };

struct SettingKeyInfo
{
    QString key;
    SettingSection section;
    QVariant defaultValue; // for every reader without its own
    QVariant settingsPageDefault; // invalid: as defaultValue
};

namespace SettingKeys {
inline QString path(int row)
{
    return QStringLiteral("Path%1").arg(row);
}
inline QString category(int row)
{
    return QStringLiteral("Category%1").arg(row);
}
inline QString isPath(int row)
{
    return QStringLiteral("isPath%1").arg(row);
}
inline QString themeName()
{
    return QStringLiteral("themeName");
}
inline QString themeIndex()
{
    return QStringLiteral("themeIndex");
}
inline QString cacheMaxAgeHours()
{
    return QStringLiteral("cacheMaxAgeHours");
}
// The main window's normal geometry and maximised state, written at close.
inline QString windowLeft()
{
    return QStringLiteral("windowLeft");
}
inline QString windowTop()
{
    return QStringLiteral("windowTop");
}
inline QString windowWidth()
{
    return QStringLiteral("windowWidth");
}
inline QString windowHeight()
{
    return QStringLiteral("windowHeight");
}
inline QString windowMaximized()
{
    return QStringLiteral("windowMaximized");
}
// Title lookups of a scan run at once (LongValue, default 8).
inline QString lookupThreads()
{
    return QStringLiteral("lookupThreads");
}
// The interface language: empty for the system's, "en" or "fa" (StringValue).
inline QString language()
{
    return QStringLiteral("language");
}
constexpr int folderRows = 5;

const QVector<SettingKeyInfo> &all();
// nullptr for a key the program does not know.
const SettingKeyInfo *find(const QString &key);
QVariant defaultValue(const QString &key, SettingReader reader = SettingReader::Program);
} // namespace SettingKeys

// Reads a declared key from its own section with its default for `reader`.
QString settingString(const QString &key, SettingReader reader = SettingReader::Program);
bool settingBool(const QString &key, SettingReader reader = SettingReader::Program);
qint32 settingLong(const QString &key, SettingReader reader = SettingReader::Program);
