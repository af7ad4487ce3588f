/*
 * Checks that the computer name has at most 15 characters and that a local IP, when there is one,
 * is a non-loopback IPv4 address.
 */
#include "platform/machinefacts.h"

#include <QHostAddress>
#include <gtest/gtest.h>

TEST(MachineFacts, NameAndAddressAreWellFormed)
{
    const QString name = GetComputerName();
    EXPECT_LE(name.size(), 15);
    const QString ip = GetLocalIp();
    if (!ip.isEmpty()) {
        QHostAddress a;
        ASSERT_TRUE(a.setAddress(ip)) << ip.toStdString();
        EXPECT_EQ(a.protocol(), QAbstractSocket::IPv4Protocol);
        EXPECT_FALSE(a.isLoopback());
    }
}
