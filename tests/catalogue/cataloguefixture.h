#pragma once

#include "catalogsim.h"
#include "tempapphome.h"

#include "catalogue/gamecache.h"
#include "foundation/datamodule.h"

#include <gtest/gtest.h>

#include <QFileInfo>

#include <memory>

using catalogsim::CoverKind;
using catalogsim::Failure;
using catalogsim::PathKind;

// A fresh application folder, a data module, a running catalogue simulator the
// endpoints point at, and a record server address nobody listens on (tests
// that need the shared cache's server start a varnock-recordd of their own).
class CatalogueTest : public ::testing::Test
{
protected:
    static catalogsim::Title title(const QString &code, const QString &key = QString(),
                                   const QStringList &versions
                                   = {QStringLiteral("01.00"), QStringLiteral("01.05")})
    {
        return catalogsim::Title::make(code, key, versions);
    }

    void SetUp() override
    {
        m_sim.setTitles({title(QStringLiteral("CUSA01234"), QStringLiteral("k1234")),
                         title(QStringLiteral("CUSA12345"))});
        ASSERT_TRUE(m_sim.start());
        m_env = std::make_unique<catalogsim::Environment>(m_sim);
        resetCashLoaded();
        setCacheMaxAgeHoursOverride(-1);
        GameCacheNotifier::instance()->reset();
    }

    void TearDown() override { setCacheMaxAgeHoursOverride(-1); }

    bool coverExists(const QString &code) const
    {
        return QFileInfo::exists(
            m_home.filePath(QStringLiteral("data/game/") + code + QStringLiteral(".png")));
    }

    TempAppHome m_home;
    ScopedEnv m_recordServer {"VARNOCK_RECORD_SERVER", QStringLiteral("http://127.0.0.1:9")};
    TMyDataModule m_dataModule;
    catalogsim::Simulator m_sim;
    std::unique_ptr<catalogsim::Environment> m_env;
};
