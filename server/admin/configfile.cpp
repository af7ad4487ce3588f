/*
 * Reads a key = value configuration file against the program's command-line options and answers
 * option lookups with the command line first and the file second. ConfigFile::read stops at the
 * first bad line with a file:line message and keeps each accepted entry with its line number.
 * OptionValues holds a reference to the parser, so the parser must outlive it.
 */
#include "admin/configfile.h"

#include <QCommandLineParser>
#include <QFile>

namespace recordd {

namespace {

const QCommandLineOption *optionNamed(const QList<QCommandLineOption> &options, const QString &key)
{
    for (const QCommandLineOption &option : options) {
        // names() holds every alias of the option, so a file may use any of them.
        if (option.names().contains(key))
            return &option;
    }
    return nullptr;
}

} // namespace

std::optional<ConfigFile> ConfigFile::read(const QString &path,
                                           const QList<QCommandLineOption> &known,
                                           const QStringList &repeatable, QString *error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        *error = QStringLiteral("cannot read the configuration file %1: %2")
                     .arg(path, f.errorString());
        return std::nullopt;
    }
    ConfigFile config;
    config.m_path = path;
    int number = 0;
    while (!f.atEnd()) {
        ++number;
        // number counts every line, blank and comment lines included, so messages point at the
        // real line.
        const QString line = QString::fromUtf8(f.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("%1:%2: ").arg(path).arg(number);
        // Only the first = splits, so a value may itself contain =.
        const int equals = line.indexOf(QLatin1Char('='));
        if (equals < 0) {
            *error = where + QStringLiteral("expected \"key = value\"");
            return std::nullopt;
        }
        Entry entry {line.left(equals).trimmed(), line.mid(equals + 1).trimmed(), number};
        // api-key and admin-key are refused even though they name known options.
        if (entry.key == QLatin1String("api-key") || entry.key == QLatin1String("admin-key")) {
            *error = where
                + QStringLiteral("keys are read from key files only: use %1-file").arg(entry.key);
            return std::nullopt;
        }
        const QCommandLineOption *option = optionNamed(known, entry.key);
        if (!option) {
            *error = where + QStringLiteral("unknown key \"%1\"").arg(entry.key.left(64));
            return std::nullopt;
        }
        // An option without a value name is a switch: the value must be one of the words below,
        // exactly as written, and a false value stores no entry, so the switch reads as unset.
        if (option->valueName().isEmpty()) {
            static const QStringList yes {QStringLiteral("true"), QStringLiteral("yes"),
                                          QStringLiteral("on"), QStringLiteral("1")};
            static const QStringList no {QStringLiteral("false"), QStringLiteral("no"),
                                         QStringLiteral("off"), QStringLiteral("0")};
            if (!yes.contains(entry.value) && !no.contains(entry.value)) {
                *error = where + QStringLiteral("%1 wants true or false").arg(entry.key);
                return std::nullopt;
            }
            if (no.contains(entry.value))
                continue;
        } else if (entry.value.isEmpty()) {
            *error = where + QStringLiteral("%1 wants a value").arg(entry.key);
            return std::nullopt;
        }
        // Keys outside repeatable may appear once; a second one fails, citing the first line.
        if (!repeatable.contains(entry.key)) {
            for (const Entry &earlier : config.m_entries) {
                if (earlier.key == entry.key) {
                    *error = where
                        + QStringLiteral("%1 is already set on line %2")
                              .arg(entry.key)
                              .arg(earlier.line);
                    return std::nullopt;
                }
            }
        }
        config.m_entries.push_back(std::move(entry));
    }
    return config;
}

std::vector<const ConfigFile::Entry *> ConfigFile::entries(const QString &key) const
{
    std::vector<const Entry *> found;
    for (const Entry &entry : m_entries) {
        if (entry.key == key)
            found.push_back(&entry);
    }
    return found;
}

OptionValues::OptionValues(const QCommandLineParser &parser, std::optional<ConfigFile> file)
    : m_parser(parser)
    , m_file(std::move(file))
{
}

bool OptionValues::isSet(const QString &name) const
{
    return m_parser.isSet(name) || (m_file && !m_file->entries(name).empty());
}

QString OptionValues::value(const QString &name) const
{
    const QStringList all = values(name);
    // With several values the last one wins.
    return all.isEmpty() ? QString() : all.last();
}

QStringList OptionValues::values(const QString &name) const
{
    // A value on the command line replaces all file entries for that name; the two are never
    // merged.
    if (!m_parser.isSet(name) && m_file) {
        QStringList fromFile;
        for (const ConfigFile::Entry *entry : m_file->entries(name))
            fromFile.append(entry->value);
        if (!fromFile.isEmpty())
            return fromFile;
    }
    return m_parser.values(name);
}

QString OptionValues::origin(const QString &name) const
{
    // Names the file and line of the last entry for the name, or --name when the command line set
    // it or nothing did.
    if (!m_parser.isSet(name) && m_file) {
        const auto entries = m_file->entries(name);
        if (!entries.empty())
            return QStringLiteral("%1:%2: %3")
                .arg(m_file->path())
                .arg(entries.back()->line)
                .arg(name);
    }
    return QStringLiteral("--") + name;
}

} // namespace recordd
