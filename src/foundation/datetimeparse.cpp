#include "datetimeparse.h"

#include <QStringList>

std::optional<QDateTime> ParseDateTime(const QString &text, const QString &dateFormat,
                                       const QString &timeFormat)
{
    // Qt's one-letter fields read one or two digits; the two-letter ones
    // insist on two, which the record server does not always send.
    auto lenient = [](QString f) {
        for (const char *pair : {"dd", "MM", "hh", "HH", "mm", "ss"}) {
            const QString two = QString::fromLatin1(pair);
            f.replace(two, two.left(1));
        }
        return f;
    };
    const QString t = text.trimmed();
    const QStringList formats = {dateFormat + QLatin1Char(' ') + timeFormat,
                                 lenient(dateFormat) + QLatin1Char(' ') + lenient(timeFormat),
                                 dateFormat, lenient(dateFormat)};
    for (const QString &f : formats) {
        const QDateTime dt = QDateTime::fromString(t, f);
        if (dt.isValid())
            return dt;
    }
    return std::nullopt;
}
