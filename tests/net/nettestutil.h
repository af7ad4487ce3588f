#pragma once

#include "foundation/eventlog.h"
#include "net/connectionstate.h"
#include "tempapphome.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <QStringList>

#include <gtest/gtest.h>

// Each test gets its own application folder with a log file (so log lines are
// kept and can be read back) and a known connection state.
class NetTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.writeFile(QStringLiteral("data/log.txt"), QByteArray()));
        EventLog::resetForTests();
    }

    // Sets the state as a report would and lets its signal through, so a
    // test's spy only sees what the call under test reports.
    static void setConnected(bool connected)
    {
        InternetConnection(connected);
        QCoreApplication::processEvents();
    }

    static QStringList logLines() { return EventLog::lines(); }

    static QStringList logLinesWith(const QString &needle)
    {
        return EventLog::lines().filter(needle);
    }

    TempAppHome m_home;
};
