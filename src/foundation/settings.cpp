/*
 * Answers the program's settings calls by building a fresh SettingsFile for each one, so every
 * read loads setting.ini anew and every write loads the file, changes one key and saves at once.
 * Save failures that name a file go to SaveFailures, while a value the file refuses only returns
 * false. SettingKeys::all holds the declared keys, built once, and defaultValue picks from them
 * the default for a given reader. The settingString family passes that reader on to SettingsFile.
 */
#include "settings.h"

#include "apppath.h"
#include "settingsfile.h"

#include <QCoreApplication>
#include <QLocale>

namespace {

// A single setting written: a failure is told like any other save's.
bool saveTelling(SettingsFile &f)
{
    SaveFailure failure;
    if (f.save(&failure))
        return true;
    // Only a failure that names a file is reported: SettingsFile::save can return false for a
    // refused change without filling `failure`, and that case is only returned.
    if (!failure.path.isEmpty())
        SaveFailures::report(failure);
    return false;
}

} // namespace

QString settingsFilePath()
{
    return GetAppPath(QStringLiteral("data"), AppStore::Settings) + QStringLiteral("setting.ini");
}

QString ReadSettingString(const QString &key, const QString &defaultValue)
{
    return SettingsFile().string(key, defaultValue);
}

bool WriteSettingString(const QString &key, const QString &value)
{
    SettingsFile f;
    // A refused value stops at setString, so for it the file is not written at all.
    return f.setString(key, value) && saveTelling(f);
}

bool ReadSettingBool(const QString &key, bool defaultValue)
{
    return SettingsFile().boolean(key, defaultValue);
}

bool WriteSettingBool(const QString &key, bool value)
{
    SettingsFile f;
    return f.setBoolean(key, value) && saveTelling(f);
}

qint32 ReadSettingLong(const QString &key, qint32 defaultValue)
{
    return SettingsFile().integer(key, defaultValue);
}

bool WriteSettingLong(const QString &key, qint32 value)
{
    SettingsFile f;
    return f.setInteger(key, value) && saveTelling(f);
}

namespace SettingKeys {

const QVector<SettingKeyInfo> &all()
{
    // Built once on first use, and C++ makes this initialisation thread-safe. The vector holds 25
    // entries, rows 1 to 5 of each row key first, and is never changed afterwards.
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
        k.append({language(), SettingSection::StringValue, QString(), QVariant()});
        return k;
    }();
    return keys;
}

// A linear search. The pointer points into the static vector and stays valid for the whole run.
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
    // An undeclared key gives an invalid QVariant, which the typed readers turn into "", false or
    // 0.
    if (!k)
        return QVariant();
    // Only SettingsPage has its own defaults, and ScanRun and Program both fall through. For
    // example, isPath(1) reads true on the settings page and false elsewhere.
    if (reader == SettingReader::SettingsPage && k->settingsPageDefault.isValid())
        return k->settingsPageDefault;
    // A category never named reads in the window's language.
    for (int row = 1; row <= folderRows; ++row) {
        if (key == category(row))
            return QCoreApplication::translate("SettingKeys", "Category %1")
                .arg(QLocale().toString(row));
    }
    return k->defaultValue;
}

} // namespace SettingKeys

QString settingString(const QString &key, SettingReader reader)
{
    return SettingsFile().string(key, reader);
}

bool settingBool(const QString &key, SettingReader reader)
{
    return SettingsFile().boolean(key, reader);
}

qint32 settingLong(const QString &key, SettingReader reader)
{
    return SettingsFile().integer(key, reader);
}
