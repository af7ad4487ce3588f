// The Apps & features version after a self-update, with stand-ins for the
// user's and the machine's registry (RegOverridePredefKey points both roots at
// keys of their own below the real HKEY_CURRENT_USER).

#include "platform/win/appsentry.h"
#include "wintest.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The security descriptor helpers need windows.h first.
#include <sddl.h>

namespace {

using VarnockWin::AppsEntryStatus;

// Uninstall entry path, opened relative to either root; with the roots overridden, it resolves
// below the test's own user and machine keys.
const wchar_t kKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Varnock";

// An installer's entry: where the program lives and the version it installed.
struct Entry
{
    const wchar_t *location = nullptr; // nullptr: no entry under this root
    const wchar_t *version = L"1.4.2";
    bool readOnly = false; // an all-users entry seen by a process without rights
};

class Roots
{
public:
    Roots(const std::wstring &name, const Entry &user, const Entry &machine)
        : m_path(L"Software\\VarnockWinTest\\" + name)
    {
        // Clears anything already below this case's path, so the case sees only the entries it
        // writes.
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        m_user = create(HKEY_CURRENT_USER, m_path + L"\\user");
        m_machine = create(HKEY_CURRENT_USER, m_path + L"\\machine");
        write(m_user, user);
        write(m_machine, machine);
        RegOverridePredefKey(HKEY_CURRENT_USER, m_user);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, m_machine);
    }
    ~Roots()
    {
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegOverridePredefKey(HKEY_LOCAL_MACHINE, nullptr);
        RegCloseKey(m_user);
        RegCloseKey(m_machine);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    Roots(const Roots &) = delete;
    Roots &operator=(const Roots &) = delete;

    // Reads through the stored handles, so the result does not depend on the overrides still being
    // in place.
    std::wstring version(bool machine) const
    {
        wchar_t data[256] = {};
        // Keeps one character free so the buffer always ends in a null; a missing key or value
        // gives "(none)", which the cases use for an absent entry.
        DWORD size = sizeof data - sizeof(wchar_t);
        if (RegGetValueW(machine ? m_machine : m_user, kKey, L"DisplayVersion", RRF_RT_REG_SZ,
                         nullptr, data, &size)
            != ERROR_SUCCESS)
            return L"(none)";
        return data;
    }

private:
    static HKEY create(HKEY parent, const std::wstring &path)
    {
        HKEY key = nullptr;
        RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &key, nullptr);
        return key;
    }
    static void setString(HKEY key, const wchar_t *name, const std::wstring &value)
    {
        // The byte count includes the terminating null, as REG_SZ data should.
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    }
    static void write(HKEY root, const Entry &entry)
    {
        // A null location writes nothing, so that root has no Uninstall entry at all.
        if (!entry.location)
            return;
        HKEY key = create(root, kKey);
        setString(key, L"InstallLocation", entry.location);
        setString(key, L"DisplayVersion", entry.version);
        if (entry.readOnly) {
            PSECURITY_DESCRIPTOR sd = nullptr;
            // Protected DACL allowing only key read to Everyone, so the entry can be read but not
            // changed, like an all-users entry seen without rights.
            if (ConvertStringSecurityDescriptorToSecurityDescriptorW(
                    L"D:P(A;;KR;;;WD)", SDDL_REVISION_1, &sd, nullptr)) {
                RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd);
                LocalFree(sd);
            }
        }
        RegCloseKey(key);
    }

    std::wstring m_path;
    HKEY m_user = nullptr;
    HKEY m_machine = nullptr;
};

} // namespace

WIN_TEST(AppsEntryShowsTheVersionOfTheFilesAfterASelfUpdate)
{
    const std::wstring here = L"C:\\Users\\someone\\AppData\\Local\\Programs\\Varnock";
    struct Case
    {
        const wchar_t *name;
        Entry user, machine;
        AppsEntryStatus status;
        std::wstring userVersion, machineVersion; // afterwards
    };
    // Each case gives the entries beforehand, the status expected from refreshing to 1.4.3, and
    // both versions afterwards; an entry counts only when its location names this copy's folder,
    // whatever its letter case or trailing backslash.
    const Case cases[] = {
        {L"Portable", {}, {}, AppsEntryStatus::NoEntry, L"(none)", L"(none)"},
        {L"PerUserOld", {here.c_str()}, {}, AppsEntryStatus::Updated, L"1.4.3", L"(none)"},
        // Explorer and the installer may spell the folder otherwise.
        {L"PerUserSpelling",
         {L"c:\\users\\SOMEONE\\AppData\\Local\\Programs\\Varnock\\"},
         {},
         AppsEntryStatus::Updated,
         L"1.4.3",
         L"(none)"},
        {L"PerUserCurrent",
         {here.c_str(), L"1.4.3"},
         {},
         AppsEntryStatus::Current,
         L"1.4.3",
         L"(none)"},
        // Another copy's entry is not this one's.
        {L"OtherCopy", {L"D:\\Varnock"}, {}, AppsEntryStatus::NoEntry, L"1.4.2", L"(none)"},
        {L"AllUsers",
         {L"D:\\Varnock"},
         {here.c_str()},
         AppsEntryStatus::Updated,
         L"1.4.2",
         L"1.4.3"},
        {L"AllUsersNoRights",
         {},
         {here.c_str(), L"1.4.2", true},
         AppsEntryStatus::NotWritable,
         L"(none)",
         L"1.4.2"},
    };
    for (const Case &c : cases) {
        // A fresh Roots per case, named after it, so entries never carry over and the overrides
        // are lifted when the iteration ends.
        Roots roots(c.name, c.user, c.machine);
        CHECK_EQ(VarnockWin::refreshAppsEntryVersion(here, L"1.4.3"), c.status);
        CHECK_EQ(roots.version(false), c.userVersion);
        CHECK_EQ(roots.version(true), c.machineVersion);
    }
}
