/*
 * Collects the package files from several folders by walking each with one FolderWalk that shares
 * a package index. It stops at the first folder that fails or is missing. At the end it saves the
 * index and runs the library findings over the whole list.
 */
#include "tidy/libraryfiles.h"

#include "scan/folderwalk.h"
#include "scan/packageindex.h"

#include <QCoreApplication>
#include <QFileInfo>

bool readLibraryFiles(const QStringList &folders, QVector<PackageFile> *files, QString *error)
{
    files->clear();
    PackageIndex index;
    bool missing = false;
    QString missingFolder;
    FolderWalk walk(
        [&](WalkEvent &&e) {
            if (e.kind == WalkEvent::Package) {
                files->append(std::move(e.file));
            } else if (e.kind == WalkEvent::FolderMissing) {
                missing = true;
                missingFolder = e.text;
            }
        },
        nullptr, &index);
    for (const QString &folder : folders) {
        if (!walk.walk(folder, QString())) {
            *error = walk.error();
            return false;
        }
        // A missing folder is reported by an event rather than by walk()'s return value, so the
        // flag is checked after each folder.
        if (missing) {
            *error = QCoreApplication::translate("LibraryFiles", "This folder was not found: %1")
                         .arg(missingFolder);
            return false;
        }
    }
    (void)index.save(folders, [&walk] { walk.finishSaves(); });
    walk.finishSaves();
    findLibraryFindings(*files);
    return true;
}
