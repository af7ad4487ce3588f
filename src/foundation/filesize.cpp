/*
 * FormatFileSize divides by 1024 while the size is above 1024. Example: 1536 becomes "1.50 KB".
 * DataSizeText relies on QLocale's IEC formatting.
 */
#include "filesize.h"

#include <QLocale>

QString FormatFileSize(double size)
{
    static const char *const units[] = {"B", "KB", "MB"};
    for (const char *unit : units) {
        // Exactly 1024 stays "1024.00 B".
        if (size <= 1024)
            return QLocale().toString(size, 'f', 2) + QLatin1Char(' ') + QLatin1String(unit);
        size /= 1024;
    }
    return QLocale().toString(size, 'f', 2) + QStringLiteral(" GB");
}

QString DataSizeText(qint64 bytes, const QLocale &locale)
{
    return locale.formattedDataSize(bytes, 1, QLocale::DataSizeIecFormat);
}
