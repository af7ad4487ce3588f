// Stands in for the program during the update test. Like the program, it
// first finishes or undoes an install that was cut off (update\journal.txt)
// and appends what it did to "recovered.txt"; then it appends its process id
// and the version file beside it to "started.txt", and waits to be ended
// (and ends by itself after a minute, so nothing is left behind). With
// "--linger" it starts a copy of itself that keeps the executable in use for
// a moment after this process has gone, as Windows sometimes does.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>

#include "update/installjournal.h"

#include <cwchar>
#include <string>

namespace {

void append(const std::wstring &file, const std::string &line)
{
    const HANDLE out = CreateFileW(file.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out != INVALID_HANDLE_VALUE) {
        DWORD written = 0;
        WriteFile(out, line.data(), DWORD(line.size()), &written, nullptr);
        CloseHandle(out);
    }
}

const char *kindName(installjournal::Outcome::Kind kind)
{
    using Kind = installjournal::Outcome::Kind;
    switch (kind) {
    case Kind::None:
        return "none";
    case Kind::Busy:
        return "busy";
    case Kind::Finished:
        return "finished";
    case Kind::Completed:
        return "completed";
    case Kind::RolledBack:
        return "rolled-back";
    case Kind::Unchanged:
        return "unchanged";
    case Kind::Failed:
        return "failed";
    case Kind::NeedsRights:
        return "needs-rights";
    case Kind::Unreadable:
        break;
    }
    return "unreadable";
}

} // namespace

int main()
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argc == 3 && std::wstring(argv[1]) == L"--hold") {
        const HANDLE parent
            = OpenProcess(SYNCHRONIZE, FALSE, DWORD(std::wcstoul(argv[2], nullptr, 10)));
        if (parent) {
            WaitForSingleObject(parent, 60000);
            CloseHandle(parent);
        }
        Sleep(1500);
        return 0;
    }
    wchar_t path[MAX_PATH + 1] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    folder.resize(folder.find_last_of(L'\\') + 1);

    const installjournal::Outcome recovered = installjournal::recover(
        std::filesystem::path(folder + L"update"), std::filesystem::path(folder));
    if (recovered.kind != installjournal::Outcome::Kind::None)
        append(folder + L"recovered.txt",
               std::string(kindName(recovered.kind)) + ' ' + recovered.version + '\n');

    std::string version = "(none)";
    const HANDLE in = CreateFileW((folder + L"version.txt").c_str(), GENERIC_READ, FILE_SHARE_READ,
                                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (in != INVALID_HANDLE_VALUE) {
        char buffer[64] = {};
        DWORD got = 0;
        ReadFile(in, buffer, sizeof buffer - 1, &got, nullptr);
        version.assign(buffer, got);
        CloseHandle(in);
    }
    append(folder + L"started.txt", std::to_string(GetCurrentProcessId()) + ' ' + version + '\n');
    if (argc == 2 && std::wstring(argv[1]) == L"--linger") {
        std::wstring command
            = L"\"" + std::wstring(path) + L"\" --hold " + std::to_wstring(GetCurrentProcessId());
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info)) {
            CloseHandle(info.hThread);
            CloseHandle(info.hProcess);
        }
    }
    Sleep(60000);
    return 0;
}
