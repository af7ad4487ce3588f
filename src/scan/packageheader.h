#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

// What a package is, as its header or its name tells.
enum class PackageKind : quint8 {
    Game,
    Patch,
    Dlc, // an add-on
    Other,
    Part, // a continuation of a split set ("_1.pkg" ...): raw bytes, no header
};

// "game", "patch", "dlc", "other", "part": the checker's words.
QString packageKindName(PackageKind kind);

// The facts of a PS4 package header ("\x7FCNT", big-endian) and the clear
// param.sfo entry of its entry table. No key is needed: neither is encrypted.
struct PackageHeader
{
    enum Outcome : quint8 {
        NoHeader, // not a PS4 header (PS5 "\x7FFIH", a continuation part, anything else)
        Read, // every fact below was read
        Unreadable, // starts as a PS4 header but cannot be read to its end
    };
    Outcome outcome = NoHeader;
    QString problem; // why it is unreadable, for the log

    QString contentId; // "UP0002-CUSA00003_00-0000000000000000"
    QString titleId; // its characters 7 to 15: "CUSA00003"
    QString title; // TITLE
    QString version; // APP_VER when it is a dotted number, else empty
    PackageKind kind = PackageKind::Other;
    quint64 declaredSize = 0; // the whole package, all parts of a split set
    QString systemVersion; // SYSTEM_VER: "9.00"; empty when not given

    // False when the file could not be opened or read, or changed while it
    // was read: what was read is used once, never kept in the read-once table.
    // A damaged header read whole (Unreadable) is kept: reading it again
    // would find the same.
    bool whole = true;
    // The file was gone when it was to be read (it vanished mid-scan).
    bool gone = false;
};
Q_DECLARE_TYPEINFO(PackageHeader, Q_RELOCATABLE_TYPE);

// The reader reads at most this much of a file, in at most two reads: the
// header with its entry table, then the param.sfo entry when it lies further.
constexpr qint64 kPackageFirstRead = qint64(16) * 1024;
constexpr qint64 kPackageMaxParamSfo = qint64(48) * 1024;

// Bytes of the file at `offset`, at most `length`; fewer at its end or on an
// error.
using PackageReadAt = std::function<QByteArray(qint64 offset, qint64 length)>;

// Reads the header of a file of `fileSize` bytes through `readAt`. Every
// offset, count and length is checked against the file's size before use;
// nothing read is ever used to name a file.
PackageHeader readPackageHeader(qint64 fileSize, const PackageReadAt &readAt);

// The same for a file on disk. A file that cannot be opened has no header.
PackageHeader readPackageHeaderFile(const QByteArray &nativePath, qint64 fileSize);

// The same for the file `name` of an open folder (found from the folder, not
// from the whole path again).
class OpenFolder;
PackageHeader readPackageHeaderIn(const OpenFolder &folder, const QByteArray &name,
                                  qint64 fileSize);

// The same for a listed file of an open folder. The header is whole only when
// the file read still has the size and modification time of its listing once
// the read is done (else it changed meanwhile: read it again next time).
struct FolderEntry;
PackageHeader readListedPackageHeader(const OpenFolder &folder, const FolderEntry &entry);
