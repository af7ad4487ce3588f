/*
 * Drives PackLinks::probe against a local pack server and checks the rows it reports, the count it
 * returns, the requests it sends and when it stops. probe gets a plan, Count Pack, a size
 * callback, a row callback and, in one test, a stop check. probeAll wires the size callback to
 * GetRemoteFileSize and gathers every row. Rows are compared as text through describe, as number,
 * size and link. The last test covers joinLinks, which joins the row links for copying.
 */
#include "foundation/filesize.h"
#include "links/packlinkprobe.h"
#include "net/httpclient.h"
#include "packlinktest.h"

#include "fakehttp.h"
#include "packserver.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Rows are collected in the order probe reports them. The cases expect its return value to equal
// the row count for a numbered plan, 0 for single mode with a row, and -1 for a single link
// without a length.
QList<PackLinkRow> probeAll(const QString &mainLink, int countPack, int *countLink = nullptr)
{
    QList<PackLinkRow> rows;
    const int end = PackLinks::probe(
        PackLinkPlan::fromMainLink(mainLink), countPack,
        [](const QString &link, int *status) { return GetRemoteFileSize(link, nullptr, status); },
        [&rows](const PackLinkRow &row) { rows << row; });
    if (countLink)
        *countLink = end;
    return rows;
}

using PackLinkProbeTest = LinksTest;

// Each case: how the server answers, the link entered, Count Pack, and the
// list that must come out.
TEST_F(PackLinkProbeTest, StopRules)
{
    // Full-length rows show this formatted size. It replaces %2 in the expected rows.
    const QString full = FormatFileSize(double(PackServer::Full));
    struct Case
    {
        const char *name;
        std::function<void(PackServer &)> serve;
        QString entered; // "%1" is the server's address
        int countPack;
        QStringList rows; // "%1" is the server's address
        int countLink;
    };
    const Case cases[] = {
        {"full parts then a short last part; the query and the part entered do not matter",
         [](PackServer &s) {
             s.setLength(QStringLiteral("/G_0.pkg"), PackServer::Full);
             // Shown as 4.00 GB. Because it counts as full, probing goes on to part 2.
             s.setLength(QStringLiteral("/G_1.pkg"), 4294960000LL); // the smallest full part
             // 1536 bytes is 1.50 KB and short of full, so this row is listed and ends the list.
             s.setLength(QStringLiteral("/G_2.pkg"), 1536);
         },
         QStringLiteral("%1/G_3.pkg?token=abc"),
         10,
         {QStringLiteral("0 %2 %1/G_0.pkg"), QStringLiteral("1 4.00 GB %1/G_1.pkg"),
          QStringLiteral("2 1.50 KB %1/G_2.pkg")},
         3},
        {"a part without a length ends the list without a row",
         [](PackServer &s) {
             s.setLength(QStringLiteral("/G_0.pkg"), PackServer::Full);
             s.setLength(QStringLiteral("/G_1.pkg"), PackServer::NoLength);
             // Never reached, because part 1 has already ended the list.
             s.setLength(QStringLiteral("/G_2.pkg"), 100);
         },
         QStringLiteral("%1/G_0.pkg"),
         10,
         {QStringLiteral("0 %2 %1/G_0.pkg")},
         1},
        {"a length of zero ends the list without a row",
         [](PackServer &s) { s.setLength(QStringLiteral("/G_0.pkg"), 0); },
         QStringLiteral("%1/G_0.pkg"),
         10,
         {},
         0},
        {"missing parts are listed with ? until Count Pack rows",
         [](PackServer &s) {
             s.setLength(QStringLiteral("/G_0.pkg"), PackServer::Full);
             // A 404 is listed as "?". Probing goes on while there are fewer than Count Pack (3)
             // rows, so part 2, which has no setting, is also listed as missing and fills the
             // third row.
             s.setStatus(QStringLiteral("/G_1.pkg"), 404);
             s.setLength(QStringLiteral("/G_3.pkg"), 100); // never asked
         },
         QStringLiteral("%1/G_5.pkg"),
         3,
         {QStringLiteral("0 %2 %1/G_0.pkg"), QStringLiteral("1 ? %1/G_1.pkg"),
          QStringLiteral("2 ? %1/G_2.pkg")},
         3},
        {"a missing part after Count Pack rows ends the list",
         [](PackServer &s) {
             // Parts 0 to 2 are full, so rows run past Count Pack (2). Part 3 is missing and comes
             // after two rows, so its "?" row is listed and the list ends there.
             for (int i = 0; i < 3; ++i)
                 s.setLength(QStringLiteral("/G_%1.pkg").arg(i), PackServer::Full);
         },
         QStringLiteral("%1/G_0.pkg"),
         2,
         {QStringLiteral("0 %2 %1/G_0.pkg"), QStringLiteral("1 %2 %1/G_1.pkg"),
          QStringLiteral("2 %2 %1/G_2.pkg"), QStringLiteral("3 ? %1/G_3.pkg")},
         4},
        {"three digits after the underscore: the link alone, as part 1",
         [](PackServer &s) { s.setLength(QStringLiteral("/G_100.pkg"), PackServer::Full); },
         QStringLiteral("%1/G_100.pkg?x=1"),
         10,
         {QStringLiteral("1 %2 %1/G_100.pkg")},
         0},
        {"no .pkg: one row numbered 1, even for a full length",
         [](PackServer &s) { s.setLength(QStringLiteral("/file.rar"), PackServer::Full); },
         QStringLiteral("%1/file.rar?dl=1"),
         10,
         {QStringLiteral("1 %2 %1/file.rar")},
         0},
        {"single mode with a failed probe still lists its one row",
         [](PackServer &) {},
         QStringLiteral("%1/file.rar"),
         10,
         {QStringLiteral("1 ? %1/file.rar")},
         0},
        {"single mode without a length lists nothing",
         [](PackServer &s) { s.setLength(QStringLiteral("/file.rar"), PackServer::NoLength); },
         QStringLiteral("%1/file.rar"),
         10,
         {},
         -1},
    };
    for (const Case &c : cases) {
        PackServer server;
        c.serve(server);
        // The server address with an empty path fills %1 in both the entered link and the expected
        // rows.
        const QString base = server.url(QString());
        // Seeded with a value no case expects, so the check sees only what probe returned.
        int countLink = 99;
        const QStringList rows = describe(probeAll(c.entered.arg(base), c.countPack, &countLink));
        QStringList expected;
        for (const QString &row : c.rows)
            expected << row.arg(base, full);
        EXPECT_EQ(rows, expected) << c.name;
        EXPECT_EQ(countLink, c.countLink) << c.name;
        // Every probe must be a HEAD request, and no target may carry a query, because the plan
        // drops it.
        for (const QString &request : server.requests()) {
            EXPECT_TRUE(request.startsWith(QLatin1String("HEAD /"))) << c.name;
            EXPECT_FALSE(request.contains(QLatin1Char('?'))) << c.name << request.toStdString();
        }
    }
}

TEST_F(PackLinkProbeTest, ServerDownGivesCountPackQuestionMarks)
{
    // Nothing answers at this loopback port. Every probe then fails with status 0, and Count Pack
    // (10) rows are listed from part 0 even though part 4 was entered.
    const QString base = QStringLiteral("http://127.0.0.1:%1").arg(closedLoopbackPort());
    const QList<PackLinkRow> rows = probeAll(base + QStringLiteral("/G_4.pkg"), 10);
    ASSERT_EQ(rows.size(), 10);
    for (int i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows.at(i).number, i);
        EXPECT_EQ(rows.at(i).link, base + QStringLiteral("/G_%1.pkg").arg(i));
        EXPECT_FALSE(rows.at(i).sizeKnown());
        EXPECT_EQ(rows.at(i).sizeText(), QStringLiteral("?"));
        EXPECT_EQ(rows.at(i).status, 0); // no answer
    }
}

// A row tells what the server answered: a part that does not exist was asked
// and answered 404, which is not the server being out of reach.
TEST_F(PackLinkProbeTest, RowsKeepTheStatusTheServerAnswered)
{
    PackServer server;
    server.setLength(QStringLiteral("/G_0.pkg"), PackServer::Full);
    server.setStatus(QStringLiteral("/G_1.pkg"), 404);
    server.setStatus(QStringLiteral("/G_2.pkg"), 503);
    // Parts 1 and 2 answer 404 and 503. Probing goes on to Count Pack (3) rows, and each row keeps
    // the status it got.
    const QList<PackLinkRow> rows = probeAll(server.url(QStringLiteral("/G_0.pkg")), 3);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows.at(0).status, 200);
    EXPECT_EQ(rows.at(1).status, 404);
    EXPECT_EQ(rows.at(2).status, 503);
    EXPECT_FALSE(rows.at(1).sizeKnown());
}

TEST_F(PackLinkProbeTest, EndlessFullPartsStopAtTheRowBound)
{
    PackServer server;
    // Every path answers with a full length, so only the MaxRows bound stops probing. There is one
    // request per row, numbered from 0 up to 100.
    server.setDefaultLength(PackServer::Full);
    const QList<PackLinkRow> rows = probeAll(server.url(QStringLiteral("/G_0.pkg")), 10);
    ASSERT_EQ(rows.size(), PackLinks::MaxRows);
    EXPECT_EQ(rows.last().number, 100);
    EXPECT_EQ(server.requests().size(), PackLinks::MaxRows);
}

TEST_F(PackLinkProbeTest, StopAskedBeforeEachProbe)
{
    PackServer server;
    server.setDefaultLength(PackServer::Full);
    int probes = 0;
    // The last argument is checked before each probe. It turns true once three probes have run, so
    // a fourth never starts.
    PackLinks::probe(
        PackLinkPlan::fromMainLink(server.url(QStringLiteral("/G_0.pkg"))), 10,
        [&probes](const QString &link, int *) {
            ++probes;
            // The status pointer is left unused here, and GetRemoteFileSize's own defaults apply.
            return GetRemoteFileSize(link);
        },
        [](const PackLinkRow &) {}, [&probes]() { return probes == 3; });
    EXPECT_EQ(probes, 3);
}

TEST(PackLinks, CopyAllJoinsWithACarriageReturnOnly)
{
    auto row = [](int number, const char *link) {
        PackLinkRow r;
        r.number = number;
        r.link = QString::fromLatin1(link);
        return r;
    };
    // A single row gives its bare link. Several rows are joined by '\r' with no separator at the
    // end, and an empty list gives an empty string.
    EXPECT_EQ(PackLinks::joinLinks({row(1, "http://h/f.rar")}), QStringLiteral("http://h/f.rar"));
    EXPECT_EQ(PackLinks::joinLinks({row(0, "http://h/G_0.pkg"), row(1, "http://h/G_1.pkg"),
                                    row(2, "http://h/G_2.pkg")}),
              QStringLiteral("http://h/G_0.pkg\rhttp://h/G_1.pkg\rhttp://h/G_2.pkg"));
    EXPECT_EQ(PackLinks::joinLinks({}), QString());
}

} // namespace
