#pragma once

#include "scan/packagefile.h"

#include <QByteArray>
#include <QHash>
#include <QPair>
#include <QSet>
#include <QString>
#include <QVector>

#include <atomic>
#include <functional>

// One thing a walk of package folders met, in the order met.
struct WalkEvent
{
    enum Kind {
        Package, // a package of a title: code, version, platform, category, folder
        NotRecognised, // a "*.pkg" file without a title ID: text is its path
        FolderMissing, // a folder that does not exist: text is the folder
        SubfolderCount, // number: the subfolders of the folder being walked
        SubfolderDone, // number: how many of them are walked
    };
    Kind kind = Package;
    QString code, version, platform, category, folder;
    // Package: the file, and whether it adds or updates its title's row (a
    // continuation part of a set whose first part was met does not).
    PackageFile file;
    bool addsRow = true;
    QString text;
    int number = 0;
};
Q_DECLARE_TYPEINFO(WalkEvent, Q_RELOCATABLE_TYPE);

// Walks a package folder and every folder below it, depth first, the package
// files of a folder before its subfolders, and writes the empty marker file of
// every package into data/game/all/<last component of the folder>. A package's
// facts come from its header (through the read-once table, when given), else
// from its name. Touches no
// table and no widget: what it meets goes to the sink, so it can run on a
// worker. Logs its steps as the scan does ("FindGameOfFolder.*"), saving
// each folder's lines together.
//
// Entries are met in the order NTFS lists them, by name compared without
// regard to case, on every platform. Names that are not valid UTF-8 are still
// walked and their markers keep the exact bytes; texts carry U+FFFD.
class PackageIndex;

class FolderWalk
{
public:
    using Sink = std::function<void(WalkEvent &&event)>;

    // `cancel`, when given, ends the walk early once it is set (not an error).
    explicit FolderWalk(Sink sink, const std::atomic<bool> *cancel = nullptr,
                        PackageIndex *index = nullptr);

    // False when a folder cannot be listed or a marker cannot be written:
    // the whole run must end, and error() tells why. A folder that does not
    // exist is told to the sink and skipped.
    bool walk(const QString &folder, const QString &category);
    QString error() const { return m_error; }

private:
    bool walkFolder(const QByteArray &nativePath, const QString &folder,
                    const QByteArray &markerName, const QString &category);
    // The marker files already in a marker folder, listed once per walk; the
    // folder is made when missing (null when it cannot be).
    QSet<QByteArray> *markersIn(const QByteArray &markerFolder);
    // Lines are kept and saved a folder at a time ("FindGameOfFolder.*").
    void log(const QString &tag, const QString &text);
    void flushLog();
    bool cancelled() const { return m_cancel && m_cancel->load(std::memory_order_relaxed); }

    Sink m_sink;
    const std::atomic<bool> *m_cancel;
    PackageIndex *m_index;
    QString m_error;
    // Folders being walked, to stop at a link back to one of them.
    QSet<QPair<quint64, quint64>> m_ancestors;
    QHash<QByteArray, QSet<QByteArray>> m_markers;
    QVector<QPair<QString, QString>> m_logLines;
};
