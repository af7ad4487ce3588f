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
    bool ascii = false; // the name is plain ASCII (its bytes are its text)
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

// What a listing tells of each package file.
enum class ListDetail : quint8 {
    SizeAndTime, // size and modification time (one stat per package file)
    NamesOnly, // names and whether they are folders
};

// Lists a folder (not below it), without "." and "..", sorted by name without
// regard to case (ties by bytes). Links are followed to tell files from folders
// and to give a package file's size and time.
[[nodiscard]] FolderListing listFolder(const QByteArray &nativePath,
                                       ListDetail detail = ListDetail::SizeAndTime);

// A folder held open while its files are read and written by name, so that
// each name is found from the folder rather than from the whole path again.
// Where the folder cannot be held open, the whole path is used.
class OpenFolder
{
public:
    explicit OpenFolder(QByteArray nativePath);
    ~OpenFolder();
    OpenFolder(const OpenFolder &) = delete;
    OpenFolder &operator=(const OpenFolder &) = delete;

    const QByteArray &path() const { return m_path; }
    int fd() const { return m_fd; } // -1 where the folder is not held open

    // Creates or empties the file `name` in the folder (a package's marker);
    // `created`, when given, tells whether it was not there before.
    [[nodiscard]] bool writeEmptyFile(const QByteArray &name, QString *error,
                                      bool *created = nullptr) const;
    // Removes the file `name` from the folder.
    bool removeFile(const QByteArray &name) const;

private:
    QByteArray m_path;
    int m_fd = -1;
};

// Whether the package file `entry` of `folder` still has the size and
// modification time its listing gave (false when it is gone): a header read
// between the two is the file's whole header.
[[nodiscard]] bool isUnchanged(const OpenFolder &folder, const FolderEntry &entry);

// Whether a folder exists at the path (following links).
bool folderExists(const QByteArray &nativePath);

// The folder's modification time (ns since the epoch); -1 when it is no folder.
qint64 folderModified(const QByteArray &nativePath);

// Creates or empties the file (the marker of a package); `created`, when
// given, tells whether it was not there before.
[[nodiscard]] bool writeEmptyFile(const QByteArray &nativePath, QString *error,
                                  bool *created = nullptr);

// Creates the folder and its missing parents.
[[nodiscard]] bool makeFolder(const QByteArray &nativePath);

// Whether a folder exists at the path after the call: made now (with its
// missing parents; `made` is then set) or there already.
[[nodiscard]] bool ensureFolder(const QByteArray &nativePath, bool *made);

// Removes the folder when it is empty.
bool removeEmptyFolder(const QByteArray &nativePath);

QByteArray nativeJoin(const QByteArray &folder, const QByteArray &name);
