/*
 * Wraps the folder dialog. The start folder is the caller's, else this run's last pick, else home.
 * A scripted mode skips the dialog and returns queued answers in order. All state sits in
 * file-level globals shared by every call.
 */
#include "shell/look/folderpicker.h"

#include <QDir>
#include <QFileDialog>
#include <QQueue>

namespace {
bool g_scripted = false;
QQueue<QString> g_folders;
QString g_lastStart;
QString g_lastPicked; // this run's last choice
} // namespace

QString FolderPicker::pick(QWidget *parent, const QString &startFolder)
{
    // Never the working folder: the row's folder, else the last one picked,
    // else the home folder.
    const QString start = !startFolder.isEmpty() ? startFolder
        : !g_lastPicked.isEmpty()                ? g_lastPicked
                                                 : QDir::homePath();
    // The start folder is recorded even in scripted mode, so lastStartFolder() can report it
    // without a dialog.
    g_lastStart = start;
    if (g_scripted)
        return g_folders.isEmpty() ? QString() : g_folders.dequeue();
    const QString folder = QFileDialog::getExistingDirectory(
        parent, QString(), start, QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // Cancelling leaves g_lastPicked as it was.
    if (folder.isEmpty())
        return QString();
    // The stored folder keeps the dialog's separators, while the returned path uses native ones.
    g_lastPicked = folder;
    return QDir::toNativeSeparators(folder);
}

void FolderPicker::scriptAnswers(bool on)
{
    g_scripted = on;
    // Switching the mode either way drops any queued answers.
    g_folders.clear();
}

void FolderPicker::queueFolder(const QString &folder)
{
    g_folders.enqueue(folder);
}

QString FolderPicker::lastStartFolder()
{
    return g_lastStart;
}
