#pragma once

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

// The program's diagnostic trace. A line is kept only while data/log.txt
// exists; saveNow writes every kept line to that file. Callable from any thread.
void AddLog(const QString &className, const QString &stepTag, const QString &text,
            bool saveNow = false);

// AddLog for several lines of one class ({step tag, text} each, in order) with
// one look at the log file and, with saveNow, one write: a scan logs each
// folder's files so.
void AddLogLines(const QString &className, const QVector<QPair<QString, QString>> &tagsAndTexts,
                 bool saveNow = false);

// "True" / "False".
QString BoolText(bool value);

namespace EventLog {
// Forgets every kept line, as at the start of a process (test hook).
void resetForTests();
// The kept lines, in order.
QStringList lines();
} // namespace EventLog
