/*
 * Shows the save dialog, or in scripted mode hands back queued paths instead; all state lives in
 * file-level globals.
 */
#include "shell/look/savefilepicker.h"

#include <QDir>
#include <QFileDialog>
#include <QQueue>

namespace {
bool g_scripted = false;
QQueue<QString> g_paths;
QString g_lastSuggested;
} // namespace

QString SaveFilePicker::pick(QWidget *parent, const QString &suggestedPath, const QString &filter)
{
    // Recorded even in scripted mode, so a test can check which path was offered.
    g_lastSuggested = suggestedPath;
    if (g_scripted)
        return g_paths.isEmpty() ? QString() : g_paths.dequeue();
    const QString path = QFileDialog::getSaveFileName(parent, QString(), suggestedPath, filter);
    // Separators become the platform's own, so on Windows they come back as backslashes.
    return path.isEmpty() ? QString() : QDir::toNativeSeparators(path);
}

void SaveFilePicker::scriptAnswers(bool on)
{
    g_scripted = on;
    g_paths.clear();
}

void SaveFilePicker::queuePath(const QString &path)
{
    g_paths.enqueue(path);
}

QString SaveFilePicker::lastSuggestedPath()
{
    return g_lastSuggested;
}
