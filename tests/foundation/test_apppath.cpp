/*
 * Tests where the program keeps its writable data and finds its shipped files, and how it reads
 * endpoint addresses. Each test builds a throwaway home with TempAppHome, or a whole machine with
 * ProgramFolderFixture. The fixture points the home and XDG variables into a temporary root and
 * tells the program to pretend it runs from <root>/prefix/bin. GetAppPath, settingsFilePath,
 * shippedFilePath and Endpoints are then checked against paths built under that root. Folder
 * results are compared in native separators with a trailing separator, and file results without
 * one.
 */
#include "foundation/apppath.h"
#include "foundation/endpoints.h"
#include "foundation/settings.h"
#include "printers.h"
#include "tempapphome.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// With no argument GetAppPath gives the home itself. A relative path written with backslashes
// becomes nested folders, and each is created: "data\\game\\all\\My Games" yields
// <home>/data/game/all/My Games/ with the platform's separator.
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

// A plain file named data stands where the folder would go. So the folder cannot be made, and the
// result is an empty string rather than a path.
TEST(AppPath, EmptyWhenTheFolderCannotBeCreated)
{
    TempAppHome home;
    ASSERT_TRUE(home.writeFile(QStringLiteral("data"), "a file, not a folder"));
    EXPECT_TRUE(GetAppPath(QStringLiteral("data")).isEmpty());
}

namespace {

// A machine in a temporary folder: a program folder <root>/prefix/bin, a home
// folder, XDG folders, and the program pretending to run from that folder.
class ProgramFolderFixture
{
public:
    // A portable copy, writable or not; an installed copy (its marker in
    // share/varnock/), writable (root) or not.
    enum Folder { Writable, ReadOnly, Installed, InstalledWritable };

    // HOME is always set. VARNOCK_HOME and the XDG cache and data variables get an empty value
    // unless asked for. XDG_CONFIG_HOME gets the relative value "relative", which the data-folder
    // test expects to be ignored.
    ProgramFolderFixture(Folder folder, bool setXdg, bool setHome)
        : m_home("HOME", path("home"))
        , m_varnockHome("VARNOCK_HOME", setHome ? path("override") : QString())
        , m_config("XDG_CONFIG_HOME", setXdg ? path("xdg-config") : QStringLiteral("relative"))
        , m_cache("XDG_CACHE_HOME", setXdg ? path("xdg-cache") : QString())
        , m_data("XDG_DATA_HOME", setXdg ? path("xdg-data") : QString())
    {
        QDir().mkpath(path("prefix/bin"));
        // Shipped files of an installation, but no marker: that alone is no install.
        QDir().mkpath(path("prefix/share/varnock"));
        // Only this marker makes an installation, and installedCopyKind() is expected to return
        // the word written into it, "package".
        if (folder == Installed || folder == InstalledWritable) {
            QFile marker(path("prefix/share/varnock/installed-copy"));
            marker.open(QIODevice::WriteOnly);
            marker.write("package\n");
        }
        // The second argument is true for Writable and InstalledWritable and false for ReadOnly
        // and Installed. This lets the tests show that writability alone does not decide the
        // layout.
        setProgramFolderForTesting(path("prefix/bin"),
                                   folder == Writable || folder == InstalledWritable);
    }
    // Clears the program-folder override when the fixture goes, so it does not carry into later
    // tests.
    ~ProgramFolderFixture() { setProgramFolderForTesting(QString(), true); }
    // A copy's destructor would clear the override while the original still depends on it, so
    // copying is deleted.
    ProgramFolderFixture(const ProgramFolderFixture &) = delete;
    ProgramFolderFixture &operator=(const ProgramFolderFixture &) = delete;

    // A path below the temporary root, in the platform's separators.
    QString path(const char *relative) const
    {
        return QDir::toNativeSeparators(m_root.filePath(QString::fromLatin1(relative)));
    }

private:
    // This member must stay declared before the ScopedEnv members. Their initializers call path(),
    // which reads m_root, and members are built in declaration order.
    QTemporaryDir m_root;
    ScopedEnv m_home, m_varnockHome, m_config, m_cache, m_data;
};

} // namespace

// Where settings, the game cache, the log folder and the markers go for each
// kind of copy. The marker decides, not whether the folder can be written now:
// a read-only portable copy keeps its data beside it. A relative XDG variable
// is invalid and ignored.
TEST(AppPath, DataFolderFollowsTheProgramFolder)
{
    using F = ProgramFolderFixture;
    struct Case
    {
        const char *name;
        F::Folder folder;
        bool setXdg, setHome, installed;
        const char *settings, *cache, *data, *markers;
    };
    // For example, the Installed case without XDG variables expects settings in
    // home/.config/varnock/setting.ini. XDG_CONFIG_HOME is then the relative "relative", which is
    // ignored, and the cache and data variables are empty, so the defaults under HOME apply.
    const Case cases[] = {
        {"portable folder keeps everything below it", F::Writable, true, false, false,
         "prefix/bin/data/setting.ini", "prefix/bin/data/game", "prefix/bin/data",
         "prefix/bin/data/game/all"},
        {"read-only portable folder still keeps everything below it", F::ReadOnly, true, false,
         false, "prefix/bin/data/setting.ini", "prefix/bin/data/game", "prefix/bin/data",
         "prefix/bin/data/game/all"},
        {"installed copy uses the XDG variables", F::Installed, true, false, true,
         "xdg-config/varnock/setting.ini", "xdg-cache/varnock/game", "xdg-data/varnock",
         "xdg-data/varnock/game/all"},
        {"installed copy without XDG variables uses their defaults", F::Installed, false, false,
         true, "home/.config/varnock/setting.ini", "home/.cache/varnock/game",
         "home/.local/share/varnock", "home/.local/share/varnock/game/all"},
        {"writable install prefix (root) is still installed", F::InstalledWritable, true, false,
         true, "xdg-config/varnock/setting.ini", "xdg-cache/varnock/game", "xdg-data/varnock",
         "xdg-data/varnock/game/all"},
        {"VARNOCK_HOME overrides an installed package", F::Installed, true, true, true,
         "override/data/setting.ini", "override/data/game", "override/data",
         "override/data/game/all"},
        {"VARNOCK_HOME overrides a portable folder", F::Writable, true, true, false,
         "override/data/setting.ini", "override/data/game", "override/data",
         "override/data/game/all"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh machine, destroyed at the end of the iteration, so one case's
        // marker and folders never reach the next.
        F machine(c.folder, c.setXdg, c.setHome);
        const auto folder
            = [&](const char *relative) { return machine.path(relative) + QDir::separator(); };
        EXPECT_EQ(isInstalledPackage(), c.installed);
        EXPECT_EQ(installedCopyKind(), c.installed ? QStringLiteral("package") : QString());
        EXPECT_EQ(settingsFilePath(), machine.path(c.settings));
        // The Cache store maps data/game separately from plain data. For an installed copy with
        // XDG set, that is xdg-cache/varnock/game versus xdg-data/varnock.
        EXPECT_EQ(GetAppPath(QStringLiteral("data/game"), AppStore::Cache), folder(c.cache));
        EXPECT_EQ(GetAppPath(QStringLiteral("data")), folder(c.data));
        const QString markers = GetAppPath(QStringLiteral("data/game/all"));
        EXPECT_EQ(markers, folder(c.markers));
        // Asking GetAppPath for the markers folder must also create it.
        EXPECT_TRUE(QFileInfo(markers).isDir());
    }
}

// Shipped read-only files come from beside the program, else from the
// installation's share folder.
TEST(AppPath, ShippedFilesBesideTheProgramOrInTheInstallation)
{
    // First only the copy in the installation's share folder exists, so it is found. Then one is
    // made beside the program, and that one wins, so the two halves must stay in this order.
    ProgramFolderFixture installed(ProgramFolderFixture::InstalledWritable, true, false);
    const QString shared = installed.path("prefix/share/varnock/endpoints.ini");
    // The temporary QFile only creates an empty file, and it is closed at the end of the
    // statement.
    QFile(shared).open(QIODevice::WriteOnly);
    EXPECT_EQ(QDir::toNativeSeparators(shippedFilePath(QStringLiteral("endpoints.ini"))), shared);

    const QString beside = installed.path("prefix/bin/endpoints.ini");
    QFile(beside).open(QIODevice::WriteOnly);
    EXPECT_EQ(QDir::toNativeSeparators(shippedFilePath(QStringLiteral("endpoints.ini"))), beside);
}

// A trailing slash in VARNOCK_RECORD_SERVER is cut off. An empty VARNOCK_FALLBACK_SITE leaves the
// fallback site empty.
TEST(Endpoints, EnvironmentOverridesAndTrailingSlashIsDropped)
{
    ScopedEnv env("VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:9/"));
    EXPECT_EQ(Endpoints::recordServer(), QStringLiteral("http://127.0.0.1:9"));
    ScopedEnv empty("VARNOCK_FALLBACK_SITE", QString());
    EXPECT_TRUE(Endpoints::fallbackSite().isEmpty());
}

TEST(Endpoints, ShippedDefaultsAreBesideTheBinary)
{
    // With the variable removed, the product id must come from the endpoints.ini found beside the
    // test binary.
    qunsetenv("VARNOCK_PRODUCT_ID");
    EXPECT_TRUE(QFileInfo::exists(Endpoints::iniPath()));
    EXPECT_FALSE(Endpoints::productId().isEmpty());
}
