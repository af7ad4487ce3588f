#pragma once

#include "scan/packagefile.h"

#include <QString>
#include <QStringList>
#include <QVector>

// The package files below `folders`, with the library's findings, read as a
// scan reads them (headers through the read-once table, markers made) but
// without looking any title up. False with `error` when a folder does not
// exist or cannot be read.
bool readLibraryFiles(const QStringList &folders, QVector<PackageFile> *files, QString *error);
