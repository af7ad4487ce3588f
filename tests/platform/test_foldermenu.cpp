/*
 * Tests the Linux folder-menu entries (desktop file, Dolphin service menu, Nautilus script)
 * written under a temporary XDG_DATA_HOME. parseExec reads an Exec value on its own by the Desktop
 * Entry rules, so the quoting of execCommand is checked against those rules and not against
 * itself. keyValue and readFile pull fields out of the written files. The fixture sets
 * XDG_DATA_HOME to a folder whose name has a space before any test writes.
 */
#include "platform/foldermenu.h"
#include "platform/linux/xdgfoldermenu.h"

#include "tempapphome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "printers.h"

namespace {

// An independent reading of an Exec value by the Desktop Entry rules: first
// the string escapes, then quoted arguments with their backslash escapes,
// then the field codes, with `folder` standing for %f.
QStringList parseExec(const QString &value, const QString &folder)
{
    // First pass: string escapes. Example: "\s" becomes a space, and "\\" becomes one backslash.
    QString unescaped;
    for (int i = 0; i < value.size(); ++i) {
        // A backslash at the very end has nothing after it to escape, so it is kept as it is.
        if (value.at(i) != QLatin1Char('\\') || i + 1 == value.size()) {
            unescaped += value.at(i);
            continue;
        }
        const QChar next = value.at(++i);
        if (next == QLatin1Char('s'))
            unescaped += QLatin1Char(' ');
        else if (next == QLatin1Char('n'))
            unescaped += QLatin1Char('\n');
        else if (next == QLatin1Char('t'))
            unescaped += QLatin1Char('\t');
        else if (next == QLatin1Char('r'))
            unescaped += QLatin1Char('\r');
        else if (next == QLatin1Char('\\'))
            unescaped += QLatin1Char('\\');
        else
            unescaped += QLatin1Char('\\') + QString(next);
    }
    QStringList args;
    QString current;
    // inArg marks an argument as started even when it is empty, so '""' yields one empty argument,
    // while runs of spaces yield none.
    bool inArg = false, quoted = false;
    for (int i = 0; i < unescaped.size(); ++i) {
        const QChar c = unescaped.at(i);
        if (quoted) {
            // Inside quotes a backslash takes the next character literally. Example: \" adds a
            // quote and does not end the argument.
            if (c == QLatin1Char('\\') && i + 1 < unescaped.size())
                current += unescaped.at(++i);
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                current += c;
        } else if (c == QLatin1Char('"')) {
            quoted = inArg = true;
        } else if (c == QLatin1Char(' ')) {
            if (inArg)
                args << current;
            current.clear();
            inArg = false;
        } else {
            current += c;
            inArg = true;
        }
    }
    if (inArg)
        args << current;
    // Only an argument that is exactly %f becomes the folder; anywhere else "%%" turns into '%'.
    // Example: ["/opt/a b/x", "%f"] becomes ["/opt/a b/x", folder].
    for (QString &arg : args) {
        if (arg == QLatin1String("%f"))
            arg = folder;
        else
            arg.replace(QStringLiteral("%%"), QStringLiteral("%"));
    }
    return args;
}

QString keyValue(const QByteArray &content, const QString &key)
{
    // Returns the value from the first line that begins with "key=". A missing key and an empty
    // value both give an empty string.
    for (const QString &line : QString::fromUtf8(content).split(QLatin1Char('\n'))) {
        if (line.startsWith(key + QLatin1Char('=')))
            return line.mid(key.size() + 1);
    }
    return QString();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    // An unreadable or missing file reads as empty, so the expectations fail instead of the test
    // stopping.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

struct Entries
{
    // The three entries, each placed relative to the data home.
    explicit Entries(const QString &dataHome)
        : desktop(dataHome + QStringLiteral("/applications/varnock-brastel.desktop"))
        , dolphin(dataHome + QStringLiteral("/kio/servicemenus/varnock-brastel.desktop"))
        , nautilus(dataHome + QStringLiteral("/nautilus/scripts/Check Update (Brastel)"))
    {
    }
    QString desktop, dolphin, nautilus;
};

class FolderMenuTest : public ::testing::Test
{
protected:
    QTemporaryDir m_dir;
    // m_dir is declared first so it exists before m_dataHome is built from it. m_xdg then points
    // XDG_DATA_HOME there for the whole lifetime of the test.
    QString m_dataHome = m_dir.filePath(QStringLiteral("data home"));
    ScopedEnv m_xdg {"XDG_DATA_HOME", m_dataHome};
    TempAppHome m_home;
};

} // namespace

TEST(XdgFolderMenu, ExecArgumentsReachTheProgramWhole)
{
    // Spaces, quotes, shell characters, a literal "100%" and "%f", non-ASCII text, and a leading
    // blank and tab: each path must come back as one whole argument.
    const QString executables[] = {
        QStringLiteral("/opt/Varnock Games/varnock"),
        QStringLiteral("/opt/it's \"here\"/varnock"),
        QStringLiteral("/opt/$HOME/`id`/back\\slash/100%/%f/varnock"),
        QString::fromUtf8("/opt/بازی/varnock"),
        QStringLiteral(" /leading blank/and\ttab"),
    };
    const QString folder = QStringLiteral("/games/a folder");
    for (const QString &exe : executables) {
        const QString exec = XdgFolderMenu::execCommand(exe);
        EXPECT_EQ(parseExec(exec, folder), QStringList({exe, folder})) << exec.toStdString();
    }
}

TEST_F(FolderMenuTest, EntriesPointAtTheExecutableThatRanLast)
{
    // The log starts out empty, so the checks at the end see only this test's lines.
    QFile(m_home.filePath(QStringLiteral("data/log.txt"))).remove();
    ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
    const QString icon = m_dir.filePath(QStringLiteral("varnock.svg"));
    ASSERT_TRUE(QFile(icon).open(QIODevice::WriteOnly));
    const Entries entries(m_dataHome);

    // Writing twice checks that the second run replaces every entry, not just adds one.
    for (const QString &exe :
         {QStringLiteral("/opt/old place/varnock"), QStringLiteral("/opt/new \"place\"/varnock")}) {
        ASSERT_EQ(SetUpdateGameOnFolderMenu({exe, icon}), FolderMenuResult::Written);

        for (const QString &path : {entries.desktop, entries.dolphin}) {
            const QByteArray content = readFile(path);
            EXPECT_EQ(parseExec(keyValue(content, QStringLiteral("Exec")), QStringLiteral("/f")),
                      QStringList({exe, QStringLiteral("/f")}))
                << path.toStdString();
            EXPECT_EQ(keyValue(content, QStringLiteral("Name")),
                      QStringLiteral("Check Update (Brastel)"));
            EXPECT_EQ(keyValue(content, QStringLiteral("MimeType")),
                      QStringLiteral("inode/directory;"));
            EXPECT_EQ(keyValue(content, QStringLiteral("Icon")),
                      m_dataHome + QStringLiteral("/icons/hicolor/scalable/apps/varnock.svg"));
        }
        EXPECT_EQ(keyValue(readFile(entries.desktop), QStringLiteral("NoDisplay")),
                  QStringLiteral("true"));
        // The Nautilus script embeds the shell-quoted executable, not the Exec form.
        EXPECT_TRUE(readFile(entries.nautilus).contains(XdgFolderMenu::shellQuote(exe).toUtf8()));
    }
    // File managers ignore service menus and scripts that are not executable.
    EXPECT_TRUE(QFileInfo(entries.dolphin).isExecutable());
    EXPECT_TRUE(QFileInfo(entries.nautilus).isExecutable());
    EXPECT_TRUE(
        QFileInfo::exists(m_dataHome + QStringLiteral("/icons/hicolor/scalable/apps/varnock.svg")));

    // The log carries the Exec value of the last run, after the prefix shown.
    const QByteArray log = m_home.readFile(QStringLiteral("data/log.txt"));
    EXPECT_TRUE(log.contains(
        "Utility.SetUpdateGameOnFolderMenu.WriteString.Default: "
        + XdgFolderMenu::execCommand(QStringLiteral("/opt/new \"place\"/varnock")).toUtf8()));
    EXPECT_TRUE(log.contains("Utility.SetUpdateGameOnFolderMenu: End"));
}

TEST_F(FolderMenuTest, NautilusScriptPassesTheSelectedFolderAsData)
{
    // A stand-in for the program that records its arguments, in a folder whose
    // name needs quoting itself.
    const QString binDir = m_dir.filePath(QStringLiteral("it's \"bin\" $dir"));
    ASSERT_TRUE(QDir().mkpath(binDir));
    const QString exe = binDir + QStringLiteral("/varnock");
    {
        QFile fake(exe);
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        // The program writes each argument followed by a NUL to $ARGS_OUT, so any splitting or
        // change of an argument shows up.
        fake.write("#!/bin/sh\nprintf '%s\\0' \"$@\" > \"$ARGS_OUT\"\n");
        fake.setPermissions(fake.permissions() | QFile::ExeOwner | QFile::ExeUser);
    }
    ASSERT_EQ(SetUpdateGameOnFolderMenu({exe, QString()}), FolderMenuResult::Written);

    const QString parent = m_dir.filePath(QStringLiteral("games"));
    // The folder name holds command substitutions, backticks, quotes and a newline. It must reach
    // the program as data, and no "pwned" file may appear.
    const QString name = QStringLiteral("PS4 $(touch pwned) `touch pwned` \"quoted\" it's\nnext");
    ASSERT_TRUE(QDir(parent).mkpath(name));
    const QString argsOut = m_dir.filePath(QStringLiteral("args"));

    // Nautilus passes local names relative to the current folder; absolute ones must work too.
    const struct
    {
        QString argument;
        QString workingDir;
    } calls[] = {{parent + QLatin1Char('/') + name, m_dir.path()}, {name, parent}};
    for (const auto &call : calls) {
        QFile::remove(argsOut);
        QProcess script;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ARGS_OUT"), argsOut);
        script.setProcessEnvironment(env);
        script.setWorkingDirectory(call.workingDir);
        script.start(Entries(m_dataHome).nautilus, {call.argument});
        ASSERT_TRUE(script.waitForFinished(10000));
        EXPECT_EQ(script.exitCode(), 0);
        // Both calls must deliver the same absolute path, which means the relative name was
        // resolved against the working folder.
        EXPECT_EQ(readFile(argsOut), (parent + QLatin1Char('/') + name).toUtf8() + '\0');
    }
    EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("pwned"))));

    // A file, or nothing, selected: the program is not started.
    QFile::remove(argsOut);
    const QString file = m_dir.filePath(QStringLiteral("some.pkg"));
    ASSERT_TRUE(QFile(file).open(QIODevice::WriteOnly));
    // A regular file, or no argument at all, must leave no ARGS_OUT file behind.
    for (const QStringList &args : {QStringList {file}, QStringList {}}) {
        QProcess script;
        script.start(Entries(m_dataHome).nautilus, args);
        ASSERT_TRUE(script.waitForFinished(10000));
        EXPECT_FALSE(QFileInfo::exists(argsOut));
    }
}

TEST_F(FolderMenuTest, UnwritableEntriesAskForAdministratorOnlyWhenNoneExists)
{
    // Runs as any user, root included: a folder cannot be made below a file,
    // and a file cannot replace a folder.
    const QString blocker = m_dir.filePath(QStringLiteral("a file"));
    ASSERT_TRUE(QFile(blocker).open(QIODevice::WriteOnly));
    {
        // A data home below a regular file can never be created, so the call reports
        // NeedsAdministrator.
        ScopedEnv below(("XDG_DATA_HOME"), blocker + QStringLiteral("/share"));
        EXPECT_EQ(SetUpdateGameOnFolderMenu({QStringLiteral("/opt/varnock"), QString()}),
                  FolderMenuResult::NeedsAdministrator);
    }

    const Entries entries(m_dataHome);
    ASSERT_EQ(SetUpdateGameOnFolderMenu({QStringLiteral("/opt/varnock"), QString()}),
              FolderMenuResult::Written);
    ASSERT_TRUE(QFile::remove(entries.nautilus));
    // A folder now stands where the script belongs. The write fails, but an entry exists, so the
    // result is KeptExisting and not NeedsAdministrator.
    ASSERT_TRUE(QDir().mkpath(entries.nautilus)); // in the way, but an entry is there
    EXPECT_EQ(SetUpdateGameOnFolderMenu({QStringLiteral("/opt/elsewhere/varnock"), QString()}),
              FolderMenuResult::KeptExisting);
    // What could be written still follows the new executable.
    EXPECT_TRUE(readFile(entries.desktop).contains("/opt/elsewhere/varnock"));
}
