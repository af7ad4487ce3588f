// The Windows test program: the Win32 parts of the platform layer and of the
// self-update, run natively or under Wine. Prints each failure and ends with
// "N passed, N failed"; the exit status is 1 when a test failed.

#include "wintest.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>

namespace WinTest {

namespace {
// Total failures recorded by fail across all tests; main compares it before and after each test to
// decide whether that test passed.
int g_failures = 0;

// Removes a folder and everything below it.
void removeTree(const std::wstring &folder)
{
    WIN32_FIND_DATAW entry;
    // The folder must end with a backslash because entry names are appended directly; when the
    // folder does not exist the search fails and only RemoveDirectoryW is attempted.
    const HANDLE find = FindFirstFileW((folder + L"*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = entry.cFileName;
            // Skipping these keeps the recursion from revisiting the folder itself or its parent.
            if (name == L"." || name == L"..")
                continue;
            const std::wstring path = folder + name;
            if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                removeTree(path + L"\\");
            else {
                SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL); // read-only ones too
                DeleteFileW(path.c_str());
            }
        } while (FindNextFileW(find, &entry));
        FindClose(find);
    }
    // RemoveDirectoryW only removes an empty folder, so the contents go first; any failure is
    // ignored.
    RemoveDirectoryW(folder.c_str());
}
} // namespace

// A function-local static is built on first use, so Registration objects constructed during static
// initialization can append to it before main runs.
std::vector<Case> &cases()
{
    static std::vector<Case> all;
    return all;
}

void fail(const char *file, int line, const std::string &what)
{
    ++g_failures;
    std::printf("  %s:%d: %s\n", file, line, what.c_str());
}

std::string utf8(const std::wstring &text)
{
    if (text.empty())
        return std::string();
    // The first call, with no output buffer, returns the needed byte count; a count of 0 on
    // failure yields an empty string.
    const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string out(size_t(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), &out[0], n, nullptr, nullptr);
    return out;
}

std::wstring freshFolder(const std::wstring &name)
{
    wchar_t temp[MAX_PATH + 1] = {};
    GetTempPathW(MAX_PATH + 1, temp);
    // GetTempPathW returns the path with a trailing backslash, so the name is appended without a
    // separator.
    const std::wstring folder = std::wstring(temp) + name + L"\\";
    removeTree(folder);
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

bool writeFile(const std::wstring &path, const std::string &content)
{
    // CREATE_ALWAYS truncates an existing file, so the content replaces whatever was there.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    DWORD written = 0;
    // A short write counts as failure as well as a failed call.
    const bool ok = WriteFile(file, content.data(), DWORD(content.size()), &written, nullptr)
        && written == content.size();
    CloseHandle(file);
    return ok;
}

std::string readFile(const std::wstring &path)
{
    // Sharing read and write lets a file still open elsewhere for writing be read.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "(missing)";
    std::string content;
    char buffer[4096];
    DWORD got = 0;
    // ReadFile succeeding with 0 bytes marks end of file.
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        content.append(buffer, got);
    CloseHandle(file);
    return content;
}

bool exists(const std::wstring &path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::wstring programFolder()
{
    wchar_t path[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    // Keeps everything through the last backslash, so "C:\t\run.exe" gives "C:\t\".
    return folder.substr(0, folder.find_last_of(L'\\') + 1);
}

} // namespace WinTest

// An argument runs only the tests whose name holds it.
int main(int argc, char **argv)
{
    int passed = 0;
    int failed = 0;
    for (const WinTest::Case &c : WinTest::cases()) {
        // Substring match: the argument "File" runs every test whose name contains "File".
        if (argc > 1 && std::string(c.name).find(argv[1]) == std::string::npos)
            continue;
        const int before = WinTest::g_failures;
        std::printf("[ RUN  ] %s\n", c.name);
        // Flushing before run keeps the RUN line visible if the test crashes.
        std::fflush(stdout);
        c.run();
        const bool ok = WinTest::g_failures == before;
        std::printf("[ %s ] %s\n", ok ? " OK " : "FAIL", c.name);
        std::fflush(stdout);
        (ok ? passed : failed)++;
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
