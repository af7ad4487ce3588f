/*
 * Brings the version shown by the installer's uninstall entry in line with the running program.
 * The user's hive is searched first, then the machine's. The first hive whose InstallLocation
 * matches the program folder decides the result; once one matches, the other is not consulted.
 */
#include "platform/win/appsentry.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cwctype>

namespace VarnockWin {

namespace {

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnock";

std::wstring readString(HKEY root, const wchar_t *name)
{
    wchar_t data[2048] = {};
    // One character short of the buffer, so the last character, zeroed above, stays a terminator.
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(root, kUninstallKey, name, RRF_RT_REG_SZ, nullptr, data, &size)
        != ERROR_SUCCESS)
        return std::wstring();
    return data;
}

std::wstring folderKey(std::wstring folder)
{
    std::replace(folder.begin(), folder.end(), L'/', L'\\');
    // For example, C:/Apps/Tool/ becomes c:\apps\tool, so slash direction, trailing separators and
    // case don't block a match.
    while (!folder.empty() && folder.back() == L'\\')
        folder.pop_back();
    std::transform(folder.begin(), folder.end(), folder.begin(),
                   [](wchar_t c) { return wchar_t(std::towlower(c)); });
    return folder;
}

} // namespace

AppsEntryStatus refreshAppsEntryVersion(const std::wstring &programFolder,
                                        const std::wstring &version)
{
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        const std::wstring location = readString(root, L"InstallLocation");
        if (location.empty() || folderKey(location) != folderKey(programFolder))
            continue;
        // An equal version needs no write access, so an all-users entry that is already current
        // reports Current even without administrator rights.
        if (readString(root, L"DisplayVersion") == version)
            return AppsEntryStatus::Current;
        HKEY key = nullptr;
        if (RegOpenKeyExW(root, kUninstallKey, 0, KEY_SET_VALUE, &key) != ERROR_SUCCESS)
            return AppsEntryStatus::NotWritable;
        const LONG rc = RegSetValueExW(key, L"DisplayVersion", 0, REG_SZ,
                                       reinterpret_cast<const BYTE *>(version.c_str()),
                                       DWORD((version.size() + 1) * sizeof(wchar_t)));
        RegCloseKey(key);
        return rc == ERROR_SUCCESS ? AppsEntryStatus::Updated : AppsEntryStatus::NotWritable;
    }
    return AppsEntryStatus::NoEntry;
}

} // namespace VarnockWin
