/*
 * Keeps the record server's date text behind one mutex and builds TMyDate values from it, falling
 * back to the local clock. GetCurrentDate reads the text, starts a background fetch while it is
 * empty, and combines the server's date with the local time of day. Fetches run on the shared
 * worker pool. Each one carries a token from g_workers in its capture, which is what waitForAll
 * waits on. Execute stores whatever text the answer's member holds.
 */
#include "net/servertime.h"

#include "foundation/handover.h"
#include "foundation/workercount.h"
#include "net/espoobject.h"

#include <QCalendar>
#include <QMutex>
#include <QMutexLocker>

#include <exception>

namespace {

QMutex g_timeLock;
QString g_serverTime;

WorkerCount g_workers;

QString jalaliText(const QDate &date, const QString &separator)
{
    const QCalendar jalali(QCalendar::System::Jalali);
    const QCalendar::YearMonthDay ymd = jalali.partsFromDate(date);
    // A date the calendar cannot convert gives an empty text.
    if (!ymd.isValid())
        return QString();
    // The month and day are padded to two digits; only then is each "/" swapped for the separator.
    QString text = QStringLiteral("%1/%2/%3")
                       .arg(ymd.year)
                       .arg(ymd.month, 2, 10, QLatin1Char('0'))
                       .arg(ymd.day, 2, 10, QLatin1Char('0'));
    return text.replace(QLatin1Char('/'), separator);
}

} // namespace

QString ServerTimeText()
{
    QMutexLocker locker(&g_timeLock);
    return g_serverTime;
}

void SetServerTimeText(const QString &text)
{
    QMutexLocker locker(&g_timeLock);
    g_serverTime = text;
}

TMyDate GetCurrentDate(const QString &separator)
{
    QString server;
    {
        QMutexLocker locker(&g_timeLock);
        if (!g_serverTime.isEmpty()) {
            // Keeps the 19 characters of "yyyy-MM-dd HH:mm:ss" and drops anything after them, such
            // as fractions or a zone. The shared text itself is shortened, not just this copy.
            g_serverTime.truncate(19);
            server = g_serverTime;
        }
    }

    const QDateTime now = QDateTime::currentDateTime();
    QDateTime reference = now;
    TMyDate result;
    if (server.isEmpty()) {
        // The fetch runs without being waited for, so this call uses the local date. A later call
        // picks up the server's date once it is stored.
        TGetTimeThread::start();
    } else {
        result.serverDateTime = server;
        const QDateTime parsed
            = QDateTime::fromString(server, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // Text that does not parse is still reported in serverDateTime, but the date falls back to
        // the local one.
        if (parsed.isValid())
            reference = parsed;
    }

    const QDate date = reference.date();
    // The time of day is taken from now even when the date comes from the server.
    const QTime time = now.time();
    result.date = date;
    result.time = time;
    result.Year = quint16(date.year());
    result.Month = quint16(date.month());
    result.Day = quint16(date.day());
    result.Hour = quint16(time.hour());
    result.Minute = quint16(time.minute());
    result.Second = quint16(time.second());
    result.MilliSecond = quint16(time.msec());
    result.dateTime = QDateTime(date, time);
    result.jalaliDate = jalaliText(date, separator);
    return result;
}

void TGetTimeThread::start()
{
    startOnPool(WorkerPool::shared(),
                [counted = g_workers.track()] { TGetTimeThread().Execute(); });
}

bool TGetTimeThread::waitForAll(int msecs)
{
    return g_workers.waitForAll(msecs);
}

void TGetTimeThread::Execute()
{
    try {
        TEspoObject espo(QStringLiteral("utils"));
        const std::optional<Json> answer = espo.Execute(QStringLiteral("today"), RestMethod::Get);
        // No answer leaves the previous text in place.
        if (!answer)
            return;
        QString text;
        // A missing member empties text, so the time stays unknown and the next GetCurrentDate
        // starts another fetch.
        TryGetJsonText(*answer, QStringLiteral("currentDateTehran"), text);
        SetServerTimeText(text);
    } catch (...) {
        // A worker ends quietly; the server time stays as it was.
    }
}
