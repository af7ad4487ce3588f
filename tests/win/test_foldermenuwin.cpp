// The Explorer folder entry, written into a stand-in for HKEY_CLASSES_ROOT:
// RegOverridePredefKey points the process's HKCR at a key of its own below
// HKEY_CURRENT_USER, so the code under test writes to "HKCR" unchanged.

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

// A fresh classes root for one test, optionally with Directory\shell in it.
// Each test has its own, as a key left read-only cannot be removed.
class ClassesRoot
{
public:
    ClassesRoot(const wchar_t *name, bool withShellKey)
        : m_path(std::wstring(L"Software\\VarnockWinTest\\") + name)
    {
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
        RegCreateKeyExW(HKEY_CURRENT_USER, m_path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &m_root, nullptr);
        RegOverridePredefKey(HKEY_CLASSES_ROOT, m_root);
        if (withShellKey)
            createKey(L"Directory\\shell", REG_OPTION_NON_VOLATILE);
    }
    ~ClassesRoot()
    {
        RegOverridePredefKey(HKEY_CLASSES_ROOT, nullptr);
        RegCloseKey(m_root);
        RegDeleteTreeW(HKEY_CURRENT_USER, m_path.c_str());
    }
    ClassesRoot(const ClassesRoot &) = delete;
    ClassesRoot &operator=(const ClassesRoot &) = delete;

    bool createKey(const wchar_t *path, DWORD options)
    {
        HKEY key = nullptr;
        const bool ok = RegCreateKeyExW(m_root, path, 0, nullptr, options, KEY_ALL_ACCESS, nullptr,
                                        &key, nullptr)
            == ERROR_SUCCESS;
        if (ok)
            RegCloseKey(key);
        return ok;
    }

    // Leaves everyone only the right to read the key, as HKEY_CLASSES_ROOT is
    // for a user without administrator rights.
    bool makeReadOnly(const wchar_t *path)
    {
        PSECURITY_DESCRIPTOR sd = nullptr;
        if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;;KR;;;WD)",
                                                                  SDDL_REVISION_1, &sd, nullptr))
            return false;
        HKEY key = nullptr;
        bool ok = RegOpenKeyExW(m_root, path, 0, WRITE_DAC, &key) == ERROR_SUCCESS;
        if (ok) {
            ok = RegSetKeySecurity(key, DACL_SECURITY_INFORMATION, sd) == ERROR_SUCCESS;
            RegCloseKey(key);
        }
        LocalFree(sd);
        return ok;
    }

private:
    std::wstring m_path;
    HKEY m_root = nullptr;
};

// A value read through HKEY_CLASSES_ROOT, as Explorer reads it; "(none)" when
// missing or not a text.
std::wstring readValue(const wchar_t *key, const wchar_t *name)
{
    wchar_t data[1024] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    DWORD type = 0;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key, name, RRF_RT_ANY | RRF_NOEXPAND, &type, data, &size)
            != ERROR_SUCCESS
        || type != REG_SZ)
        return L"(none)";
    return data;
}

bool keyExists(const wchar_t *path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, &key) != ERROR_SUCCESS)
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
const wchar_t kCommand[] = L"Directory\\shell\\brastel\\command";

void checkEntryPointsAt(const std::wstring &executable)
{
    CHECK_EQ(readValue(kEntry, nullptr), std::wstring(L"Check Update (Brastel)"));
    CHECK_EQ(readValue(kEntry, L"icon"), executable);
    CHECK_EQ(readValue(kCommand, nullptr), L"\"" + executable + L"\" \"%1\"");
}

} // namespace

WIN_TEST(FolderMenuEntryWrittenAndReadBack)
{
    ClassesRoot root(L"Written", true);
    const std::wstring exe = L"C:\\Program Files\\Varnock\\varnock.exe";
    const Written w = writeEntry(exe);
    CHECK_EQ(w.status, FolderMenuStatus::Written);
    checkEntryPointsAt(exe);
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
    ClassesRoot root(L"Rewritten", true);
    CHECK_EQ(writeEntry(L"C:\\Old Place\\varnock.exe").status, FolderMenuStatus::Written);
    // The next start runs from elsewhere, a folder with letters beyond ASCII.
    const std::wstring moved = L"D:\\Spiele\\V\u00e4rnock \u0646\u0633\u062e\u0647 2\\varnock.exe";
    CHECK_EQ(writeEntry(moved).status, FolderMenuStatus::Written);
    checkEntryPointsAt(moved);
}

WIN_TEST(FolderMenuMissingShellKeyIsCreatedFirst)
{
    ClassesRoot root(L"NoShellKey", false);
    const std::wstring exe = L"C:\\Varnock\\varnock.exe";
    const Written first = writeEntry(exe);
    CHECK_EQ(first.status, FolderMenuStatus::ShellKeyCreated);
    CHECK(keyExists(L"Directory\\shell"));
    CHECK(!keyExists(kEntry));
    CHECK(first.log.empty());
    CHECK_EQ(writeEntry(exe).status, FolderMenuStatus::Written);
    checkEntryPointsAt(exe);
}

WIN_TEST(FolderMenuWithoutRightsAndWithoutEntryAsksForAdministrator)
{
    ClassesRoot root(L"Denied", false);
    // Wine does not check a key's right to create sub-keys, so Directory\shell
    // is also volatile: no lasting key can be created below it, the refusal
    // the program meets on Windows without administrator rights.
    CHECK(root.createKey(L"Directory", REG_OPTION_NON_VOLATILE));
    CHECK(root.createKey(L"Directory\\shell", REG_OPTION_VOLATILE));
    CHECK(root.makeReadOnly(L"Directory\\shell"));
    const Written w = writeEntry(L"C:\\Varnock\\varnock.exe");
    CHECK_EQ(w.status, FolderMenuStatus::NeedsAdministrator);
    CHECK(!keyExists(kEntry));
    CHECK(w.log.empty());
}

WIN_TEST(FolderMenuWithoutRightsKeepsAnEarlierEntry)
{
    ClassesRoot root(L"DeniedKept", true);
    const std::wstring earlier = L"C:\\Program Files\\Varnock\\varnock.exe";
    CHECK_EQ(writeEntry(earlier).status, FolderMenuStatus::Written);
    CHECK(root.makeReadOnly(L"Directory\\shell\\brastel"));
    const Written w = writeEntry(L"C:\\Users\\someone\\Downloads\\varnock.exe");
    CHECK_EQ(w.status, FolderMenuStatus::KeptExisting);
    checkEntryPointsAt(earlier);
}
