/*
 * Builds, as paths and bytes, the three per-user files that add a folder context-menu item for
 * Linux file managers; writing them is left to the caller. entryFiles is the entry point. It
 * derives one Exec value through execCommand, which quotes the executable with execArgument and
 * then applies escapeValue, and uses that value in both desktop-entry files. The shell script
 * instead embeds the executable through shellQuote. dataHome and iconTarget give the base folder
 * and the icon destination, which the caller passes back in.
 */
#include "platform/linux/xdgfoldermenu.h"

#include <QDir>

namespace XdgFolderMenu {

namespace {

// The same text is the Name of both desktop files and the script's file name, so all three menus
// show one label.
const QString kCaption = QStringLiteral("Check Update (Brastel)");
const QString kFileStem = QStringLiteral("varnock-brastel");

// The escapes of a string value (backslash, control characters). Applied
// after the Exec quoting, as the Desktop Entry rules require.
QString escapeValue(const QString &value)
{
    QString out;
    out.reserve(value.size());
    // Walks the value once; only backslash, newline, tab and carriage return change, each into a
    // backslash pair, and every other character is copied as is.
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        default:
            out += c;
        }
    }
    // Only a leading space becomes \s, so a reader that trims values keeps it; inner spaces stay
    // as they are.
    if (out.startsWith(QLatin1Char(' ')))
        out.replace(0, 1, QStringLiteral("\\s"));
    return out;
}

} // namespace

QString dataHome()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative or empty XDG_DATA_HOME is ignored, so "data/x" falls back to the home default,
    // while "/srv/d//x/" is cleaned to "/srv/d/x".
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.local/share");
}

QString execArgument(const QString &argument)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : argument) {
        // Inside the double quotes these four characters get a backslash and a percent is doubled
        // so it forms no field code; e.g. /opt/a"b%c becomes "/opt/a\"b%%c".
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$')
            || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        else if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%'); // a literal percent is written twice
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Value escaping runs last, over the whole quoted text, so the example above ends as
    // "/opt/a\\"b%%c" and a reader undoes the two layers in reverse order.
    return escapeValue(quoted);
}

QString shellQuote(const QString &text)
{
    QString quoted = text;
    // Each single quote closes the quoted run, adds an escaped quote and reopens it: it's becomes
    // 'it'\''s'.
    quoted.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString execCommand(const QString &executable)
{
    // %f: one local path, passed as one argument whatever it contains.
    return execArgument(executable) + QStringLiteral(" %f");
}

QString iconTarget(const QString &dataHome, const QString &iconSource)
{
    // Only a .svg suffix, in any case, picks the scalable folder; any other source, whatever its
    // format, is named .png under 256x256.
    const bool svg = iconSource.endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    return dataHome
        + (svg ? QStringLiteral("/icons/hicolor/scalable/apps/varnock.svg")
               : QStringLiteral("/icons/hicolor/256x256/apps/varnock.png"));
}

QList<EntryFile> entryFiles(const QString &dataHome, const QString &executable, const QString &icon)
{
    // Computed once and shared by both desktop files, so they start the program identically.
    const QString exec = execCommand(executable);
    // The icon gets only value escaping, not Exec quoting, since Icon holds a path or name rather
    // than a command line.
    const QString iconValue = escapeValue(icon);
    QList<EntryFile> files;

    // Offered for folders in "Open With"; hidden from application menus.
    files.append(
        {dataHome + QStringLiteral("/applications/") + kFileStem + QStringLiteral(".desktop"),
         QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=%1\n"
                        "Comment=Check the game packages of this folder for updates\n"
                        "Icon=%2\n"
                        "Exec=%3\n"
                        "Terminal=false\n"
                        "NoDisplay=true\n"
                        "MimeType=inode/directory;\n")
             .arg(kCaption, iconValue, exec)
             .toUtf8(),
         false});

    // Dolphin only loads service menus that are executable.
    files.append(
        {dataHome + QStringLiteral("/kio/servicemenus/") + kFileStem + QStringLiteral(".desktop"),
         QStringLiteral("[Desktop Entry]\n"
                        "Type=Service\n"
                        "X-KDE-ServiceTypes=KonqPopupMenu/Plugin\n"
                        "MimeType=inode/directory;\n"
                        "Actions=brastel;\n"
                        "\n"
                        "[Desktop Action brastel]\n"
                        "Name=%1\n"
                        "Icon=%2\n"
                        "Exec=%3\n")
             .arg(kCaption, iconValue, exec)
             .toUtf8(),
         true});

    // Nautilus names the menu item after the script. The selection arrives as
    // arguments (names relative to the current folder for local files); it is
    // only ever expanded inside double quotes.
    files.append({dataHome + QStringLiteral("/nautilus/scripts/") + kCaption,
                  QStringLiteral("#!/bin/sh\n"
                                 "# %1: checks the selected folder's game packages.\n"
                                 "folder=$1\n"
                                 "[ -n \"$folder\" ] || exit 0\n"
                                 "case $folder in\n"
                                 "/*) ;;\n"
                                 "*) folder=$PWD/$folder ;;\n"
                                 "esac\n"
                                 "[ -d \"$folder\" ] || exit 0\n"
                                 "exec %2 \"$folder\"\n")
                      .arg(kCaption, shellQuote(executable))
                      .toUtf8(),
                  true});
    // The three files come in a fixed order: the application entry, the service menu and the
    // script, the last two flagged executable.
    return files;
}

} // namespace XdgFolderMenu
