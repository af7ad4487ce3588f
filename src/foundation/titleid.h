#pragma once

#include <QString>

// A title ID as the catalogues know it: "CUSA" (PS4) or "PPSA" (PS5) and
// exactly five digits, in upper case.
[[nodiscard]] bool isWellFormedTitleId(const QString &code);

// "PS5" for a PPSA title, "PS4" for anything else.
QString platformOfTitleId(const QString &code);
