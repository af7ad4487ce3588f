#pragma once

#include <QObject>
#include <QString>

#include <functional>

// One published version of the program (record-server entity CVersion).
struct TVersion
{
    QString id;
    QString version;
    QString fileName;
    QString fileId;
    QString date;
    // Base64 Ed25519 signature of the archive; empty when the record has none.
    QString signature;
};

// The newest published version as last fetched; empty until the first
// successful fetch. Main thread only.
TVersion &LastVersion();

// Fills `v` with the newest active version of this product; leaves it
// unchanged when none can be fetched.
void GetLastClientVersion(TVersion &v);

// True when the running version is published and active. The messages for the
// user go out through VersionCheckNotifier::message (connect it directly: the
// check goes on after the box is closed).
bool CheckClientVersion();

// CheckClientVersion in its two halves, so that the requests run on a worker:
// the answers of the server (any thread), then the messages and the result
// (main thread).
struct ClientVersionGate
{
    enum Answer { NoAnswer, NotPublished, Published } answer = NoAnswer;
    TVersion newest; // Published: the newest version, as far as it could be fetched
};
[[nodiscard]] ClientVersionGate askClientVersionGate();
bool answerClientVersionGate(const ClientVersionGate &gate);
// Asks on a worker; the messages and `done` run on the thread of `context`.
// Nothing runs when `context` is gone first.
void CheckClientVersionInBackground(QObject *context, std::function<void(bool allowed)> done);

class VersionCheckNotifier : public QObject
{
    Q_OBJECT
public:
    static VersionCheckNotifier *instance();

    // "کاربر گرامی نسخه جدید منتشر شده است. ..." — the running version must be updated.
    static QString mustUpdateMessage();
    // "کاربر گرامی نسخه جدیدی از نرم افزار منتشر شده است." — an announcement only.
    static QString newVersionMessage();

Q_SIGNALS:
    void message(const QString &text);
};
