/*
 * Runs the update window's controller end to end. Showing the window asks the server about the
 * archive; pressing Update downloads it over one or two connections, checks its signature, unpacks
 * it below the app's update folder and writes an installer script. The installer's start is
 * recorded instead of run. UpdateFlow supplies a temporary app home, an old program file and
 * signal hooks that fill lists the tests read. RecordServerUpdate runs the real record server with
 * a freshly generated key, while FakeSiteUpdate answers from a server thread under a mutex, so
 * tests set ranges, dropped transfers, status codes and headers.
 */
#include "updatefixture.h"

#include "fakehttp.h"
#include "recorddchild.h"
#include "tempapphome.h"

#include "foundation/apppath.h"
#include "update/updatecontroller.h"
#include "update/versioncheck.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

namespace {

// Seeding with the size makes the bytes the same for a given size on every run, so failures
// repeat.
QByteArray randomBytes(int size)
{
    QByteArray out(size, '\0');
    QRandomGenerator gen(size);
    for (char &c : out)
        c = char(gen.generate() & 0xff);
    return out;
}

// A release: the new program and a file in a sub-folder.
QByteArray releaseArchive(int programSize = 600 * 1024)
{
    // At the 600 KiB default and the 64 KiB minimum segment set in SetUp, the archive is large
    // enough to be split across connections.
    return makeZip({{QStringLiteral("standin"), randomBytes(programSize), 0100755},
                    {QStringLiteral("lib/data.txt"), "new data"}});
}

// One update window's steps, with the installer's start recorded instead of run.
class UpdateFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // programFolder ends with '/', which is why the script check expects dst='.../program/'
        // with the slash.
        programFolder = home.filePath(QStringLiteral("program/"));
        ASSERT_TRUE(writeFile(programFolder + QStringLiteral("standin"), "old program"));
        controller.setProgramFile(programFolder + QStringLiteral("standin"));
        controller.setProcessId(4242);
        // The runner only records the script path and reports success, so no installer ever runs.
        // 4242 is the process id the script must name.
        controller.setInstallerRunner([this](const QString &script) {
            started.append(script);
            return true;
        });
        // Lowers the minimum segment so test-sized archives are split; the resume test raises it
        // to force one connection.
        controller.setMinSegmentSize(qint64(64) * 1024);
        QObject::connect(&controller, &UpdateController::message, &controller,
                         [this](const QString &text) { messages.append(text); });
        QObject::connect(&controller, &UpdateController::statusShown, &controller,
                         [this](const QString &text) { shown = text; });
        QObject::connect(&controller, &UpdateController::retryOffered, &controller,
                         [this](bool offered) { retry = offered; });
        QObject::connect(&controller, &UpdateController::progressChanged, &controller,
                         [this](qint64 received, qint64) { progress.append(received); });
        QObject::connect(&controller, &UpdateController::systemMessage, &controller,
                         [this](const QString &text, const QString &caption) {
                             messages.append(caption + QStringLiteral(": ") + text);
                         });
        // LastVersion is a global that the controller reads. Clearing it in both SetUp and
        // TearDown keeps one test's announced version from reaching the next.
        LastVersion() = TVersion();
    }
    void TearDown() override { LastVersion() = TVersion(); }

    // Shows the window and waits until the information answer has been handled.
    void show()
    {
        controller.FormShow();
        // The downloader is gone once the information answer has been handled, so its absence is
        // the signal to go on.
        ASSERT_TRUE(QTest::qWaitFor([this] { return !controller.downloader(); }, 10000));
    }
    // Presses the update button and waits until the transfer and the timer
    // step are over.
    void press()
    {
        controller.btnUpdateClick();
        // Polls for up to 20 s until there is no downloader, or it is idle, and the timer has
        // stopped.
        ASSERT_TRUE(QTest::qWaitFor(
            [this] {
                return (!controller.downloader() || !controller.downloader()->isBusy())
                    && !controller.timer()->isActive();
            },
            20000));
        // The timer step that follows a finished transfer.
        QTest::qWait(250);
    }
    QString archivePath() const
    {
        // The archive lands in the app's download folder under the name the controller chose: the
        // one from Content-Disposition, or its fallback.
        return GetAppPath(QStringLiteral("download")) + controller.localFile();
    }
    QStringList extracted() const
    {
        return filesBelow(GetAppPath(QStringLiteral("update/extract")));
    }

    // Nothing of a refused archive is left, and nothing was run.
    void expectRefused(const char *what, ArchiveRefusal why)
    {
        // The reason in words, then the old "please try again".
        const QString reason = UpdateController::refusalText(why);
        // Exactly one message: the refusal reason, a newline, then the retry text.
        EXPECT_EQ(messages, QStringList {reason + u'\n' + UpdateController::retryMessage()})
            << what;
        EXPECT_EQ(shown, reason) << what;
        // A refused archive must be deleted, nothing extracted, no script written or started, the
        // program file left as it was, and the button enabled again.
        EXPECT_FALSE(QFileInfo::exists(archivePath())) << what;
        EXPECT_TRUE(extracted().isEmpty()) << what;
        EXPECT_FALSE(QFileInfo::exists(UpdateController::installerPath())) << what;
        EXPECT_TRUE(started.isEmpty()) << what;
        EXPECT_EQ(filesBelow(programFolder), QStringList {QStringLiteral("standin")}) << what;
        EXPECT_EQ(readFile(programFolder + QStringLiteral("standin")), "old program") << what;
        EXPECT_TRUE(controller.isUpdateEnabled()) << what;
    }
    void expectInstalled(const QByteArray &archive)
    {
        // A clean install produces no message, keeps the archive as the only file in downloads,
        // and unpacks exactly the two release files.
        EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(readFile(archivePath()), archive);
        EXPECT_EQ(filesBelow(GetAppPath(QStringLiteral("download"))),
                  QStringList {controller.localFile()});
        EXPECT_EQ(extracted(),
                  (QStringList {QStringLiteral("lib/data.txt"), QStringLiteral("standin")}));
        // The runner must be called once, with a script naming the pid, the destination folder and
        // the program file.
        ASSERT_EQ(started, QStringList {UpdateController::installerPath()});
        const QString script = QString::fromUtf8(readFile(started.front()));
        EXPECT_TRUE(script.contains(QStringLiteral("pid=4242\n")));
        EXPECT_TRUE(script.contains(QStringLiteral("dst='%1'\n").arg(programFolder)));
        EXPECT_TRUE(script.contains(QStringLiteral("program='standin'\n")));
        EXPECT_TRUE(controller.isUpdateEnabled());
    }

    // Members are built in declaration order, so the temporary home exists before the controller
    // is constructed and outlives it.
    TempAppHome home;
    UpdateController controller;
    QString programFolder;
    QStringList started;
    QStringList messages;
    QString shown; // the reason shown in the window
    bool retry = false; // "Retry" offered
    // Collected through progressChanged, so tests can see where the bar started and that it never
    // went back.
    QList<qint64> progress; // every progress report's bytes
};

// The record server: keygen, publish-version --sign-key and its download entry point.
class RecordServerUpdate : public UpdateFlow
{
protected:
    // keygen writes the secret key file and prints the public key. That key is only known after
    // keygen runs, so its ScopedEnv is made here and held in a unique_ptr.
    void SetUp() override
    {
        UpdateFlow::SetUp();
        QString error;
        ASSERT_TRUE(server.start(QStringLiteral(VARNOCK_BIN_DIR), &error)) << error.toStdString();
        QProcess keygen;
        keygen.start(QStringLiteral(VARNOCK_BIN_DIR "/varnock-recordd"),
                     {QStringLiteral("keygen"), secretKey()});
        ASSERT_TRUE(keygen.waitForFinished(10000));
        ASSERT_EQ(keygen.exitCode(), 0) << keygen.readAllStandardError().toStdString();
        publicKey = std::make_unique<ScopedEnv>(
            "VARNOCK_UPDATE_PUBLIC_KEY",
            QString::fromLatin1(keygen.readAllStandardOutput().trimmed()));
    }
    QString secretKey() const { return home.filePath(QStringLiteral("vendor.key")); }
    // Publishes the archive as version 1.4.3, signed only when sign is true. It then deletes the
    // local copy and reads the server's latest version back into LastVersion, so show() announces
    // it.
    void publish(const QByteArray &archive, bool sign)
    {
        const QString file = home.filePath(QStringLiteral("Varnock-1.4.3.zip"));
        ASSERT_TRUE(writeFile(file, archive));
        QStringList args {QStringLiteral("publish-version"), QStringLiteral("--name"),
                          QStringLiteral("1.4.3"), QStringLiteral("--file"), file};
        if (sign)
            args << QStringLiteral("--sign-key") << secretKey();
        QString output;
        ASSERT_TRUE(server.admin(QStringLiteral(VARNOCK_BIN_DIR), args, &output))
            << output.toStdString();
        QFile::remove(file);
        GetLastClientVersion(LastVersion());
        ASSERT_EQ(LastVersion().version, QStringLiteral("1.4.3"));
    }

    RecorddChild server;
    std::unique_ptr<ScopedEnv> publicKey;
};

TEST_F(RecordServerUpdate, SignedArchiveDownloadsOverTwoConnectionsVerifiesUnpacksAndInstalls)
{
    const QByteArray archive = releaseArchive();
    publish(archive, true);
    // The spies are attached before show(), so they catch the first emissions.
    QSignalSpy info(&controller, &UpdateController::fileInfoShown);
    QSignalSpy statistics(&controller, &UpdateController::statisticChanged);
    QSignalSpy progress(&controller, &UpdateController::progressChanged);
    show();
    ASSERT_EQ(info.size(), 1);
    EXPECT_EQ(info.front().at(0).toString(), QStringLiteral("Varnock-1.4.3.zip"));
    EXPECT_EQ(info.front().at(1).toString(), UpdateController::sizeText(archive.size()));
    EXPECT_TRUE(controller.responseInfo());
    EXPECT_TRUE(controller.isUpdateEnabled());

    press();
    expectInstalled(archive);
    ASSERT_FALSE(progress.isEmpty());
    // The last progress report must show the whole archive both received and as the total.
    EXPECT_EQ(progress.back().at(0).toLongLong(), archive.size());
    EXPECT_EQ(progress.back().at(1).toLongLong(), archive.size());
    ASSERT_FALSE(statistics.isEmpty());
    EXPECT_TRUE(statistics.back().at(0).toString().contains(QStringLiteral(" Kb proceed, speed ")));

    // Pressed again: the archive on disk is used, and checked again.
    started.clear();
    QFile::remove(programFolder + QStringLiteral("lib/data.txt"));
    press();
    expectInstalled(archive);
}

// Published without --sign-key, the version has no signature, so the archive is refused before
// unpacking.
TEST_F(RecordServerUpdate, UnsignedVersionIsRefused)
{
    publish(releaseArchive(), false);
    show();
    press();
    expectRefused("unsigned", ArchiveRefusal::NoSignature);
}

// A site for the archive that answers exactly as told: with or without byte
// ranges, or dropping a transfer half-way.
class FakeSiteUpdate : public UpdateFlow
{
protected:
    // One request as the fake site parsed it. Header names are lower-cased when stored, so lookups
    // use lower case.
    struct Seen
    {
        QByteArray method;
        QMap<QByteArray, QByteArray> headers;
        QByteArray header(const QByteArray &name) const { return headers.value(name); }
    };

    void SetUp() override
    {
        UpdateFlow::SetUp();
        // Announces version 1.4.3 directly, without a server. "f1" is the id that answer() looks
        // for in the request line; other requests get 404.
        LastVersion() = TVersion {QStringLiteral("v1"),
                                  QStringLiteral("1.4.3"),
                                  QStringLiteral("Varnock-1.4.3.zip"),
                                  QStringLiteral("f1"),
                                  QString(),
                                  QString()};
    }
    // Builds the raw reply from the request head. For a 600000-byte archive and "bytes=300000-",
    // the open end becomes 599999, the Content-Range reads "bytes 300000-599999/600000", and the
    // status is 206. HEAD gets the headers but no body.
    QByteArray answer(const QByteArray &head)
    {
        std::lock_guard<std::mutex> guard(lock);
        const QList<QByteArray> lines = head.split('\n');
        Seen seen;
        seen.method = lines.value(0).split(' ').value(0);
        for (const QByteArray &line : lines.mid(1)) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                seen.headers.insert(line.left(colon).trimmed().toLower(),
                                    line.mid(colon + 1).trimmed());
        }
        seen_.append(seen);
        const bool found = lines.value(0).contains("id=f1");
        QByteArray body = found ? bytes : QByteArray("no such file");
        QByteArray headers;
        int code = found ? status : 404;
        const QByteArray range = seen.header("range");
        qint64 announced = body.size();
        // Ranges are honoured only for a found file, a GET, ranges on and ignoreRanges off. With
        // ignoreRanges the site still sends Accept-Ranges but replies 200 with the whole file.
        if (code == 200 && seen.method == "GET" && ranges && !ignoreRanges
            && range.startsWith("bytes=")) {
            const QList<QByteArray> ends = range.mid(6).split('-');
            const qint64 from = ends.value(0).toLongLong();
            const qint64 to
                = ends.value(1).isEmpty() ? body.size() - 1 : ends.value(1).toLongLong();
            headers += "Content-Range: bytes " + QByteArray::number(from) + '-'
                + QByteArray::number(to) + '/' + QByteArray::number(body.size()) + "\r\n";
            body = body.mid(from, to - from + 1);
            announced = body.size();
            code = 206;
        }
        if (code != 404)
            headers += "Content-Disposition: " + disposition + "\r\n";
        if (ranges)
            headers += "Accept-Ranges: bytes\r\n";
        // Halves one GET's body after Content-Length was fixed from the full size, so the client
        // sees a transfer cut short.
        if (seen.method == "GET" && dropNextGet) {
            dropNextGet = false;
            body = body.left(body.size() / 2);
        }
        const QByteArray statusLine = code == 200 ? "200 OK"
            : code == 206                         ? "206 Partial Content"
                                                  : QByteArray::number(code) + " Error";
        return "HTTP/1.1 " + statusLine + "\r\nContent-Type: application/zip\r\nContent-Length: "
            + QByteArray::number(announced) + "\r\nConnection: close\r\n" + headers + "\r\n"
            + (seen.method == "HEAD" ? QByteArray() : body);
    }
    // Sets the bytes served and the signature the controller will check. It takes the lock because
    // the site thread reads bytes.
    void serve(const QByteArray &archive, const QString &signature)
    {
        std::lock_guard<std::mutex> guard(lock);
        bytes = archive;
        LastVersion().signature = signature;
    }
    // The site's settings change while its thread may be answering.
    template<typename Change> void configure(Change change)
    {
        std::lock_guard<std::mutex> guard(lock);
        change();
    }
    // Only GETs count as downloads; the HEAD information requests are left out.
    QVector<Seen> downloads()
    {
        std::lock_guard<std::mutex> guard(lock);
        QVector<Seen> out;
        for (const Seen &r : seen_) {
            if (r.method == "GET")
                out.append(r);
        }
        return out;
    }

    std::mutex lock;
    QVector<Seen> seen_;
    QByteArray bytes;
    QByteArray disposition = "attachment; filename=\"Varnock-1.4.3.zip\"";
    int status = 200;
    bool ranges = false;
    bool ignoreRanges = false; // offers ranges, then sends whole files
    bool dropNextGet = false;
    // Declared after the state answer() uses, so that state exists before the server thread can
    // call in. The environment entries below read site.url() and vendor, which are built first for
    // the same reason.
    RawHttpServer site {[this](const QByteArray &head) { return answer(head); }};
    ScopedEnv server {"VARNOCK_RECORD_SERVER", site.url()};
    ScopedEnv apiKey {"VARNOCK_API_KEY", QStringLiteral("0123456789abcdef0123456789abcdef")};
    SigningKey vendor;
    ScopedEnv publicKey {"VARNOCK_UPDATE_PUBLIC_KEY", vendor.publicKey()};
};

TEST_F(FakeSiteUpdate, ServerWithoutRangesGetsOneConnectionWithTheKeyAndAccept)
{
    const QByteArray archive = releaseArchive();
    serve(archive, vendor.sign(archive));
    show();
    press();
    expectInstalled(archive);
    const auto gets = downloads();
    ASSERT_EQ(gets.size(), 1);
    EXPECT_TRUE(gets.front().header("range").isEmpty());
    EXPECT_EQ(gets.front().header("x-api-key"), "0123456789abcdef0123456789abcdef");
    EXPECT_EQ(gets.front().header("accept"), "*/*");
}

// With ranges, the two Range headers are sorted before comparing, since the connections may arrive
// in either order. For N bytes they are 0 to N/2-1 and N/2 to N-1, so an odd N gives the extra
// byte to the second.
TEST_F(FakeSiteUpdate, ServerWithRangesGetsTwoRangedConnections)
{
    const QByteArray archive = releaseArchive();
    serve(archive, vendor.sign(archive));
    configure([this] { ranges = true; });
    show();
    press();
    expectInstalled(archive);
    QList<QByteArray> asked;
    for (const Seen &get : downloads())
        asked.append(get.header("range"));
    std::sort(asked.begin(), asked.end());
    const qint64 half = archive.size() / 2;
    EXPECT_EQ(asked,
              (QList<QByteArray> {"bytes=0-" + QByteArray::number(half - 1),
                                  "bytes=" + QByteArray::number(half) + '-'
                                      + QByteArray::number(archive.size() - 1)}));
}

// The site offers ranges but returns whole files. The transfer still finishes, with a warning, and
// the archive is complete on disk, but nothing is installed and the button stays disabled.
TEST_F(FakeSiteUpdate, RangesOfferedButNotKeptFinishWithWarnings)
{
    const QByteArray archive = releaseArchive();
    serve(archive, vendor.sign(archive));
    configure([this] {
        ranges = true;
        ignoreRanges = true;
    });
    show();
    press();
    EXPECT_EQ(messages,
              QStringList {QStringLiteral("Message: Process completed with some warnings")});
    // Complete on disk, but not installed until the window is opened again.
    EXPECT_EQ(readFile(archivePath()), archive);
    EXPECT_TRUE(started.isEmpty());
    EXPECT_FALSE(controller.isUpdateEnabled());
    messages.clear();
    const int gets = downloads().size();
    show();
    press();
    expectInstalled(archive);
    // The second press installs from disk, with no new GET.
    EXPECT_EQ(downloads().size(), gets);
}

// The reply is held back for 20 s. A stop after 200 ms must report Stopped within 5 s, go idle,
// and leave no local file.
TEST(UpdateDownloader, StopEndsTheTransferAsStopped)
{
    FakeHttpServer slow;
    slow.setDefault([](const FakeHttpServer::Request &) {
        FakeHttpServer::Reply reply = FakeHttpServer::Reply::text("late");
        reply.delayMs = 20000;
        return reply;
    });
    TempAppHome home;
    UpdateDownloader downloader;
    downloader.setUrl(slow.url(QStringLiteral("/a.zip")));
    downloader.setLocalFile(home.filePath(QStringLiteral("a.zip")));
    QSignalSpy status(&downloader, &UpdateDownloader::statusChanged);
    downloader.start();
    QTest::qWait(200);
    downloader.stop();
    ASSERT_TRUE(status.wait(5000));
    EXPECT_EQ(status.front().at(0).value<UpdateDownloader::Status>(),
              UpdateDownloader::Status::Stopped);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !downloader.isBusy(); }, 2000));
    EXPECT_FALSE(QFileInfo::exists(home.filePath(QStringLiteral("a.zip"))));
}

// The first GET is cut to half its length. The failure is shown in the window with Retry, and
// segment 0's part file keeps what arrived.
TEST_F(FakeSiteUpdate, BrokenTransferResumesFromWhatIsOnDisk)
{
    const QByteArray archive = releaseArchive(900 * 1024);
    serve(archive, vendor.sign(archive));
    controller.setMinSegmentSize(10 << 20); // one connection: one part to resume
    configure([this] {
        ranges = true;
        dropNextGet = true;
    });
    show();
    press();
    // Said in the window, with "Retry"; no box, and none of curl's words.
    EXPECT_TRUE(messages.isEmpty()) << messages.join(u'\n').toStdString();
    EXPECT_EQ(shown, UpdateController::downloadFailureText(UpdateDownloader::Failure::Broken, 0));
    EXPECT_TRUE(retry);
    // partFile(archive, 0) is the single segment's part file; its size is the byte count the
    // resume must start from.
    const qint64 kept = QFileInfo(UpdateDownloader::partFile(archivePath(), 0)).size();
    ASSERT_GT(kept, 0);
    EXPECT_TRUE(started.isEmpty());

    progress.clear();
    controller.retryDownload();
    EXPECT_FALSE(retry);
    EXPECT_TRUE(shown.isEmpty());
    // The bar starts where the saved bytes end.
    ASSERT_FALSE(progress.isEmpty());
    // The first report after the retry must equal the kept bytes, and none may be lower.
    EXPECT_EQ(progress.front(), kept);
    ASSERT_TRUE(QTest::qWaitFor(
        [this] {
            return (!controller.downloader() || !controller.downloader()->isBusy())
                && !controller.timer()->isActive();
        },
        20000));
    QTest::qWait(250);
    expectInstalled(archive);
    EXPECT_GE(*std::min_element(progress.begin(), progress.end()), kept);
    const auto gets = downloads();
    ASSERT_EQ(gets.size(), 2);
    // The resuming GET asks from the kept byte to the end, for example "bytes=230400-921599" if
    // 230400 bytes were kept of 921600.
    EXPECT_EQ(gets.back().header("range"),
              "bytes=" + QByteArray::number(kept) + '-' + QByteArray::number(archive.size() - 1));
}

// Each case is served and pressed in turn on the same controller. expectRefused ties each case to
// its reason through refusalText. The altered and truncated cases carry the good archive's
// signature, so only their bytes differ.
TEST_F(FakeSiteUpdate, RefusedArchivesLeaveNothingBehind)
{
    const QByteArray good = releaseArchive();
    QByteArray altered = good;
    altered[altered.size() / 2] = char(altered[altered.size() / 2] ^ 0x40);
    const QByteArray slip = makeZip({{QStringLiteral("standin"), "x", 0100755},
                                     {QStringLiteral("../../program/standin"), "evil"}});
    const QByteArray link = makeZip({{QStringLiteral("standin"), "/bin/sh", 0120777}});
    const QByteArray bomb = makeZip({{QStringLiteral("standin"), QByteArray(4 << 20, '\0')}});
    const SigningKey stranger;
    const struct
    {
        const char *what;
        QByteArray bytes;
        QString signature;
        ArchiveRefusal why;
    } cases[] = {
        {"unsigned", good, QString(), ArchiveRefusal::NoSignature},
        {"signed by another key", good, stranger.sign(good), ArchiveRefusal::BadSignature},
        {"altered", altered, vendor.sign(good), ArchiveRefusal::BadSignature},
        {"truncated", good.left(good.size() - 10), vendor.sign(good), ArchiveRefusal::BadSignature},
        {"zip slip", slip, vendor.sign(slip), ArchiveRefusal::UnsafeEntry},
        {"symbolic link", link, vendor.sign(link), ArchiveRefusal::UnsafeEntry},
        {"bomb", bomb, vendor.sign(bomb), ArchiveRefusal::TooLarge},
    };
    UnzipLimits limits;
    // With the total capped at 1 MiB, the 4 MiB bomb entry exceeds the limit and is refused as
    // TooLarge.
    limits.maxTotalBytes = 1 << 20;
    controller.setUnzipLimits(limits);
    for (const auto &c : cases) {
        messages.clear();
        serve(c.bytes, c.signature);
        show();
        press();
        expectRefused(c.what, c.why);
    }
}

TEST_F(FakeSiteUpdate, ArchiveAlreadyInDownloadsIsReusedAndStillVerified)
{
    const QByteArray archive = releaseArchive();
    serve(archive, vendor.sign(archive));
    // Kept from a failed install of an older version, and a download of one
    // that was broken off: a retry would install an old version, so they go
    // once the newest is known.
    const QString downloadFolder = GetAppPath(QStringLiteral("download"));
    ASSERT_TRUE(writeFile(downloadFolder + QStringLiteral("Varnock-1.4.2.zip"), "older"));
    ASSERT_TRUE(writeFile(downloadFolder + QStringLiteral("Varnock-1.4.2.zip.part0"), "old"));
    show();
    // Showing the window with 1.4.3 announced must clear the 1.4.2 archive and its part file.
    EXPECT_EQ(filesBelow(downloadFolder), QStringList());
    // An earlier attempt's archive, changed on disk since.
    QByteArray changed = archive;
    changed[10] = char(changed[10] ^ 1);
    // Puts an archive with one flipped byte where the download would go. It is reused without any
    // GET and refused as BadSignature, which deletes it.
    ASSERT_TRUE(writeFile(archivePath(), changed));
    press();
    EXPECT_TRUE(downloads().isEmpty());
    expectRefused("changed on disk", ArchiveRefusal::BadSignature);

    // The next press downloads it afresh.
    messages.clear();
    // With the changed file gone, the next press downloads afresh: exactly one GET.
    press();
    expectInstalled(archive);
    EXPECT_EQ(downloads().size(), 1);
}

// A 404 to the information request still emits the file info once, but marks the answer as failed
// and leaves the button disabled.
TEST_F(FakeSiteUpdate, NoStatus200LeavesTheButtonDisabled)
{
    serve("gone", QString());
    configure([this] { status = 404; });
    QSignalSpy info(&controller, &UpdateController::fileInfoShown);
    show();
    EXPECT_EQ(info.size(), 1);
    EXPECT_FALSE(controller.responseInfo());
    EXPECT_FALSE(controller.isUpdateEnabled());
    // A server without the Content-Disposition file name.
    configure([this] {
        status = 200;
        disposition = "attachment";
    });
    // With 200 and a disposition that has no filename, the local name falls back to the announced
    // version's name and the button becomes enabled.
    show();
    EXPECT_EQ(controller.localFile(), QStringLiteral("Varnock-1.4.3.zip"));
    EXPECT_TRUE(controller.isUpdateEnabled());
}

} // namespace
