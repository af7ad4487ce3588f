// The Explorer folder entry, written with stand-ins for both registry roots:
// RegOverridePredefKey points the process's HKEY_CLASSES_ROOT (the machine's
// classes, read-only without administrator rights) and HKEY_CURRENT_USER
// (where the user's own classes are written) at keys of their own below the
// real HKEY_CURRENT_USER, so the code under test runs unchanged. The stand-in
// HKEY_CLASSES_ROOT does not merge the user's classes as Windows does; a test
// that needs the merged view copies a key over by hand.

#include "platform/win/foldermenuwin.h"
#include "wintest.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// The security descriptor helpers need windows.h first.
#include <sddl.h>

namespace {

using VarnockWin::FolderMenuStatus;

// The two roots of one test, the machine's optionally with Directory\shell in
// it. Each test has its own, as a key left read-only cannot be removed.
class Roots
{
public:
    Roots(const wchar_t *name, bool withShellKey)
        : m_path(std::wstring(L"Software\\VarnockWinTest\\") + name)
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        m_machine = create(HKEY_CURRENT_USER, m_path + L"\\machine");
        m_user = create(HKEY_CURRENT_USER, m_path + L"\\user");
        RegOverridePredefKey(HKEY_CLASSES_ROOT, m_machine);
        RegOverridePredefKey(HKEY_CURRENT_USER, m_user);
        if (withShellKey)
            createMachineKey(L"Directory\\shell");
    }
    ~Roots()
    {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
        RegCloseKey(m_machine);
        RegCloseKey(m_user);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    Roots(const Roots &) = delete;
    Roots &operator=(const Roots &) = delete;

    bool createMachineKey(const wchar_t *path, DWORD options = REG_OPTION_NON_VOLATILE)
    {
        return close(create(m_machine, path, options));
    }
    bool createUserKey(const wchar_t *path, DWORD options = REG_OPTION_NON_VOLATILE)
    {
        return close(create(m_user, path, options));
    }

    // A machine-wide entry, as an earlier run with administrator rights or an
    // all-users installer left it.
    void writeMachineEntry(const std::wstring &executable)
    {
        HKEY entry = create(m_machine, L"Directory\\shell\\brastel");
        setString(entry, nullptr, L"Check Update (Brastel)");
        setString(entry, L"icon", executable);
        HKEY command = create(entry, L"command");
        setString(command, nullptr, L"\"" + executable + L"\" \"%1\"");
        RegCloseKey(command);
        RegCloseKey(entry);
    }

    // Leaves everyone only the right to read the key, as HKEY_CLASSES_ROOT is
    // for a user without administrator rights.
    bool makeUserKeyReadOnly(const wchar_t *path)
    {
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)",
                                                                  SDDL_REVISION_1, &sd, nullptr))
            return false;
        HKEY key = nullptr;
        bool ok = RegOpenKeyExW(m_user, path, 0, WRITE_DAC, &key) == ERROR_SUCCESS;
        if (ok) {
            ok = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        LocalFree(sd);
        return ok;
    }

private:
    static HKEY create(HKEY parent, const std::wstring &path,
                       DWORD options = REG_OPTION_NON_VOLATILE)
    {
        HKEY key = nullptr;
        RegCreateKeyExW(parent, path.c_str(), 0, nullptr, options, KEY_ALL_ACCESS, nullptr, &key,
                        nullptr);
        return key;
    }
    static bool close(HKEY key)
    {
        if (!key)
            return false;
        RegCloseKey(key);
        return true;
    }
    static void setString(HKEY key, const wchar_t *name, const std::wstring &value)
    {
        RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                       DWORD((value.size() + 1) * sizeof(wchar_t)));
    }

    std::wstring m_path;
    HKEY m_machine = nullptr;
    HKEY m_user = nullptr;
};

// A value read below a root; "(none)" when missing or not a text.
std::wstring readValue(HKEY root, const wchar_t *key, const wchar_t *name)
{
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(root, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size)
            != ERROR_SUCCESS
        || type != REG_SZ)
        return L"(none)";
    return data;
}

bool keyExists(HKEY root, const wchar_t *path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

struct Written
{
    FolderMenuStatus status;
    std::vector<std::wstring> log; // "detail: text"
};

Written writeEntry(const std::wstring &executable)
{
    Written w;
    w.status = VarnockWin::writeFolderMenuEntry(
        executable, [&w](const std::wstring &detail, const std::wstring &text) {
            w.log.push_back(detail + L": " + text);
        });
    return w;
}

const wchar_t kEntry[] = L"Directory\\shell\\brastel";
const wchar_t kUserShell[] = L"Software\\Classes\\Directory\\shell";
const wchar_t kUserEntry[] = L"Software\\Classes\\Directory\\shell\\brastel";
const wchar_t kUserCommand[] = L"Software\\Classes\\Directory\\shell\\brastel\\command";

void checkUserEntryPointsAt(const std::wstring &executable)
{
    CHECK_EQ(readValue(HKEY_CURRENT_USER, kUserEntry, nullptr),
             std::wstring(L"Check Update (Brastel)"));
    CHECK_EQ(readValue(HKEY_CURRENT_USER, kUserEntry, L"icon"), executable);
    CHECK_EQ(readValue(HKEY_CURRENT_USER, kUserCommand, nullptr),
             L"\"" + executable + L"\" \"%1\"");
}

} // namespace

WIN_TEST(FolderMenuEntryWrittenToTheUsersClasses)
{
    Roots roots(L"Written", true);
    const std::wstring exe = L"C:\\Users\\someone\\AppData\\Local\\Programs\\Varnock\\varnock.exe";
    const Written w = writeEntry(exe);
    CHECK_EQ(w.status, FolderMenuStatus::Written);
    checkUserEntryPointsAt(exe);
    // The machine's classes are not touched.
    CHECK(!keyExists(HKEY_CLASSES_ROOT, kEntry));
    CHECK_EQ(w.log,
             (std::vector<std::wstring> {
                 L"OpenKey: brastel",
                 L"WriteString.icon: " + exe,
                 L"OpenKey: brastel\\command",
                 L"WriteString.Default: \"" + exe + L"\" \"%1\"",
             }));
}

WIN_TEST(FolderMenuEntryRewrittenAtTheNextStart)
{
    Roots roots(L"Rewritten", true);
    CHECK_EQ(writeEntry(L"C:\\Old Place\\varnock.exe").status, FolderMenuStatus::Written);
    // The next start runs from elsewhere, a folder with letters beyond ASCII.
    const std::wstring moved = L"D:\\Spiele\\V\u00e4rnock \u0646\u0633\u062e\u0647 2\\varnock.exe";
    CHECK_EQ(writeEntry(moved).status, FolderMenuStatus::Written);
    checkUserEntryPointsAt(moved);
}

WIN_TEST(FolderMenuMissingShellKeyIsCreatedFirst)
{
    Roots roots(L"NoShellKey", false);
    const std::wstring exe = L"C:\\Varnock\\varnock.exe";
    const Written first = writeEntry(exe);
    CHECK_EQ(first.status, FolderMenuStatus::ShellKeyCreated);
    CHECK(keyExists(HKEY_CURRENT_USER, kUserShell));
    CHECK(!keyExists(HKEY_CURRENT_USER, kUserEntry));
    CHECK(first.log.empty());
    // Windows now shows the user's Directory\shell in HKEY_CLASSES_ROOT.
    CHECK(roots.createMachineKey(L"Directory\\shell"));
    CHECK_EQ(writeEntry(exe).status, FolderMenuStatus::Written);
    checkUserEntryPointsAt(exe);
}

WIN_TEST(FolderMenuAnEntryThatStartsThisProgramIsLeftAlone)
{
    // An all-users installation wrote the entry machine-wide for this copy.
    Roots roots(L"Installed", true);
    const std::wstring exe = L"C:\\Program Files\\Varnock\\varnock.exe";
    roots.writeMachineEntry(exe);
    const Written w = writeEntry(exe);
    CHECK_EQ(w.status, FolderMenuStatus::Written);
    CHECK(!keyExists(HKEY_CURRENT_USER, kUserEntry));
    CHECK(w.log.empty());
    // Another copy of the program still gets the user's own entry.
    const std::wstring portable = L"E:\\Tools\\Varnock\\varnock.exe";
    CHECK_EQ(writeEntry(portable).status, FolderMenuStatus::Written);
    checkUserEntryPointsAt(portable);
}

// Wine does not check a key's right to create sub-keys, so the user's
// Directory\shell is also volatile: no lasting key can be created below it,
// the refusal a locked-down Windows account meets.
void lockUsersShellKey(Roots &roots)
{
    CHECK(roots.createUserKey(L"Software\\Classes\\Directory"));
    CHECK(roots.createUserKey(kUserShell, REG_OPTION_VOLATILE));
    CHECK(roots.makeUserKeyReadOnly(kUserShell));
}

WIN_TEST(FolderMenuWithoutAnyRightsAndWithoutEntryAsksForAdministrator)
{
    Roots roots(L"Denied", true);
    lockUsersShellKey(roots);
    const Written w = writeEntry(L"C:\\Varnock\\varnock.exe");
    CHECK_EQ(w.status, FolderMenuStatus::NeedsAdministrator);
    CHECK(!keyExists(HKEY_CURRENT_USER, kUserEntry));
    CHECK(w.log.empty());
}

WIN_TEST(FolderMenuWithoutAnyRightsKeepsAnEarlierMachineWideEntry)
{
    Roots roots(L"DeniedKept", true);
    const std::wstring earlier = L"C:\\Program Files\\Varnock\\varnock.exe";
    roots.writeMachineEntry(earlier);
    lockUsersShellKey(roots);
    const Written w = writeEntry(L"C:\\Users\\someone\\Downloads\\varnock.exe");
    CHECK_EQ(w.status, FolderMenuStatus::KeptExisting);
    CHECK_EQ(readValue(HKEY_CLASSES_ROOT, kEntry, L"icon"), earlier);
}
