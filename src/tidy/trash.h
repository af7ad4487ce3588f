#pragma once

#include <QSet>
#include <QString>

// Where a clean-up puts a file: the system's trash (the freedesktop trash on
// Linux, with its .trashinfo; the Recycle Bin on Windows), or a set-aside
// folder ".varnock-trash" in the library folder, for volumes without a trash.
// A file is renamed into either, never copied to another volume.
namespace Trash {

enum class Place { System, SetAside };

struct Moved
{
    bool ok = false;
    QString to; // where the file is now
    QString error;
};

// Moves `path` into the system's trash.
Moved toSystemTrash(const QString &path);

// A free name in `root`'s set-aside folder for `path`, not among `taken`
// (the names chosen for the other files of a plan; it is added).
QString setAsidePath(const QString &path, const QString &root, QSet<QString> *taken);

// Where a file moved to the system's trash from `from` lies now, found from
// the trash's own records (a move whose end was not written down); the one
// of `size` bytes trashed last. Empty when it is not found.
QString findInSystemTrash(const QString &from, qint64 size);

// After `trashed` was put back: the trash's record of it goes too.
void forgetTrashRecord(const QString &trashed);

} // namespace Trash
