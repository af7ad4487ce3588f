#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Builds PS4 package files for tests and benchmarks: the big-endian header,
// an entry table and a clear param.sfo, then as many bytes as the package
// declares (a sparse file on disk). Fields can be set wrong on purpose.
struct PackageMaker
{
    QByteArray contentId = "UP0002-CUSA00003_00-0000000000000000";
    QByteArray category = "gd"; // "gp" patch, "ac" add-on
    QByteArray appVersion = "01.00";
    QByteArray title = "Some Game";
    quint32 contentType = 0x1A;
    qint64 size = 1 << 20; // the file's size and the declared one unless set below
    qint64 declaredSize = -1;
    quint32 systemVersion = 0; // SYSTEM_VER (0x09008000 is 9.00); 0: not in the param.sfo

    // Layout: the entry table at 0x2A80, param.sfo after the other entries.
    quint32 tableOffset = 0x2A80;
    quint32 entryCount = 8; // the param.sfo entry is the last; 0: none at all
    quint32 sfoOffset = 0x8000;
    // Set to replace what the param.sfo would be.
    QByteArray sfoOverride;
    bool withSfo = true;

    // A param.sfo of UTF-8 text entries, in the order given.
    static QByteArray paramSfo(const QList<QPair<QByteArray, QByteArray>> &texts,
                               const QList<QPair<QByteArray, quint32>> &integers = {});
    QByteArray sfo() const;
    // The bytes up to the end of the param.sfo (what a file must start with).
    QByteArray head() const;
    // Writes the whole file: the head, then zeros (a hole) up to `size`.
    bool write(const QString &path) const;
    // Writes `bytes` zeros: a continuation part of a split set.
    static bool writePart(const QString &path, qint64 bytes);
};
