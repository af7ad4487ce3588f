#pragma once

#include <QLocale>
#include <QString>

// "%.2f B" up to 1024 bytes, then KB, MB and GB (at-most comparisons), with
// the decimal separator of the user's locale.
QString FormatFileSize(double size);

// A size on disk as the library's views, its export and varnock-check show it:
// powers of 1024 labelled as such ("9.8 GiB", "512 bytes"), one decimal, in the
// digits of `locale`.
QString DataSizeText(qint64 bytes, const QLocale &locale);
