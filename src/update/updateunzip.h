#pragma once

#include "update/updatesignature.h"

#include <QString>
#include <QStringList>

// Bounds of an update archive, so that a small archive cannot fill the disk
// (a "zip bomb") or the folder with entries.
struct UnzipLimits
{
    qint64 maxTotalBytes = qint64(2) << 30; // unpacked, all entries together
    qint64 maxEntries = 20000;
};

// Whether an entry name may be unpacked below a folder on every platform: a
// relative path with "/" between its parts, no "..", ".", empty or trailing
// dot/space parts, no backslash, colon (drive letters, streams), control
// character, or character that would break a line of the installer batch.
[[nodiscard]] bool IsSafeEntryName(const QString &name);

// Unpacks the whole ZIP archive into `folder` (which should be empty),
// keeping its folder structure. The archive is refused as a whole, before a
// byte is written, when an entry name is unsafe, an entry is a symbolic link
// or other special file, encrypted, or the announced sizes or entry count
// pass `limits`; and during unpacking when an entry turns out longer than
// announced or damaged. On false `why` says what; what was written may stay
// and is for the caller to remove. `files` receives the unpacked files'
// relative paths.
[[nodiscard]] bool ExtractUpdateArchive(const QString &archive, const QString &folder,
                                        const UnzipLimits &limits, QStringList *files, QString *why,
                                        ArchiveRefusal *kind = nullptr);
