#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The folder entry "Check Update (Brastel)" for the common Linux file managers:
// a desktop entry for folders (applications/), a Dolphin service menu
// (kio/servicemenus/) and a Nautilus script (nautilus/scripts/), all below
// $XDG_DATA_HOME. Each starts the executable with the folder as its one argument.
namespace XdgFolderMenu {

struct EntryFile
{
    QString path; // absolute
    QByteArray content;
    bool executable = false;
};

// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
QString dataHome();

// One argument of an Exec key, quoted as the Desktop Entry rules want it and
// escaped for a string value, so it reaches the program unchanged.
QString execArgument(const QString &argument);
// A POSIX shell word in single quotes.
QString shellQuote(const QString &text);

// The Exec value: the executable and the folder's field code.
QString execCommand(const QString &executable);

// The entry files; icon is the Icon key's value (a path or a theme name).
QList<EntryFile> entryFiles(const QString &dataHome, const QString &executable,
                            const QString &icon);

// Where the program's icon is copied for the entries, by the source's suffix.
QString iconTarget(const QString &dataHome, const QString &iconSource);

} // namespace XdgFolderMenu
