/*
 * Gives the two machine facts per platform. On Windows both calls forward to the Win32 helpers and
 * convert their wide strings; elsewhere Qt's host name and interface listings are used.
 */
#include "platform/machinefacts.h"

#ifdef Q_OS_WIN
#include "platform/win/machineinfo.h"
#else
#include <QHostInfo>
#include <QNetworkInterface>
#endif

#ifdef Q_OS_WIN

QString GetComputerName()
{
    return QString::fromStdWString(VarnockWin::computerName());
}

QString GetLocalIp()
{
    return QString::fromStdWString(VarnockWin::localIpv4());
}

#else

QString GetComputerName()
{
    // Cut to 15 characters, the length the Windows side allows.
    return QHostInfo::localHostName().left(15);
}

QString GetLocalIp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &iface : interfaces) {
        const auto flags = iface.flags();
        // Interfaces that are down or loopback are skipped before their addresses are looked at.
        if (!(flags & QNetworkInterface::IsUp) || (flags & QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : iface.addressEntries()) {
            const QHostAddress a = entry.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback())
                return a.toString();
        }
    }
    return QString();
}

#endif
