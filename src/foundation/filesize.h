#pragma once

#include <QString>

// "%.2f B" up to 1024 bytes, then KB, MB and GB (at-most comparisons), with
// the decimal separator of the user's locale.
QString FormatFileSize(double size);
