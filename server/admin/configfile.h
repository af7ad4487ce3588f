#pragma once

#include <QCommandLineOption>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class QCommandLineParser;

namespace recordd {

// The configuration file of the server: lines "key = value", where a key is the long name of a
// command-line option, and "#" starts a comment line. A flag takes true or false. Keys
// themselves are never held here: only the names of the files that hold them.
class ConfigFile
{
public:
    struct Entry
    {
        QString key;
        QString value;
        int line = 0;
    };

    // Reads `path`; every key must name one of `known`, and only those in `repeatable` may
    // appear more than once. The error names the file and the line.
    [[nodiscard]] static std::optional<ConfigFile> read(const QString &path,
                                                        const QList<QCommandLineOption> &known,
                                                        const QStringList &repeatable,
                                                        QString *error);

    const QString &path() const { return m_path; }
    // Every entry of `key`, in file order.
    std::vector<const Entry *> entries(const QString &key) const;

private:
    QString m_path;
    std::vector<Entry> m_entries;
};

// A command's options from its command line and its configuration file: an option given on the
// command line replaces the file's (all of a repeated option's values at once).
class OptionValues
{
public:
    OptionValues(const QCommandLineParser &parser, std::optional<ConfigFile> file);

    bool isSet(const QString &name) const;
    // The command line's value, else the file's, else the option's default.
    QString value(const QString &name) const;
    QStringList values(const QString &name) const;
    // Where the value came from, to begin a message about it: "--threads" or
    // "/etc/varnock/recordd.conf:7: threads".
    QString origin(const QString &name) const;

private:
    const QCommandLineParser &m_parser;
    std::optional<ConfigFile> m_file;
};

} // namespace recordd
