#pragma once

#include <QString>

class QWidget;

// The "save as" file picker. Test hook: with scripted answers no dialog is
// shown; pick() returns the queued path, or an empty text (cancel) when none
// is queued.
class SaveFilePicker
{
public:
    // The chosen file's full path, or an empty text when the user cancelled.
    // `filter` as QFileDialog takes it ("CSV files (*.csv)").
    static QString pick(QWidget *parent, const QString &suggestedPath, const QString &filter);

    static void scriptAnswers(bool on);
    static void queuePath(const QString &path); // an empty text stands for "cancel"
    static QString lastSuggestedPath();
};
