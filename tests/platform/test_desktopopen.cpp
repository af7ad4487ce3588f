/*
 * Checks that DesktopOpen passes on only http and https addresses that have a host, and only
 * folders that exist, with DesktopOpenRecorder capturing what would have been opened. Every
 * refusal returns false and leaves nothing in the recorder.
 */
#include "platform/desktopopen.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "tempapphome.h"

#include "printers.h"

TEST(DesktopOpen, OpensOnlyWebAddressesInTheBrowser)
{
    TempAppHome home; // failures are logged
    DesktopOpenRecorder recorder;
    const struct
    {
        const char *url;
        bool opened;
    } cases[] = {
        {"https://catalogue.example/CUSA01234", true},
        {"http://127.0.0.1:8080/page?x=1", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"ftp://host/file", false},
        {"/usr/bin/xterm", false},
        {"https://", false},
        {"", false},
    };
    QList<QUrl> expected;
    for (const auto &c : cases) {
        const QUrl url(QString::fromUtf8(c.url));
        EXPECT_EQ(DesktopOpen::openUrl(url), c.opened) << c.url;
        if (c.opened)
            expected << url;
    }
    // The recorder must hold exactly the accepted URLs, in the order they were opened.
    EXPECT_EQ(recorder.opened(), expected);
}

TEST(DesktopOpen, OpensExistingFoldersAsFileUrls)
{
    QTemporaryDir dir;
    // A name with quotes, '#', '?' and a literal "%20" must survive the trip to a file URL, since
    // toLocalFile() has to give back the same path.
    const QString folder = dir.filePath(QStringLiteral("PS4 \"games\" #1 ?x=%20"));
    ASSERT_TRUE(QDir().mkpath(folder));
    TempAppHome home; // failures are logged
    DesktopOpenRecorder recorder;

    EXPECT_TRUE(DesktopOpen::openFolder(folder));
    EXPECT_FALSE(DesktopOpen::openFolder(dir.filePath(QStringLiteral("missing"))));
    EXPECT_FALSE(DesktopOpen::openFolder(QString()));
    ASSERT_EQ(recorder.opened().size(), 1);
    EXPECT_TRUE(recorder.opened().at(0).isLocalFile());
    EXPECT_EQ(recorder.opened().at(0).toLocalFile(), folder);
}
