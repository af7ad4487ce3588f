/*
 * Drives PackLinkGenerator against local test servers whose answers can be held back. It checks
 * that rows arrive on the main thread in answer order, that a new generation or a cancel discards
 * the old probe's late answers and stops its requests, and that non-web links are refused without
 * starting. Each test spins the event loop with QTest::qWaitFor until a signal spy or the server's
 * request count shows progress.
 */
#include "links/packlinkgenerator.h"
#include "packlinktest.h"

#include "packserver.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

namespace {

using PackLinkGeneratorTest = LinksTest;

TEST_F(PackLinkGeneratorTest, RowsReachTheMainThreadAsTheirAnswersArrive)
{
    PackServer server;
    server.setLength(QStringLiteral("/G_0.pkg"), PackServer::Full);
    server.setLength(QStringLiteral("/G_1.pkg"), 2048);
    PackLinkGenerator generator;
    QList<QThread *> threads;
    QList<int> rowsWhenAdded;
    // Records the thread and the row count at each emission. The expected counts of 1 then 2 show
    // that rows() already holds the new row when rowAdded fires.
    QObject::connect(&generator, &PackLinkGenerator::rowAdded, [&](const PackLinkRow &) {
        threads << QThread::currentThread();
        rowsWhenAdded << int(generator.rows().size());
    });
    QSignalSpy finished(&generator, &PackLinkGenerator::finished);

    // Held answers keep the probe pending, so generate must return at once with the generator
    // running and no rows yet.
    server.holdAnswers();
    ASSERT_TRUE(generator.generate(server.url(QStringLiteral("/G_1.pkg?k=v")), 10));
    // The probe waits on the server, not on us.
    EXPECT_TRUE(generator.isRunning());
    EXPECT_TRUE(generator.rows().isEmpty());
    EXPECT_EQ(generator.CountLink(), 0);
    server.releaseAnswers();

    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 10000));
    EXPECT_FALSE(generator.isRunning());
    EXPECT_EQ(rowsWhenAdded, (QList<int> {1, 2}));
    for (QThread *t : threads)
        EXPECT_EQ(t, QThread::currentThread());
    EXPECT_EQ(generator.rows().size(), 2);
    EXPECT_EQ(generator.CountLink(), 2);
    // allLinks joins the links with a carriage return and adds no trailing separator.
    EXPECT_EQ(generator.allLinks(),
              server.url(QStringLiteral("/G_0.pkg")) + QLatin1Char('\r')
                  + server.url(QStringLiteral("/G_1.pkg")));
}

TEST_F(PackLinkGeneratorTest, ANewGenerationLeavesOnlyItsOwnRows)
{
    PackServer slow;
    slow.setDefaultLength(PackServer::Full);
    slow.holdAnswers();
    PackServer quick;
    quick.setLength(QStringLiteral("/New_0.pkg"), 512);
    PackLinkGenerator generator;
    QSignalSpy cleared(&generator, &PackLinkGenerator::cleared);
    QSignalSpy finished(&generator, &PackLinkGenerator::finished);

    ASSERT_TRUE(generator.generate(slow.url(QStringLiteral("/Old_0.pkg")), 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.requests().isEmpty(); }, 10000));
    ASSERT_TRUE(generator.generate(quick.url(QStringLiteral("/New_0.pkg")), 10));
    // Each generate call emits cleared, so two calls give two.
    EXPECT_EQ(cleared.size(), 2);
    ASSERT_TRUE(QTest::qWaitFor([&] { return finished.size() == 1; }, 10000));

    // The old server answers late: nothing of it may show.
    slow.releaseAnswers();
    QTest::qWait(300);
    EXPECT_EQ(
        describe(generator.rows()),
        QStringList {QStringLiteral("0 512.00 B %1").arg(quick.url(QStringLiteral("/New_0.pkg")))});
    EXPECT_EQ(finished.size(), 1);
    // One request only: the first generation was cut off after its first probe, and its late
    // answer added neither a row nor a second finished.
    EXPECT_EQ(slow.requests().size(), 1) << "the cancelled generation probed on";
}

TEST_F(PackLinkGeneratorTest, CancelStopsAHeldProbe)
{
    PackServer slow;
    slow.holdAnswers();
    PackLinkGenerator generator;
    QSignalSpy rows(&generator, &PackLinkGenerator::rowAdded);
    QSignalSpy running(&generator, &PackLinkGenerator::runningChanged);
    ASSERT_TRUE(generator.generate(slow.url(QStringLiteral("/G_0.pkg")), 10));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !slow.requests().isEmpty(); }, 10000));
    generator.cancel();
    EXPECT_FALSE(generator.isRunning());
    // runningChanged fired once on start and once on cancel, and isRunning is already false before
    // any event loop turn.
    EXPECT_EQ(running.size(), 2);
    QTest::qWait(300);
    EXPECT_EQ(rows.size(), 0);
    // Destroying the generator with a probe still held must not hang: the
    // cancelled transfer ends on its own.
}

TEST_F(PackLinkGeneratorTest, NonWebLinksAreRefusedWithoutAProbe)
{
    PackLinkGenerator generator;
    QSignalSpy running(&generator, &PackLinkGenerator::runningChanged);
    for (const char *link : {"ftp://127.0.0.1/G_0.pkg", "file:///tmp/G_0.pkg", ""}) {
        EXPECT_FALSE(generator.generate(QString::fromLatin1(link), 10)) << link;
        EXPECT_FALSE(generator.isRunning());
    }
    // Refused links, the empty one included, return false and never emit runningChanged.
    EXPECT_EQ(running.size(), 0);
}

} // namespace
