#pragma once

#include <QByteArray>
#include <QString>

// File operations of a tidy-up that never lose a file: a rename never
// replaces what is there, and nothing is copied.
namespace FileMove {

// A file's size and modification time as the system keeps them.
struct Stamp
{
    bool exists = false;
    bool isDir = false;
    qint64 size = -1;
    qint64 modifiedNs = 0; // since the epoch, in nanoseconds where the system has them
    bool operator==(const Stamp &o) const
    {
        return exists == o.exists && size == o.size && modifiedNs == o.modifiedNs;
    }
    bool operator!=(const Stamp &o) const { return !(*this == o); }
};
Stamp stamp(const QString &path);

enum class Outcome {
    Moved,
    TargetExists, // something is already at the new name: nothing was done
    SourceMissing,
    OtherVolume, // the new place is on another volume: nothing was done
    Failed,
};
struct Result
{
    Outcome outcome = Outcome::Failed;
    QString error; // the system's words, for the log and the reason
    bool ok() const { return outcome == Outcome::Moved; }
};

// Renames `from` to `to` in one step only when nothing is at `to`: an
// exclusive rename on Linux (with a link and unlink where the file system has
// none), a move without replace on Windows. Never copies across volumes.
Result renameNoReplace(const QString &from, const QString &to);

// stamp() and renameNoReplace() for many files in few folders: on Linux the
// folders of the last files stay open and each file is found from its folder,
// not from the whole path again. One thread at a time.
class Mover
{
public:
    Mover();
    ~Mover();
    Mover(const Mover &) = delete;
    Mover &operator=(const Mover &) = delete;

    Stamp stamp(const QString &path);
    Result renameNoReplace(const QString &from, const QString &to);

private:
    // The open folder of `path` and the name in it; -1 when it cannot be
    // opened. The folder open as `keep` stays open.
    // `*name` points into `path`.
    int folderOf(const QByteArray &path, const char **name, int keep = -1);
    // `path` in the system's encoding.
    const QByteArray &native(const QString &path);

    static constexpr int kOpen = 4;
    QByteArray m_folders[kOpen];
    int m_fds[kOpen];
    int m_next = 0;
    QString m_lastPath;
    QByteArray m_lastNative;
};

// Makes `folder` and its missing parents; the topmost one it made is in
// `*created` (empty when all were there).
bool makeFolders(const QString &folder, QString *created, QString *error);

// Removes `folder` and the folders below it that are empty; anything that
// holds a file stays.
void removeEmptyFolders(const QString &folder);

} // namespace FileMove
