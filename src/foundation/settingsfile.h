#pragma once

#include "foundation/inifile.h"
#include "foundation/savefile.h"
#include "foundation/settings.h"

#include <QString>

// data/setting.ini read once, changed in memory and written once: the
// settings page saves its fifteen values with one write of the file, and a
// reader of several keys opens the file once. Keys are read from the section
// their type gives them, with their declared default for `reader` (see
// SettingKeys); an undeclared key reads as an empty or zero default.
// Main thread only, like every settings access.
//
// Every save also writes the same bytes to setting.ini.bak, the last good
// copy. A setting.ini that is empty, holds NUL bytes or is a cut-off start of
// that copy (a crash, a full disk or a copy that stopped half-way) is replaced
// by the copy, and the user is told once (SaveFailures::tell).
class SettingsFile
{
public:
    // Loads the file; a missing or unreadable file reads as all defaults.
    SettingsFile();

    // The second copy's path: setting.ini.bak beside setting.ini.
    static QString copyPath();
    // Whether `content` of setting.ini cannot be what the program last wrote
    // while `copy` (the second copy) is a good file.
    static bool isDamaged(const QByteArray &content, const QByteArray &copy);

    QString string(const QString &key, SettingReader reader = SettingReader::Program) const;
    bool boolean(const QString &key, SettingReader reader = SettingReader::Program) const;
    qint32 integer(const QString &key, SettingReader reader = SettingReader::Program) const;

    // Typed reads with the caller's default, as ReadSetting* take them.
    QString string(const QString &key, const QString &defaultValue) const;
    bool boolean(const QString &key, bool defaultValue) const;
    qint32 integer(const QString &key, qint32 defaultValue) const;

    // Changes the copy in memory; false for a key or value the file cannot
    // hold (line breaks, "=", an invisible first character).
    bool setString(const QString &key, const QString &value);
    bool setBoolean(const QString &key, bool value);
    bool setInteger(const QString &key, qint32 value);

    // Writes the file once, atomically, with every change that was accepted.
    // False when a change was refused, or when the file could not be read at
    // load or cannot be written (the file then stays as it was).
    [[nodiscard]] bool save(SaveFailure *failure = nullptr);

private:
    [[nodiscard]] std::optional<QString> raw(SettingSection section, const QString &key) const;
    [[nodiscard]] std::optional<qint32> rawInteger(SettingSection section,
                                                   const QString &key) const;
    bool set(SettingSection section, const QString &key, const QString &value);
    void useCopyWhenDamaged();

    QString m_path;
    IniFile m_ini;
    bool m_readable = false;
    bool m_refused = false;
};
