#pragma once

#include <QString>

// Facts about this machine that the usage reports carry: through Win32 on
// Windows (win/machineinfo.h), through Qt elsewhere. Callable from any
// thread; they never fail.

// The machine's network name, at most 15 characters (as NetBIOS names are);
// empty when unknown.
QString GetComputerName();

// The first IPv4 address of an interface that is up and not loopback, in the
// order the system lists them; empty when there is none.
QString GetLocalIp();
