/*
 * Reads the computer name and the first usable IPv4 address directly through Win32. localIpv4 asks
 * GetAdaptersAddresses for IPv4 only and grows the buffer as the call reports. It then walks the
 * adapters and their unicast addresses in list order and formats the first non-loopback address
 * itself.
 */
#include "platform/win/machineinfo.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
// After winsock2.h, which must come before windows.h.
#include <iphlpapi.h>
#include <windows.h>

#include <vector>

namespace VarnockWin {

std::wstring computerName()
{
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    if (!GetComputerNameW(name, &size))
        return std::wstring();
    // On success size holds the length without the terminator, so the string carries no trailing
    // null.
    return std::wstring(name, size);
}

std::wstring localIpv4()
{
    const ULONG flags = GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list can grow between the size query and the call: try a few times.
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buffer;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    // Each overflow leaves the needed byte count in size, and the next attempt resizes to it;
    // after three overflows rc is still ERROR_BUFFER_OVERFLOW and the function returns empty.
    for (int attempt = 0; attempt < 3 && rc == ERROR_BUFFER_OVERFLOW; ++attempt) {
        buffer.resize(size);
        rc = GetAdaptersAddresses(AF_INET, flags, nullptr,
                                  reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()), &size);
    }
    if (rc != NO_ERROR)
        return std::wstring();
    for (auto *adapter = reinterpret_cast<IP_ADAPTER_ADDRESSES *>(buffer.data()); adapter;
         adapter = adapter->Next) {
        // Only adapters that are up count, and the software loopback is skipped by its type.
        if (adapter->OperStatus != IfOperStatusUp || adapter->IfType == IF_TYPE_SOFTWARE_LOOPBACK)
            continue;
        for (auto *unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const sockaddr *address = unicast->Address.lpSockaddr;
            if (!address || address->sa_family != AF_INET)
                continue;
            const auto *bytes = reinterpret_cast<const unsigned char *>(
                &reinterpret_cast<const sockaddr_in *>(address)->sin_addr);
            if (bytes[0] == 127)
                continue;
            return std::to_wstring(bytes[0]) + L'.' + std::to_wstring(bytes[1]) + L'.'
                + std::to_wstring(bytes[2]) + L'.' + std::to_wstring(bytes[3]);
        }
    }
    return std::wstring();
}

} // namespace VarnockWin
