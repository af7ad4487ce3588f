/*
 * Runs the varnock-check links command as a child process against a local test server and checks
 * its printed table, its JSON rows and its exit status. runLinks starts one process per call in
 * the C locale and collects the exit code and both outputs. Each test sets up the server parts it
 * needs first, then compares whole outputs.
 */
#include "packlinktest.h"
#include "packserver.h"

#include <QDir>
#include <QProcess>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

namespace {

// Result of one run. status stays -1 when the process timed out or did not exit normally, so a
// crash never looks like a real exit code.
struct LinksRun
{
    int status = -1;
    QString out;
    QString err;
};

LinksRun runLinks(const QStringList &arguments)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // "." in the sizes
    process.setProcessEnvironment(env);
    process.start(QDir(QStringLiteral(VARNOCK_BIN_DIR)).filePath(QStringLiteral("varnock-check")),
                  QStringList {QStringLiteral("links")} + arguments);
    LinksRun run;
    // A hung command is killed and waited for, so no child process outlives the test. ADD_FAILURE
    // is used instead of an assertion because this function returns a value.
    if (!process.waitForFinished(60000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "varnock-check links did not end";
        return run;
    }
    run.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

using LinksCommandTest = LinksTest;

TEST_F(LinksCommandTest, PrintsOneLinePerPart)
{
    PackServer server;
    server.setLength(QStringLiteral("/G_0.pkg"), PackServer::Full);
    server.setLength(QStringLiteral("/G_1.pkg"), 1536);
    // The link names part 1 and carries a query, yet the expected output starts at part 0 and
    // lists each link without its query, one padded line per part with its size.
    const LinksRun run = runLinks({server.url(QStringLiteral("/G_1.pkg?t=1"))});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    EXPECT_EQ(
        run.out,
        QStringLiteral("  0     4.00 GB  %1\n"
                       "  1     1.50 KB  %2\n")
            .arg(server.url(QStringLiteral("/G_0.pkg")), server.url(QStringLiteral("/G_1.pkg"))));
}

TEST_F(LinksCommandTest, JsonWithCountPackQuestionMarks)
{
    // Nothing is expected to answer on this port. Every part still reaches the JSON, with a null
    // size, a "?" size text and a null status, and the exit status is still 0, while --count fixes
    // the row count at 3.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort());
    const LinksRun run = runLinks(
        {QStringLiteral("--json"), base + QStringLiteral("/G_0.pkg"), QStringLiteral("--count=3")});
    EXPECT_EQ(run.status, 0) << run.err.toStdString();
    const auto json = nlohmann::json::parse(run.out.toStdString(), nullptr, false);
    ASSERT_TRUE(json.is_array()) << run.out.toStdString();
    ASSERT_EQ(json.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(json[i]["part"], i);
        EXPECT_TRUE(json[i]["size"].is_null());
        EXPECT_EQ(json[i]["sizeText"], "?");
        EXPECT_EQ(json[i]["link"], (base + QStringLiteral("/G_%1.pkg").arg(i)).toStdString());
        EXPECT_TRUE(json[i]["status"].is_null()); // no answer
    }

    // A part that is not there was answered: its status says so.
    PackServer server;
    server.setLength(QStringLiteral("/G_0.pkg"), PackServer::Full);
    const LinksRun answered
        = runLinks({QStringLiteral("--json"), server.url(QStringLiteral("/G_0.pkg")),
                    QStringLiteral("--count=2")});
    const auto rows = nlohmann::json::parse(answered.out.toStdString(), nullptr, false);
    ASSERT_TRUE(rows.is_array() && rows.size() == 2u) << answered.out.toStdString();
    EXPECT_EQ(rows[0]["status"], 200);
    EXPECT_EQ(rows[1]["status"], 404);
    EXPECT_TRUE(rows[1]["size"].is_null());
}

TEST_F(LinksCommandTest, ExitStatus)
{
    PackServer server;
    server.setLength(QStringLiteral("/G_0.pkg"), PackServer::NoLength);
    const QString link = server.url(QStringLiteral("/G_0.pkg"));
    struct Case
    {
        QStringList arguments;
        int status;
    };
    // Status 2 is for arguments refused before any probe: none, two links, a non-web or bare path
    // link, a count of 0 or 51, a count with no number, or an unknown option. None of them may
    // print to standard output.
    const Case cases[] = {
        {{link}, 1}, // no part answered with a size
        {{}, 2},
        {{link, link}, 2},
        {{QStringLiteral("ftp://127.0.0.1/G_0.pkg")}, 2},
        {{QStringLiteral("/home/user/G_0.pkg")}, 2},
        {{link, QStringLiteral("--count"), QStringLiteral("0")}, 2},
        {{link, QStringLiteral("--count"), QStringLiteral("51")}, 2},
        {{link, QStringLiteral("--count")}, 2},
        {{link, QStringLiteral("--csv")}, 2},
        {{QStringLiteral("--help")}, 0},
    };
    for (const Case &c : cases) {
        const LinksRun run = runLinks(c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments.join(QLatin1Char(' ')).toStdString();
        if (c.status == 2) {
            EXPECT_TRUE(run.out.isEmpty()) << run.out.toStdString();
        }
    }
    // Refused links are never asked for.
    EXPECT_EQ(server.requests().size(), 1);
}

} // namespace
