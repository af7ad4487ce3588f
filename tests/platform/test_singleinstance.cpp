/*
 * Tests SingleInstance both across processes, through the helper program, and inside one process,
 * with raw QLocalSocket clients. A later start sends a HandOffRecord; the first instance emits
 * folderReceived and answers with its process id as 8 little-endian bytes. Helper drives one
 * helper run and reads its stdout line by line. waitUntil keeps this process's event loop running
 * so that its server can accept, read and acknowledge while a test waits.
 */
#include "platform/handoffrecord.h"
#include "platform/singleinstance.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>
#include <gtest/gtest.h>

#include "tempapphome.h"

#include "printers.h"

#include <functional>
#include <future>

namespace {

const QString kHelper = QStringLiteral(VARNOCK_BIN_DIR "/platform_instance_helper");

// Runs events in slices of at most 20 ms until done() holds. Returns false once ms have passed.
bool waitUntil(const std::function<bool()> &done, int ms = 5000)
{
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

// One run of the helper program, reading its output line by line.
class Helper
{
public:
    explicit Helper(const QStringList &args)
    {
        // stderr goes to the test's own stderr, so the line reads see only stdout.
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(kHelper, args);
    }
    ~Helper()
    {
        // A helper still running at scope end (for example a first instance) is killed so it
        // cannot outlive the test.
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QString nextLine(int ms = 10000)
    {
        QDeadlineTimer deadline(ms);
        while (!m_process.canReadLine()) {
            // Gives up with an empty string on timeout or when the process ends with no complete
            // line left.
            if (deadline.hasExpired() || !m_process.waitForReadyRead(int(deadline.remainingTime())))
                return QString();
        }
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }
    // The folder of the next "FOLDER" line, or a marker when none came.
    QString nextFolder()
    {
        const QString line = nextLine();
        // An empty folder prints "FOLDER " and trimming removes the space, so a bare "FOLDER"
        // stands for the empty folder and mid(7) gives an empty string.
        if (line != QLatin1String("FOLDER") && !line.startsWith(QLatin1String("FOLDER ")))
            return QStringLiteral("<no folder line: %1>").arg(line);
        return QString::fromUtf8(QByteArray::fromBase64(line.mid(7).toLatin1()));
    }
    // Exit code of a run that must end by itself; -1 when it did not.
    int exitCode(int ms = 15000)
    {
        // An event loop run meanwhile may have seen it end already, and then
        // waitForFinished() says false.
        const bool ended
            = m_process.state() == QProcess::NotRunning || m_process.waitForFinished(ms);
        // A crash or a kill counts as -1 just like a timeout, so none of them can look like exit
        // code 0.
        if (!ended || m_process.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_process.exitCode();
    }
    bool hasEnded() const { return m_process.state() == QProcess::NotRunning; }
    void kill()
    {
        m_process.kill();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

// Each test has its own runtime folder, and its own application folder for the
// log lines of this process and of the helpers it starts.
class SingleInstanceTest : public ::testing::Test
{
protected:
    TempAppHome m_home;
    QTemporaryDir m_runtime;
};

} // namespace

TEST_F(SingleInstanceTest, SecondStartHandsItsFolderOverAndEnds)
{
    Helper first({m_runtime.path()});
    ASSERT_EQ(first.nextLine(), QStringLiteral("PRIMARY"));

    const QString folders[] = {
        QStringLiteral("/mnt/games/PS4 Games/God of War"),
        QStringLiteral("/mnt/it's a \"quoted\" $name"),
        QString::fromUtf8("/mnt/بازی‌ها/游戏 \xF0\x9F\x8E\xAE"),
        QStringLiteral("-starts-with-a-dash"),
        QString(), // a start without a folder still reaches the first instance
    };
    for (const QString &folder : folders) {
        Helper second({m_runtime.path(), folder});
        EXPECT_EQ(second.exitCode(), 0) << folder.toStdString();
        EXPECT_EQ(first.nextFolder(), folder);
    }
}

TEST_F(SingleInstanceTest, LockOfAKilledInstanceDoesNotBlock)
{
    {
        Helper crashed({m_runtime.path()});
        ASSERT_EQ(crashed.nextLine(), QStringLiteral("PRIMARY"));
        crashed.kill(); // SIGKILL: lock file and socket stay behind
    }
    // After the kill the lock file is still there, so the next start has to handle a lock left by
    // a dead process.
    ASSERT_TRUE(QFileInfo::exists(SingleInstance(m_runtime.path()).lockFilePath()));

    Helper next({m_runtime.path()});
    ASSERT_EQ(next.nextLine(), QStringLiteral("PRIMARY"));
    Helper second({m_runtime.path(), QStringLiteral("/after the crash")});
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(next.nextFolder(), QStringLiteral("/after the crash"));
}

TEST_F(SingleInstanceTest, SecondStartWaitsForAFirstInstanceStillStarting)
{
    // The first helper takes the lock and prints HOLDING, but does not listen for 800 ms.
    Helper first({m_runtime.path(), QStringLiteral("--hold-lock"), QStringLiteral("800")});
    ASSERT_EQ(first.nextLine(), QStringLiteral("HOLDING"));

    Helper second({m_runtime.path(), QStringLiteral("/early folder")});
    // The second start must not give up as NoInstance while the first is still starting. It has to
    // get through once listening begins.
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(first.nextLine(), QStringLiteral("PRIMARY"));
    EXPECT_EQ(first.nextFolder(), QStringLiteral("/early folder"));
}

TEST_F(SingleInstanceTest, NobodyListeningMeansNoInstance)
{
    SingleInstance probe(m_runtime.path());
    // The lock is held through QLockFile by this process, but no server is listening.
    QLockFile holder(probe.lockFilePath()); // held, but nothing listens
    ASSERT_TRUE(holder.tryLock(0));

    SingleInstance second(m_runtime.path());
    ASSERT_EQ(second.start(), SingleInstance::Role::Secondary);
    // With the wait argument of 300, the result is NoInstance and not Failed.
    EXPECT_EQ(second.SendParam(QStringLiteral("/x"), 300),
              SingleInstance::HandOffResult::NoInstance);
}

TEST_F(SingleInstanceTest, UnacknowledgedHandOffIsNotDelivered)
{
    // Something listens under the name but never answers.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(SingleInstance(m_runtime.path()).serverName()));

    std::future<SingleInstance::HandOffResult> result = std::async(std::launch::async, [&] {
        // SendParam runs on another thread, so this thread can keep processing events while it
        // waits.
        return SingleInstance(m_runtime.path()).SendParam(QStringLiteral("/x"), 2000, 300);
    });
    ASSERT_TRUE(waitUntil(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }));
    EXPECT_EQ(result.get(), SingleInstance::HandOffResult::Failed);
}

TEST_F(SingleInstanceTest, ReceiverAcknowledgesARecordArrivingInPieces)
{
    SingleInstance first(m_runtime.path());
    ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    QStringList received;
    QObject::connect(&first, &SingleInstance::folderReceived,
                     [&](const QString &folder) { received << folder; });

    QLocalSocket client;
    client.connectToServer(first.serverName());
    ASSERT_TRUE(client.waitForConnected(2000));
    const QByteArray record = HandOffRecord::encode(QStringLiteral("/in pieces"));
    // The record is sent in 5-byte pieces with 30 ms pauses, so the receiver has to collect it
    // over several reads before it decodes.
    for (int at = 0; at < record.size(); at += 5) {
        client.write(record.mid(at, 5));
        client.flush();
        waitUntil([] { return false; }, 30);
    }
    ASSERT_TRUE(waitUntil([&] { return client.bytesAvailable() >= 8; }));
    EXPECT_EQ(received, QStringList {QStringLiteral("/in pieces")});
    // The acknowledgement is the receiver's process id as 8 little-endian bytes, here this test's
    // own pid.
    EXPECT_EQ(qFromLittleEndian<quint64>(client.read(8).constData()),
              quint64(QCoreApplication::applicationPid()));
}

TEST_F(SingleInstanceTest, ReceiverDropsMalformedRecordsUnacknowledged)
{
    SingleInstance first(m_runtime.path());
    ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
    QStringList received;
    QObject::connect(&first, &SingleInstance::folderReceived,
                     [&](const QString &folder) { received << folder; });

    // A header with only cbData set; dwData stays zero.
    const auto header = [](quint32 cbData) {
        QByteArray h(HandOffRecord::HeaderSize, '\0');
        qToLittleEndian<quint32>(cbData, h.data() + 8);
        return h;
    };
    struct Case
    {
        const char *name;
        QByteArray bytes;
    };
    // A huge size must be refused from the header alone, without waiting for
    // (or buffering) a body that never comes.
    const Case cases[] = {
        {"huge size", header(0xfffffff0)},
        {"odd size", header(3) + QByteArray(3, 'a')},
        {"zero size", header(0)},
        {"no terminating null", header(4) + QByteArray("a\0b\0", 4)},
    };
    for (const Case &c : cases) {
        QLocalSocket client;
        client.connectToServer(first.serverName());
        ASSERT_TRUE(client.waitForConnected(2000)) << c.name;
        client.write(c.bytes);
        client.flush();
        EXPECT_TRUE(
            waitUntil([&] { return client.state() == QLocalSocket::UnconnectedState; }, 3000))
            << c.name;
        // A dropped record gets no acknowledgement bytes before the connection closes.
        EXPECT_EQ(client.bytesAvailable(), 0) << c.name;
    }
    EXPECT_TRUE(received.isEmpty()) << received.join(QLatin1Char('|')).toStdString();
}

TEST_F(SingleInstanceTest, FirstInstanceThatListensLaterStillReceivesAnEarlySecondStart)
{
    SingleInstance first(m_runtime.path());
    ASSERT_EQ(first.start(SingleInstance::Listening::Later), SingleInstance::Role::Primary);
    EXPECT_FALSE(first.isListening());
    QStringList received;
    QObject::connect(&first, &SingleInstance::folderReceived,
                     [&received](const QString &folder) { received << folder; });

    Helper second({m_runtime.path(), QStringLiteral("/while starting")});
    // The sleep blocks this thread, so nothing can be accepted until listen() is called.
    QThread::msleep(300); // the second start is retrying its connection by now
    first.listen();
    ASSERT_TRUE(first.isListening());
    // A loaded machine may take seconds to start the helper program at all.
    ASSERT_TRUE(waitUntil([&received] { return !received.isEmpty(); }, 15000));
    EXPECT_EQ(received, QStringList {QStringLiteral("/while starting")});
    // The acknowledgement leaves through this process's event loop: it must
    // keep running while the helper waits for it, not block in a wait.
    EXPECT_TRUE(waitUntil([&second] { return second.hasEnded(); }, 15000));
    EXPECT_EQ(second.exitCode(), 0);
}

TEST_F(SingleInstanceTest, NormalEndRemovesTheLockAndFreesItForTheNextStart)
{
    // The lock path depends only on the runtime folder, so a throwaway instance gives the same
    // path.
    const QString lock = SingleInstance(m_runtime.path()).lockFilePath();
    {
        SingleInstance first(m_runtime.path());
        ASSERT_EQ(first.start(), SingleInstance::Role::Primary);
        EXPECT_TRUE(QFileInfo::exists(lock));
        SingleInstance second(m_runtime.path());
        // While the first instance is alive, a second start is Secondary even without listening.
        // Both are destroyed at the end of this scope.
        EXPECT_EQ(second.start(SingleInstance::Listening::Later), SingleInstance::Role::Secondary);
    }
    // Normal destruction removes the lock file, so the next start becomes Primary.
    EXPECT_FALSE(QFileInfo::exists(lock));
    SingleInstance next(m_runtime.path());
    EXPECT_EQ(next.start(), SingleInstance::Role::Primary);
}
