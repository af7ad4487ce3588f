/*
 * Wraps the native folder dialog with a scripted mode in which pick returns queued answers in
 * order instead of opening a dialog. Every call records its start folder for lastStartFolder. The
 * state lives in file-level globals shared by all callers.
 */
#include "shell/folderpicker.h"

#include <QDir>
#include <QFileDialog>
#include <QQueue>

namespace {
bool g_scripted = false;
QQueue<QString> g_folders;
QString g_lastStart;
} // namespace

QString FolderPicker::pick(QWidget *parent, const QString &startFolder)
{
    g_lastStart = startFolder;
    // An empty queue gives a null string, the same result as a cancelled dialog.
    if (g_scripted)
        return g_folders.isEmpty() ? QString() : g_folders.dequeue();
    const QString folder = QFileDialog::getExistingDirectory(
        parent, QString(), startFolder,
        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
    // A cancelled dialog gives an empty string; a chosen path comes back with the platform's
    // separators.
    return folder.isEmpty() ? QString() : QDir::toNativeSeparators(folder);
}

void FolderPicker::scriptAnswers(bool on)
{
    g_scripted = on;
    // Switching the mode either way drops any answers left over from earlier.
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
