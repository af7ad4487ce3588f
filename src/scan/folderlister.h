#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>

// One entry of a folder, with its name as the file system stores it (bytes on
// Unix) and as text.
struct FolderEntry
{
    QByteArray nativeName;
    QString name;
    bool isDir = false;
    // Package files ("*.pkg") only: size in bytes and modification time (ns
    // since the epoch); -1 and 0 for other entries.
    qint64 size = -1;
    qint64 modified = 0;
};

struct FolderListing
{
    bool ok = false;
    QString error; // why the folder could not be listed
    QVector<FolderEntry> entries;
    quint64 device = 0, inode = 0; // identity of the folder, to notice link cycles
};

// Lists a folder (not below it), without "." and "..", sorted by name without
// regard to case (ties by bytes). Links are followed to tell files from folders
// and to give a package file's size and time.
[[nodiscard]] FolderListing listFolder(const QByteArray &nativePath);

// Whether a folder exists at the path (following links).
bool folderExists(const QByteArray &nativePath);

// Creates or empties the file (the marker of a package).
[[nodiscard]] bool writeEmptyFile(const QByteArray &nativePath, QString *error);

// Creates the folder and its missing parents.
[[nodiscard]] bool makeFolder(const QByteArray &nativePath);

QByteArray nativeJoin(const QByteArray &folder, const QByteArray &name);
