// The desktop program itself as two processes: a second start with a folder
// hands the folder to the running one and ends; the running one checks only
// that folder. Observed through the log file both write.

#include "recorddchild.h"
#include "tempapphome.h"

#include "foundation/settings.h"
#include "net/espoobject.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace {

const QString kBin = QStringLiteral(VARNOCK_BIN_DIR);
const int kWaitMs = 20000;

class SingleInstanceProcessTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QFile::exists(kBin + QStringLiteral("/varnock")))
            GTEST_SKIP() << "varnock not built";
        QString error;
        if (!server.start(kBin, &error))
            GTEST_SKIP() << error.toStdString();
        // The version gate of the games page passes for the version varnock runs.
        const auto admin = RecorddChild::asAdmin();
        TEspoObject record(QStringLiteral("CVersion"));
        record.SetData(QStringLiteral("name"), ftString, QStringLiteral("1.4.2"));
        record.SetData(QStringLiteral("active"), ftBoolean, true);
        record.SetData(QStringLiteral("cProductName"), ftString, QStringLiteral("PlayStation"));
        record.SetData(QStringLiteral("date"), ftString, QStringLiteral("2024-08-31"));
        record.SetData(QStringLiteral("fileId"), ftString, QStringLiteral("f1"));
        record.SetData(QStringLiteral("fileName"), ftString, QStringLiteral("v.zip"));
        ASSERT_FALSE(record.Insert().isEmpty());
        // Log lines are kept only when the log file exists at start.
        ASSERT_TRUE(home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
        QDir().mkpath(home.filePath(QStringLiteral("run")));
    }
    void TearDown() override
    {
        for (QProcess *p : {&first, &second}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        }
    }

    QString makeFolder(const QString &name, const QString &code)
    {
        QString folder = root.filePath(name);
        QDir().mkpath(folder);
        QFile f(folder
                + QStringLiteral("/EP9999-%1_00-GAME000000000001-A0102-V0100.pkg").arg(code));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        return folder;
    }
    void start(QProcess &p, const QStringList &args)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VARNOCK_HOME"), home.path());
        env.insert(QStringLiteral("VARNOCK_RUNTIME_DIR"), home.filePath(QStringLiteral("run")));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("xdg")));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(kBin + QStringLiteral("/varnock"), args);
        ASSERT_TRUE(p.waitForStarted(kWaitMs)) << p.errorString().toStdString();
    }
    QStringList logLines() const
    {
        // The log ends its lines with CR LF.
        return QString::fromUtf8(home.readFile(QStringLiteral("data/log.txt")))
            .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    }
    // The texts of the lines "<tag>: text" (the time stamp before " -> " dropped).
    QStringList texts(const QString &tag) const
    {
        QStringList out;
        const QString marker = QStringLiteral(" -> ") + tag + QStringLiteral(": ");
        for (const QString &line : logLines()) {
            const int at = line.indexOf(marker);
            if (at >= 0)
                out << line.mid(at + marker.size());
        }
        return out;
    }
    bool waitForLine(const QString &needle, QProcess &alive)
    {
        QDeadlineTimer deadline(kWaitMs);
        while (!deadline.hasExpired() && alive.state() != QProcess::NotRunning) {
            for (const QString &line : logLines())
                if (line.contains(needle))
                    return true;
            QThread::msleep(20);
        }
        return false;
    }

    TempAppHome home;
    // Title lookups meet a catalogue that refuses at once.
    ScopedEnv ps4 {"VARNOCK_PS4_CATALOGUE", QStringLiteral("http://127.0.0.1:1")};
    ScopedEnv ps5 {"VARNOCK_PS5_CATALOGUE", QStringLiteral("http://127.0.0.1:1")};
    ScopedEnv fallback {"VARNOCK_FALLBACK_SITE", QString()};
    RecorddChild server;
    QTemporaryDir root;
    QProcess first;
    QProcess second;
};

} // namespace

TEST_F(SingleInstanceProcessTest, SecondStartHandsItsFolderOverAndTheFirstChecksOnlyThat)
{
    const QString configured
        = makeFolder(QStringLiteral("configured"), QStringLiteral("CUSA01111"));
    WriteSettingBool(QStringLiteral("isPath1"), true);
    WriteSettingString(QStringLiteral("Path1"), configured);
    const QString handed = makeFolder(QStringLiteral("handed over \"quoted\" 'folder'"),
                                      QStringLiteral("CUSA09999"));

    start(first, {});
    ASSERT_TRUE(waitForLine(QStringLiteral("TfmMain.FormShow: End"), first))
        << first.readAll().toStdString();

    start(second, {handed});
    ASSERT_TRUE(second.waitForFinished(kWaitMs)) << "the second start did not end";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0) << second.readAll().toStdString();
    // The second start's own lines stand in the shared log only until the first
    // instance saves its list over them, so they may be gone already; when they
    // are there, each is there once.
    const QStringList params = texts(QStringLiteral("Utility.SendParam.param"));
    EXPECT_LE(params.size(), 1);
    if (!params.isEmpty()) {
        EXPECT_EQ(params.first(), handed);
    }
    EXPECT_LE(texts(QStringLiteral("Utility.SendParam")).size(), 1);

    ASSERT_TRUE(waitForLine(QStringLiteral("tshPs4.FindGameOfFolder: End"), first))
        << first.readAll().toStdString();
    EXPECT_EQ(texts(QStringLiteral("tshPs4.FindGameOfFolder.SourceFolder")).size(), 1);
    EXPECT_EQ(QDir(texts(QStringLiteral("tshPs4.FindGameOfFolder.SourceFolder")).value(0)),
              QDir(handed));
    EXPECT_EQ(texts(QStringLiteral("tshPs4.FindGameOfFolder.Code")),
              QStringList {QStringLiteral("CUSA09999")});
    EXPECT_EQ(first.state(), QProcess::Running) << "the first instance must keep running";
}
