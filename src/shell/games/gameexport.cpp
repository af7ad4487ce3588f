#include "shell/games/gameexport.h"

#include "foundation/eventlog.h"
#include "foundation/savefile.h"
#include "foundation/table.h"
#include "scan/gamecsv.h"
#include "shell/look/messagebox.h"
#include "shell/look/savefilepicker.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace GameExport {

namespace {
QString g_lastFolder; // where this run saved last
} // namespace

void saveRows(QWidget *parent, const Table *table, const QVector<int> &rows,
              const QVector<PackageFile> &files)
{
    // The folder saved to last, else the documents folder, else home; never
    // the working folder.
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString folder = !g_lastFolder.isEmpty() ? g_lastFolder
        : !documents.isEmpty()                     ? documents
                                                   : QDir::homePath();
    const QString suggested = QDir(folder).filePath(QStringLiteral("varnock-games.csv"));
    QString path = SaveFilePicker::pick(
        parent, suggested, QCoreApplication::translate("GameExport", "CSV files (*.csv)"));
    if (path.isEmpty())
        return;
    if (QFileInfo(path).suffix().isEmpty())
        path += QStringLiteral(".csv");
    const QByteArray csv = table
        ? GameCsv::toCsv(*table, rows, true, {GameCsv::findingsColumn(*table, files)})
        : QByteArray();
    // Checked at every step: a full disk leaves no empty file told as saved.
    SaveFailure failure;
    if (!table || !saveFile(path, csv, &failure)) {
        // The user reads a reason in the window's language; the log keeps the system's words.
        QString reason = QCoreApplication::translate("GameExport", "no games");
        if (table) {
            AddLog(QStringLiteral("GameExport"), QStringLiteral("saveRows.Error"),
                   path + QStringLiteral(": ") + failure.systemText, true);
            reason = failure.reason();
        }
        MessageBox::error(parent,
                          QCoreApplication::translate("GameExport", "Could not save %1: %2")
                              .arg(QDir::toNativeSeparators(path), reason));
        return;
    }
    g_lastFolder = QFileInfo(path).absolutePath();
    MessageBox::information(parent,
                            QCoreApplication::translate("GameExport", "Saved %Ln game(s) to %1",
                                                        nullptr, int(rows.size()))
                                .arg(QDir::toNativeSeparators(path)));
}

} // namespace GameExport
