// The installer batch file run for real: cmd.exe ends a stand-in program by
// its process id, copies the unpacked update over its folder and starts it
// again.

#include "update/updatebat.h"
#include "wintest.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <sstream>

namespace {

// The lines of started.txt: "<pid> <version>" per start of the stand-in.
std::vector<std::string> starts(const std::wstring &folder)
{
    std::vector<std::string> lines;
    const std::string text = WinTest::readFile(folder + L"started.txt");
    if (text == "(missing)")
        return lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

bool waitForStarts(const std::wstring &folder, size_t count, DWORD timeoutMs)
{
    const DWORD begin = GetTickCount();
    while (starts(folder).size() < count) {
        if (GetTickCount() - begin > timeoutMs)
            return false;
        Sleep(50);
    }
    return true;
}

DWORD pidOf(const std::string &startLine)
{
    return DWORD(std::stoul(startLine.substr(0, startLine.find(' '))));
}

void endProcess(DWORD pid)
{
    if (const HANDLE p = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, pid)) {
        TerminateProcess(p, 0);
        WaitForSingleObject(p, 5000);
        CloseHandle(p);
    }
}

// Runs `commandLine`, waits for it and returns its exit code (or ~0u).
DWORD run(std::wstring commandLine, const std::wstring &folder, HANDLE *process = nullptr,
          DWORD *pid = nullptr)
{
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessW(nullptr, &commandLine[0], nullptr, nullptr, FALSE, 0, nullptr,
                        folder.c_str(), &startup, &info))
        return ~0u;
    CloseHandle(info.hThread);
    if (process) { // started, not waited for
        *process = info.hProcess;
        *pid = info.dwProcessId;
        return 0;
    }
    DWORD code = ~0u;
    if (WaitForSingleObject(info.hProcess, 120000) == WAIT_OBJECT_0)
        GetExitCodeProcess(info.hProcess, &code);
    else
        TerminateProcess(info.hProcess, 1);
    CloseHandle(info.hProcess);
    return code;
}

} // namespace

WIN_TEST(UpdateBatchReplacesAndRestartsTheProgram)
{
    using WinTest::readFile;
    using WinTest::writeFile;
    const std::wstring base = WinTest::freshFolder(L"varnock update test");
    // Blanks and a letter beyond ASCII in the program's own folder.
    const std::wstring program = base + L"V\u00e4rnock Program\\";
    const std::wstring extract = base + L"update\\extract\\";
    const std::wstring data = L"\u062f\u0627\u062f\u0647 \u0647\u0627\\"; // "داده ها"
    for (const std::wstring &folder : {program, base + L"update\\", extract, extract + data})
        CHECK(CreateDirectoryW(folder.c_str(), nullptr));
    const std::wstring standIn = WinTest::programFolder() + L"standin.exe";
    CHECK(CopyFileW(standIn.c_str(), (program + L"varnock.exe").c_str(), FALSE));
    CHECK(writeFile(program + L"version.txt", "1.4.2"));
    CHECK(writeFile(program + L"settings.ini", "kept"));
    // The unpacked archive: names with blanks and non-Latin letters.
    CHECK(CopyFileW(standIn.c_str(), (extract + L"varnock.exe").c_str(), FALSE));
    CHECK(writeFile(extract + L"version.txt", "1.4.3"));
    CHECK(writeFile(extract + L"Read Me.txt", "read me"));
    CHECK(writeFile(extract + data + L"\u0628\u0627\u0632\u06cc \u06f1.txt", "new data"));
    CHECK(writeFile(extract + L"\u03a9mega notes.txt", "omega"));

    HANDLE running = nullptr;
    DWORD pid = 0;
    run(L"\"" + program + L"varnock.exe\"", program, &running, &pid);
    CHECK(running != nullptr);
    CHECK(waitForStarts(program, 1, 20000));

    updatebat::Input in;
    in.extractFolder = extract;
    in.programFolder = program;
    in.programName = L"varnock.exe";
    in.processId = pid;
    std::wstring error;
    const std::vector<std::wstring> lines = updatebat::makeLines(in, &error);
    CHECK(!lines.empty());
    const std::wstring script = base + L"update\\update.bat";
    CHECK(updatebat::writeBatch(script, lines, &error));
    CHECK_EQ(error, std::wstring());

    CHECK_EQ(run(L"cmd.exe /c \"" + script + L"\"", base + L"update\\"), DWORD(0));
    if (running) {
        CHECK_EQ(WaitForSingleObject(running, 10000), DWORD(WAIT_OBJECT_0));
        CloseHandle(running);
    }
    CHECK_EQ(readFile(program + L"version.txt"), std::string("1.4.3"));
    CHECK_EQ(readFile(program + L"Read Me.txt"), std::string("read me"));
    CHECK_EQ(readFile(program + data + L"\u0628\u0627\u0632\u06cc \u06f1.txt"),
             std::string("new data"));
    CHECK_EQ(readFile(program + L"\u03a9mega notes.txt"), std::string("omega"));
    CHECK_EQ(readFile(program + L"settings.ini"), std::string("kept"));

    // Started again from its own folder, reading the new files.
    CHECK(waitForStarts(program, 2, 30000));
    const std::vector<std::string> lines2 = starts(program);
    CHECK_EQ(lines2.size(), size_t(2));
    if (lines2.size() == 2) {
        CHECK_EQ(lines2[0], std::to_string(pid) + " 1.4.2");
        CHECK(pidOf(lines2[1]) != pid);
        CHECK_EQ(lines2[1].substr(lines2[1].find(' ') + 1), std::string("1.4.3"));
        endProcess(pidOf(lines2[1]));
    }
}

WIN_TEST(UpdateBatchRefusesNamesThatBreakALine)
{
    const std::wstring base = WinTest::freshFolder(L"varnock refused names");
    const std::wstring script = base + L"update.bat";
    const wchar_t *breakers[] = {L"&", L"|", L"%", L"^", L"<", L">", L"!", L"\"", L"\r\n"};
    for (const wchar_t *b : breakers) {
        for (int field = 0; field < 3; ++field) {
            updatebat::Input in;
            in.extractFolder = base + L"update\\extract\\";
            in.programFolder = base + L"Program\\";
            in.programName = L"varnock.exe";
            in.processId = 4242;
            std::wstring *target = field == 0 ? &in.extractFolder
                : field == 1                  ? &in.programFolder
                                              : &in.programName;
            target->insert(target->size() - 4, std::wstring(L"A ") + b + L" B");
            std::wstring error;
            CHECK(updatebat::makeLines(in, &error).empty());
            CHECK(!error.empty());
        }
    }
    // A folder cmd.exe cannot read in its code page is refused before a byte
    // is written: cmd would copy into a folder of another name.
    updatebat::Input persian;
    persian.extractFolder = base + L"update\\extract\\";
    persian.programFolder = base + L"\u0628\u0631\u0646\u0627\u0645\u0647\\";
    persian.programName = L"varnock.exe";
    persian.processId = 4242;
    std::wstring error;
    const std::vector<std::wstring> lines = updatebat::makeLines(persian, &error);
    CHECK(!lines.empty());
    CHECK(!updatebat::writeBatch(script, lines, &error));
    CHECK(!error.empty());
    CHECK(!WinTest::exists(script));
}

WIN_TEST(UpdateBatchElevationNeedsTheFile)
{
    const std::wstring base = WinTest::freshFolder(L"varnock runas");
    CHECK(!updatebat::runAsAdmin(base + L"update.bat"));
}
