#include "foundation/apppath.h"
#include "foundation/endpoints.h"
#include "printers.h"
#include "tempapphome.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

TEST(AppPath, HonoursHomeAndCreatesNestedFolders)
{
    TempAppHome home;
    const QString sep = QDir::separator();
    EXPECT_EQ(GetAppPath(), QDir::toNativeSeparators(home.path()) + sep);
    const QString p = GetAppPath(QStringLiteral("data\\game\\all\\My Games"));
    EXPECT_EQ(p,
              QDir::toNativeSeparators(home.path()) + sep + QStringLiteral("data") + sep
                  + QStringLiteral("game") + sep + QStringLiteral("all") + sep
                  + QStringLiteral("My Games") + sep);
    EXPECT_TRUE(QFileInfo(p).isDir());
}

TEST(AppPath, EmptyWhenTheFolderCannotBeCreated)
{
    TempAppHome home;
    ASSERT_TRUE(home.writeFile(QStringLiteral("data"), "a file, not a folder"));
    EXPECT_TRUE(GetAppPath(QStringLiteral("data")).isEmpty());
}

TEST(Endpoints, EnvironmentOverridesAndTrailingSlashIsDropped)
{
    ScopedEnv env("VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(Endpoints::recordServer(), QStringLiteral("http://127.0.0.1:9"));
    ScopedEnv empty("VARNOCK_FALLBACK_SITE", QString());
    EXPECT_TRUE(Endpoints::fallbackSite().isEmpty());
}

TEST(Endpoints, ShippedDefaultsAreBesideTheBinary)
{
    qunsetenv("VARNOCK_PRODUCT_ID");
    EXPECT_TRUE(QFileInfo::exists(Endpoints::iniPath()));
    EXPECT_FALSE(Endpoints::productId().isEmpty());
}
