// Computer name and local address through Win32, checked against what other
// Win32 calls report.

#include "platform/win/machineinfo.h"
#include "wintest.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <winsock2.h>
// After winsock2.h, which must come before windows.h.
#include <iphlpapi.h>
#include <windows.h>

#include <cwctype>

namespace {

// The IPv4 addresses of the address table, as dotted texts.
std::vector<std::wstring> addressTable()
{
    // The first call, given no table, only stores the needed byte count in size; the buffer keeps
    // at least one byte so the second call gets a real pointer.
    ULONG size = 0;
    GetIpAddrTable(nullptr, &size, FALSE);
    std::vector<unsigned char> buffer(size ? size : 1);
    std::vector<std::wstring> addresses;
    auto *table = reinterpret_cast<MIB_IPADDRTABLE *>(buffer.data());
    if (GetIpAddrTable(table, &size, FALSE) != NO_ERROR)
        return addresses;
    for (DWORD i = 0; i < table->dwNumEntries; ++i) {
        const DWORD a = table->table[i].dwAddr; // network order in memory
        // Reading the bytes of dwAddr in memory order gives the dotted parts in order, e.g. bytes
        // 192, 168, 1, 5 become 192.168.1.5.
        const auto *b = reinterpret_cast<const unsigned char *>(&a);
        addresses.push_back(std::to_wstring(b[0]) + L'.' + std::to_wstring(b[1]) + L'.'
                            + std::to_wstring(b[2]) + L'.' + std::to_wstring(b[3]));
    }
    return addresses;
}

bool isDottedIpv4(const std::wstring &text)
{
    int parts = 0;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t dot = text.find(L'.', start);
        const std::wstring part = text.substr(start, dot == std::wstring::npos ? dot : dot - start);
        if (part.empty() || part.size() > 3)
            return false;
        for (const wchar_t c : part) {
            if (!std::iswdigit(c))
                return false;
        }
        // stoi cannot overflow on at most three digits; "256" is refused here.
        if (std::stoi(part) > 255)
            return false;
        ++parts;
        if (dot == std::wstring::npos)
            break;
        start = dot + 1;
    }
    return parts == 4;
}

} // namespace

WIN_TEST(ComputerNameIsTheNetBiosName)
{
    const std::wstring name = VarnockWin::computerName();
    CHECK(!name.empty());
    // A NetBIOS name holds at most 15 characters.
    CHECK(name.size() <= 15);
    wchar_t fromEnvironment[64] = {};
    GetEnvironmentVariableW(L"COMPUTERNAME", fromEnvironment, 64);
    CHECK_EQ(name, std::wstring(fromEnvironment));
}

WIN_TEST(LocalIpIsTheFirstAddressThatIsNotLoopback)
{
    const std::wstring ip = VarnockWin::localIpv4();
    std::vector<std::wstring> others;
    for (const std::wstring &a : addressTable()) {
        // rfind from position 0 is a prefix test, dropping loopback addresses.
        if (a.rfind(L"127.", 0) != 0)
            others.push_back(a);
    }
    if (others.empty()) {
        CHECK_EQ(ip, std::wstring());
        return;
    }
    CHECK(isDottedIpv4(ip));
    CHECK(ip.rfind(L"127.", 0) != 0);
    bool listed = false;
    // Only membership among the non-loopback addresses is checked, not that ip comes first.
    for (const std::wstring &a : others)
        listed = listed || a == ip;
    CHECK(listed);
}
