#pragma once

// Facts about this machine through Win32, for the usage reports. Standard C++
// and Win32 only, so the MinGW test program runs them under Wine.

#include <string>

namespace VarnockWin {

// GetComputerNameW with room for 15 characters and the terminator (a NetBIOS
// name); empty when the system does not tell.
std::wstring computerName();

// The first IPv4 address of an adapter that is up and not a loopback, in the
// order GetAdaptersAddresses lists them, in dotted form; empty when there is
// none or the query fails.
std::wstring localIpv4();

} // namespace VarnockWin
