#pragma once

#include <QDateTime>
#include <QString>

// Start and click reports to the record server (CExecuteProduct,
// CAdvertisingClick). Each report is one new record sent by a worker on the
// global thread pool; nobody waits for it, and a report that cannot be sent is
// dropped (its failure is in the log).

// The report time stamp: the moment in UTC as "yyyy-MM-dd hh:mm:ss", the form
// the record server keeps. Taken from the clock's UTC reading, so it is the
// same instant whatever zone the machine runs in (subtracting Tehran's offset
// from the local time was right only on Tehran time).
QString ReportTimeStamp(const QDateTime &moment = QDateTime::currentDateTimeUtc());

// Starts a TExecuteProductThread and returns at once.
void ExecuteProduct();
// Starts a TAdClickThread for the advertisement `id` and returns at once.
void ClickAd(const QString &id);

// A report worker: counted from start() until its record is sent or
// dropped, so that the program can give the last reports a moment to leave
// when it closes.
class TReportThread
{
public:
    virtual ~TReportThread() = default;
    // Waits until no report worker runs, at most `msecs` (-1: forever).
    static bool waitForAll(int msecs = -1);

    // Sends the record from the global thread pool; returns at once.
    void start() const;

protected:
    // The record's entity and its first field, which names what is reported.
    virtual QString entity() const = 0;
    virtual QString subjectField() const = 0;
    virtual QString subject() const = 0;
};

class TExecuteProductThread : public TReportThread
{
protected:
    QString entity() const override;
    QString subjectField() const override;
    QString subject() const override; // the ProductId endpoint setting
};

class TAdClickThread : public TReportThread
{
public:
    QString AdId;

protected:
    QString entity() const override;
    QString subjectField() const override;
    QString subject() const override;
};
