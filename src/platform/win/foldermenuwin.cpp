#include "platform/win/foldermenuwin.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace VarnockWin {

namespace {

// Read through HKEY_CLASSES_ROOT, Explorer's merged view of the machine's
// and the user's classes; written below the user's own classes key, which
// needs no administrator rights.
const wchar_t kShellKey[] = L"Directory\\shell";
const wchar_t kEntryKey[] = L"Directory\\shell\\brastel";
const wchar_t kUserShellKey[] = L"Software\\Classes\\Directory\\shell";
const wchar_t kUserEntryKey[] = L"Software\\Classes\\Directory\\shell\\brastel";
const wchar_t kCaption[] = L"Check Update (Brastel)";

// Closes a registry key when it goes out of scope.
class Key
{
public:
    Key() = default;
    ~Key()
    {
        if (m_key)
            RegCloseKey(m_key);
    }
    Key(const Key &) = delete;
    Key &operator=(const Key &) = delete;

    HKEY *out() { return &m_key; }
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

bool keyExists(const wchar_t *path)
{
    Key key;
    return RegOpenKeyExW(HKEY_CLASSES_ROOT, path, 0, KEY_READ, key.out()) == ERROR_SUCCESS;
}

// A text value read through HKEY_CLASSES_ROOT; empty when missing.
std::wstring readString(const std::wstring &path, const wchar_t *name)
{
    wchar_t data[2048] = {};
    DWORD size = sizeof data - sizeof(wchar_t);
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size)
        != ERROR_SUCCESS)
        return std::wstring();
    return data;
}

// An entry that already starts this executable, e.g. the one an all-users
// installer wrote machine-wide: nothing to add for this user.
bool entryPointsAt(const std::wstring &executable)
{
    const std::wstring entry = kEntryKey;
    return readString(entry, nullptr) == kCaption && readString(entry, L"icon") == executable
        && readString(entry + L"\\command", nullptr) == folderMenuCommand(executable);
}

bool createKey(HKEY parent, const wchar_t *path, Key &key)
{
    return RegCreateKeyExW(parent, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                           KEY_SET_VALUE | KEY_CREATE_SUB_KEY | STANDARD_RIGHTS_WRITE, nullptr,
                           key.out(), nullptr)
        == ERROR_SUCCESS;
}

bool writeString(HKEY key, const wchar_t *name, const std::wstring &value)
{
    const DWORD bytes = DWORD((value.size() + 1) * sizeof(wchar_t));
    return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                          bytes)
        == ERROR_SUCCESS;
}

} // namespace

std::wstring folderMenuCommand(const std::wstring &executable)
{
    return L"\"" + executable + L"\" \"%1\"";
}

FolderMenuStatus writeFolderMenuEntry(const std::wstring &executable, const FolderMenuLog &log)
{
    if (!keyExists(kShellKey)) {
        Key shell;
        createKey(HKEY_CURRENT_USER, kUserShellKey, shell);
        return FolderMenuStatus::ShellKeyCreated;
    }
    if (entryPointsAt(executable))
        return FolderMenuStatus::Written;

    bool written = false;
    Key entry;
    if (createKey(HKEY_CURRENT_USER, kUserEntryKey, entry)) {
        log(L"OpenKey", L"brastel");
        written = writeString(entry.get(), nullptr, kCaption)
            && writeString(entry.get(), L"icon", executable);
        log(L"WriteString.icon", executable);
        Key command;
        if (written && createKey(entry.get(), L"command", command)) {
            log(L"OpenKey", L"brastel\\command");
            const std::wstring text = folderMenuCommand(executable);
            written = writeString(command.get(), nullptr, text);
            log(L"WriteString.Default", text);
        } else {
            written = false;
        }
    }
    if (written)
        return FolderMenuStatus::Written;
    // Not even the user's own classes could be written: an entry from an
    // earlier run (machine-wide, with administrator rights) is fine.
    return keyExists(kEntryKey) ? FolderMenuStatus::KeptExisting
                                : FolderMenuStatus::NeedsAdministrator;
}

} // namespace VarnockWin
