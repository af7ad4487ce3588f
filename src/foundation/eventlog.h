#pragma once

#include <QString>
#include <QStringList>

// The program's diagnostic trace. A line is kept only while data/log.txt
// exists; saveNow writes every kept line to that file. Callable from any thread.
void AddLog(const QString &className, const QString &stepTag, const QString &text,
            bool saveNow = false);

// "True" / "False".
QString BoolText(bool value);

namespace EventLog {
// Forgets every kept line, as at the start of a process (test hook).
void resetForTests();
// The kept lines, in order.
QStringList lines();
} // namespace EventLog
