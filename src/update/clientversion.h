#pragma once

#include <QString>

// The running program's version ("1.4.2") and its build date in the Persian
// solar calendar ("1403/06/10"). Set once at start-up, read everywhere after.
QString ClientVersion();
QString BuildDate();
void SetClientVersion(const QString &version, const QString &buildDate);
