#pragma once

#include "catalogsim.h"
#include "recorddchild.h"
#include "tempapphome.h"

#include "catalogue/gamecache.h"
#include "foundation/datamodule.h"
#include "foundation/eventlog.h"
#include "foundation/settings.h"
#include "foundation/table.h"
#include "net/servertime.h"
#include "scan/gamelibrary.h"
#include "scan/paramfolder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

using catalogsim::CoverKind;
using catalogsim::Failure;
using catalogsim::PathKind;

// One package file name for a title ID and a local version ("01.03").
inline QString packageName(const QString &code, const QString &version)
{
    QString digits = version;
    digits.remove(QLatin1Char('.'));
    return QStringLiteral("EP9999-%1_00-GAME000000000001-A%2-V0100.pkg").arg(code, digits);
}

// A fresh application folder, a data module, a catalogue simulator the
// endpoints point at, a folder of package files, and a record server address
// nobody listens on unless a test starts a real varnock-recordd.
class EndToEndTest : public ::testing::Test
{
protected:
    static catalogsim::Title title(const QString &code, const QString &key,
                                   const QStringList &versions)
    {
        return catalogsim::Title::make(code, key, versions);
    }

    void SetUp() override
    {
        ASSERT_TRUE(m_packages.isValid());
        ASSERT_TRUE(m_sim.start());
        m_env = std::make_unique<catalogsim::Environment>(m_sim);
        resetCashLoaded();
        setCacheMaxAgeHoursOverride(-1);
        GameCacheNotifier::instance()->reset();
        ParamFolder.clear();
        SetServerTimeText(QString());
    }

    void TearDown() override
    {
        setCacheMaxAgeHoursOverride(-1);
        ParamFolder.clear();
        TGetTimeThread::waitForAll(10000);
    }

    // Writes an empty package file below the package folder; returns its folder.
    QString addPackage(const QString &subFolder, const QString &code, const QString &version)
    {
        const QString folder
            = subFolder.isEmpty() ? m_packages.path() : m_packages.filePath(subFolder);
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(packageName(code, version)));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        return QDir::toNativeSeparators(folder);
    }

    // Configured folder `row`: enabled, with its path and category.
    static void configureFolder(int row, const QString &path, const QString &category)
    {
        WriteSettingString(SettingKeys::path(row), path);
        WriteSettingString(SettingKeys::category(row), category);
        WriteSettingBool(SettingKeys::isPath(row), true);
    }

    // Starts the real record server; the cache talks to it from then on.
    void startRecordServer()
    {
        QString error;
        ASSERT_TRUE(m_recordd.start(QStringLiteral(VARNOCK_BIN_DIR), &error))
            << error.toStdString();
    }

    Table *games() const { return m_dataModule.cdsPs4(); }

    // Makes `code` the current row of the game table; fails the test without it.
    const Table *row(const QString &code) const
    {
        Table *t = games();
        if (!t || !t->locate(QStringLiteral("code"), code)) {
            ADD_FAILURE() << "no row " << code.toStdString();
            return nullptr;
        }
        return t;
    }

    TempAppHome m_home;
    ScopedEnv m_recordServer {"VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:9")};
    TMyDataModule m_dataModule;
    catalogsim::Simulator m_sim;
    std::unique_ptr<catalogsim::Environment> m_env;
    QTemporaryDir m_packages;
    RecorddChild m_recordd;
};
