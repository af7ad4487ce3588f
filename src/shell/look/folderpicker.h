#pragma once

#include <QString>

class QWidget;

// The folder picker (folders only). Test hook: with scripted answers no dialog
// is shown; pick() returns the queued folder, or an empty text (cancel) when
// none is queued.
class FolderPicker
{
public:
    // The chosen folder's full path, or an empty text when the user cancelled.
    static QString pick(QWidget *parent, const QString &startFolder);

    static void scriptAnswers(bool on);
    static void queueFolder(const QString &folder); // an empty text stands for "cancel"
    static QString lastStartFolder();
};
