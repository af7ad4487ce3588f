/*
 * Reads setting.ini into an IniFile when a SettingsFile is built, answers typed reads from the
 * section each type fixes, gathers changes in memory and writes them with save. A file that failed
 * to load leaves m_readable false, so every read gives its default and save refuses to write. When
 * the loaded file looks damaged next to setting.ini.bak, the copy replaces it in memory and on
 * disk. A refused set leaves m_refused true for the object's life.
 */
#include "settingsfile.h"

#include "foundation/eventlog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cerrno>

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
    // Reached only for a value outside the enum, and it names an empty section.
    return QString();
}

} // namespace

SettingsFile::SettingsFile()
    : m_path(settingsFilePath())
{
    m_readable = m_ini.load(m_path);
    if (m_readable)
        useCopyWhenDamaged();
}

QString SettingsFile::copyPath()
{
    return settingsFilePath() + QStringLiteral(".bak");
}

bool SettingsFile::isDamaged(const QByteArray &content, const QByteArray &copy)
{
    // Example: the copy holds the lines "[A]", "x=1" and "y=2", and the content holds only the
    // first two. The content is shorter and a start of the copy, so it counts as damaged.
    // Identical content is not shorter, and any other difference, such as a hand edit, is kept.
    if (copy.trimmed().isEmpty() || copy.contains('\0'))
        return false; // no good copy to compare with, or to go back to
    return content.trimmed().isEmpty() || content.contains('\0')
        || (content.size() < copy.size() && copy.startsWith(content));
}

void SettingsFile::useCopyWhenDamaged()
{
    IniFile copy;
    if (!QFileInfo::exists(copyPath()) || !copy.load(copyPath())
        || !isDamaged(m_ini.content(), copy.content()))
        return;
    m_ini = copy;
    SaveFailure failure;
    // Written back so that later SettingsFile objects load the good file. When that write fails,
    // this object still reads from the copy.
    const bool restored = m_ini.save(m_path, &failure);
    if (!restored)
        SaveFailures::report(failure);
    // Told once a run, though every read meets the file until it is restored.
    static std::atomic<bool> told {false};
    // exchange returns the old value, so only the first caller on any thread sees false.
    if (!told.exchange(true))
        SaveFailures::tell(QCoreApplication::translate("SettingsFile",
                                                       "The settings file %1 was damaged; its "
                                                       "last good copy is used.")
                               .arg(QDir::toNativeSeparators(m_path)));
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
    // Decimal only: text such as "0x10" or "abc" fails and reads as the default.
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
    // Any non-zero number is true, such as "2" or "-1". Text that is no number gives the default.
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

bool SettingsFile::save(SaveFailure *failure)
{
    // An unreadable file would be replaced by our few keys: leave it alone.
    if (!m_readable) {
        if (failure) {
            failure->path = m_path;
            // The load failure is reported as EACCES, with text that says the file could not be
            // read.
            failure->error = EACCES;
            failure->systemText = QStringLiteral("the file could not be read");
        }
        return false;
    }
    // The main file is written first. When that write fails, the copy is not touched and stays the
    // last good version.
    if (!m_ini.save(m_path, failure))
        return false;
    // The copy follows the file; the file is whole whatever becomes of it.
    SaveFailure copyFailure;
    // A failed copy is only logged, and save still succeeds.
    if (!m_ini.save(copyPath(), &copyFailure))
        AddLog(QStringLiteral("SettingsFile"), QStringLiteral("Save.Copy"), copyFailure.systemText,
               true);
    // A refused change returns false with `failure` unfilled, though both files now hold the
    // accepted changes.
    return !m_refused;
}
