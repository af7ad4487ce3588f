#include "platform/win/foldermenuwin.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

namespace VarnockWin {

namespace {

const wchar_t kShellKey[] = L"Directory\\shell";
const wchar_t kEntryKey[] = L"Directory\\shell\\brastel";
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
        createKey(HKEY_CLASSES_ROOT, kShellKey, shell);
        return FolderMenuStatus::ShellKeyCreated;
    }

    bool written = false;
    Key entry;
    if (createKey(HKEY_CLASSES_ROOT, kEntryKey, entry)) {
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
    // No right to write there: an entry from an earlier run with the rights is fine.
    return keyExists(kEntryKey) ? FolderMenuStatus::KeptExisting
                                : FolderMenuStatus::NeedsAdministrator;
}

} // namespace VarnockWin
