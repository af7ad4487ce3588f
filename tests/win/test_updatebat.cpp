// The installer batch file run for real: cmd.exe ends a stand-in program by
// its process id, copies the unpacked update over its folder and starts it
// again.

#include "update/installjournal.h"
#include "update/updatebat.h"
#include "wintest.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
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

namespace {

// A copied install of the stand-in at 1.4.2 with an unpacked 1.4.3 beside it.
// Blanks, a parenthesis and letters beyond ASCII in the folders and names.
struct Install
{
    std::wstring base;
    std::wstring program;
    std::wstring update;
    std::wstring extract;
    std::wstring archive;
    // Named in the batch itself, so in the OEM code page (437 under Wine).
    std::wstring data = L"D\u00e4ta (Co)\\";
    std::wstring dataFile = L"game list (1).txt";
    HANDLE running = nullptr;
    DWORD pid = 0;

    explicit Install(const std::wstring &name)
    {
        using WinTest::writeFile;
        base = WinTest::freshFolder(name);
        program = base + L"V\u00e4rnock Program (x86)\\";
        update = program + L"update\\";
        extract = update + L"extract\\";
        archive = program + L"download\\Varnock-1.4.3.zip";
        for (const std::wstring &folder :
             {program, update, extract, extract + data, program + data, program + L"download\\"})
            CHECK(CreateDirectoryW(folder.c_str(), nullptr));
        const std::wstring standIn = WinTest::programFolder() + L"standin.exe";
        CHECK(CopyFileW(standIn.c_str(), (program + L"varnock.exe").c_str(), FALSE));
        CHECK(writeFile(program + L"version.txt", "1.4.2"));
        CHECK(writeFile(program + data + dataFile, "old data"));
        CHECK(writeFile(program + L"settings.ini", "kept"));
        CHECK(writeFile(archive, "archive"));
        // The new build: the same program with bytes added after its image.
        std::string build = WinTest::readFile(standIn);
        CHECK(writeFile(extract + L"varnock.exe", build + "\n1.4.3"));
        CHECK(writeFile(extract + L"version.txt", "1.4.3"));
        CHECK(writeFile(extract + data + dataFile, "new data"));
        CHECK(writeFile(extract + L"\u03a9mega notes.txt", "omega"));
    }

    ~Install()
    {
        for (const std::string &line : starts(program))
            endProcess(pidOf(line));
        if (running)
            CloseHandle(running);
    }

    void start(const std::wstring &arguments)
    {
        run(L"\"" + program + L"varnock.exe\" " + arguments, program, &running, &pid);
        CHECK(running != nullptr);
        CHECK(waitForStarts(program, 1, 20000));
    }

    std::vector<std::wstring> files() const
    {
        return {L"varnock.exe", L"version.txt", data + dataFile, L"\u03a9mega notes.txt"};
    }

    // Writes the journal and the batch as the program does and runs it;
    // cmd.exe's exit code. With `endAfter`, cmd ends ("exit") right after the
    // first line that starts with it, as if it were killed there.
    DWORD runBatch(const std::wstring &endAfter = std::wstring(),
                   const std::wstring &insert = L"exit 1")
    {
        std::vector<std::string> relative;
        for (std::wstring file : files()) {
            std::replace(file.begin(), file.end(), L'\\', L'/');
            relative.push_back(WinTest::utf8(file));
        }
        std::string journalError;
        CHECK(installjournal::prepare(program, extract, relative, "1.4.3", archive,
                                      update + L"journal.new", &journalError));
        CHECK_EQ(journalError, std::string());
        updatebat::Input in;
        in.extractFolder = extract;
        in.programFolder = program;
        in.updateFolder = update;
        in.programName = L"varnock.exe";
        in.archive = archive;
        in.version = L"1.4.3";
        in.files = files();
        in.processId = pid;
        std::wstring error;
        std::vector<std::wstring> lines = updatebat::makeLines(in, &error);
        CHECK(!lines.empty());
        if (!endAfter.empty()) {
            const auto at = std::find_if(lines.begin(), lines.end(), [&](const std::wstring &l) {
                return l.compare(0, endAfter.size(), endAfter) == 0;
            });
            CHECK(at != lines.end());
            if (at != lines.end())
                lines.insert(at + 1, insert);
        }
        const std::wstring script = update + L"update.bat";
        CHECK(updatebat::writeBatch(script, lines, &error));
        CHECK_EQ(error, std::wstring());
        // /s: the outer quotes go, whatever the path holds ("(x86)").
        const DWORD code = run(L"cmd.exe /s /c \"\"" + script + L"\"\"", update);
        CHECK_EQ(WaitForSingleObject(running, 10000), DWORD(WAIT_OBJECT_0));
        return code;
    }

    std::string result() const { return WinTest::readFile(update + L"result.txt"); }
};

} // namespace

// The program's executable stays in use a moment after its process has gone:
// the batch waits for it, and the install lands whole.
WIN_TEST(UpdateBatchReplacesEveryFileOfALingeringProgramAndRestartsIt)
{
    using WinTest::readFile;
    Install install(L"varnock update test");
    install.start(L"--linger");
    CHECK_EQ(install.runBatch(), DWORD(0));
    const std::string build = readFile(WinTest::programFolder() + L"standin.exe");
    CHECK(readFile(install.program + L"varnock.exe") == build + "\n1.4.3");
    CHECK_EQ(readFile(install.program + L"version.txt"), std::string("1.4.3"));
    CHECK_EQ(readFile(install.program + install.data + install.dataFile), std::string("new data"));
    CHECK_EQ(readFile(install.program + L"\u03a9mega notes.txt"), std::string("omega"));
    CHECK_EQ(readFile(install.program + L"settings.ini"), std::string("kept"));
    CHECK_EQ(install.result().substr(0, 18), std::string("result=installed\r\n"));
    CHECK(!WinTest::exists(install.archive));
    CHECK(!WinTest::exists(install.extract));
    CHECK(!WinTest::exists(install.update + L"backup"));
    CHECK(!WinTest::exists(install.program + L"varnock.exe.varnock-new"));
    CHECK(!WinTest::exists(install.update + L"journal.txt"));
    CHECK(!WinTest::exists(install.update + L"update.bat"));

    // Started again from its own folder, reading the new files.
    CHECK(waitForStarts(install.program, 2, 30000));
    const std::vector<std::string> lines = starts(install.program);
    CHECK_EQ(lines.size(), size_t(2));
    if (lines.size() == 2) {
        CHECK_EQ(lines[0], std::to_string(install.pid) + " 1.4.2");
        CHECK(pidOf(lines[1]) != install.pid);
        CHECK_EQ(lines[1].substr(lines[1].find(' ') + 1), std::string("1.4.3"));
    }
}

// A file that cannot be replaced after two that were: both are put back, the
// new file goes again, the old program starts and the result file says why.
// The file is read-only and held open by another program that lets others
// read it but not replace it (Wine replaces read-only files).
WIN_TEST(UpdateBatchPutsTheOldFilesBackWhenOneCannotBeReplaced)
{
    using WinTest::readFile;
    Install install(L"varnock update rollback");
    const std::wstring stuck = install.program + install.data + install.dataFile;
    CHECK(SetFileAttributesW(stuck.c_str(), FILE_ATTRIBUTE_READONLY));
    const HANDLE held = CreateFileW(stuck.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    const std::string old = readFile(install.program + L"varnock.exe");
    install.start(L"");
    CHECK_EQ(install.runBatch(), DWORD(0));
    CloseHandle(held);
    SetFileAttributesW(stuck.c_str(), FILE_ATTRIBUTE_NORMAL);

    CHECK(readFile(install.program + L"varnock.exe") == old);
    CHECK_EQ(readFile(install.program + L"version.txt"), std::string("1.4.2"));
    CHECK_EQ(readFile(stuck), std::string("old data"));
    CHECK(!WinTest::exists(install.program + L"\u03a9mega notes.txt"));
    // The folder's "ä" is in the console's code page; the rest is ASCII.
    const std::string result = install.result();
    CHECK_EQ(result.substr(0, 35), std::string("result=failed\r\nstep=replace\r\nfile=D"));
    CHECK(result.find("ta (Co)\\game list (1).txt\r\nversion=1.4.3\r\n") != std::string::npos);
    CHECK(WinTest::exists(install.archive));
    CHECK(!WinTest::exists(install.update + L"backup"));
    CHECK(!WinTest::exists(install.extract));
    CHECK(!WinTest::exists(install.update + L"journal.txt"));

    CHECK(waitForStarts(install.program, 2, 30000));
    const std::vector<std::string> lines = starts(install.program);
    CHECK_EQ(lines.size(), size_t(2));
    if (lines.size() == 2)
        CHECK_EQ(lines[1].substr(lines[1].find(' ') + 1), std::string("1.4.2"));
}

// cmd ended after each step of the batch, then the program started as a user
// would: it finishes or undoes the install, so every file is new or every
// file is old, and it notes what it did.
WIN_TEST(UpdateBatchEndedAtAnyStepIsMadeWholeByTheNextStart)
{
    using WinTest::readFile;
    struct Case
    {
        const wchar_t *after;
        bool spoilExtract;
        const char *recovered;
        bool whollyNew;
    };
    const Case cases[] = {
        {L"if not exist \"%journal%\" goto nojournal", false, "unchanged 1.4.3", false},
        {L">> \"%journal%\" echo step=backup", false, "unchanged 1.4.3", false},
        {L"call :put \"varnock.exe\"", false, "completed 1.4.3", true},
        {L"call :put \"version.txt\"", false, "completed 1.4.3", true},
        {L"call :put \"D\u00e4ta", false, "completed 1.4.3", true},
        {L"call :put \"\u03a9mega", false, "finished 1.4.3", true},
        {L">> \"%journal%\" echo step=installed", false, "finished 1.4.3", true},
        {L"call :put \"version.txt\"", true, "rolled-back 1.4.3", false},
    };
    int n = 0;
    for (const Case &c : cases) {
        Install install(L"varnock update ended " + std::to_wstring(++n));
        const std::string old = readFile(install.program + L"varnock.exe");
        const std::string build = readFile(WinTest::programFolder() + L"standin.exe") + "\n1.4.3";
        install.start(L"");
        CHECK(install.runBatch(c.after) != 0);
        CHECK(WinTest::exists(install.update + L"journal.txt"));
        if (c.spoilExtract)
            CHECK(DeleteFileW((install.extract + L"\u03a9mega notes.txt").c_str()));

        // The next start.
        HANDLE again = nullptr;
        DWORD againPid = 0;
        run(L"\"" + install.program + L"varnock.exe\"", install.program, &again, &againPid);
        CHECK(again != nullptr);
        CHECK(waitForStarts(install.program, 2, 20000));
        endProcess(againPid);
        if (again)
            CloseHandle(again);
        CHECK_EQ(readFile(install.program + L"recovered.txt"), std::string(c.recovered) + "\n");
        if (c.whollyNew) {
            CHECK(readFile(install.program + L"varnock.exe") == build);
            CHECK_EQ(readFile(install.program + L"version.txt"), std::string("1.4.3"));
            CHECK_EQ(readFile(install.program + install.data + install.dataFile),
                     std::string("new data"));
            CHECK_EQ(readFile(install.program + L"\u03a9mega notes.txt"), std::string("omega"));
            CHECK(!WinTest::exists(install.archive));
        } else {
            CHECK(readFile(install.program + L"varnock.exe") == old);
            CHECK_EQ(readFile(install.program + L"version.txt"), std::string("1.4.2"));
            CHECK_EQ(readFile(install.program + install.data + install.dataFile),
                     std::string("old data"));
            CHECK(!WinTest::exists(install.program + L"\u03a9mega notes.txt"));
            CHECK(WinTest::exists(install.archive));
        }
        CHECK_EQ(readFile(install.program + L"settings.ini"), std::string("kept"));
        for (const wchar_t *gone :
             {L"journal.txt", L"journal.new", L"backup", L"extract", L"update.bat", L"result.txt"})
            CHECK(!WinTest::exists(install.update + gone));
    }
}

// While the batch runs it keeps its lock file open, so a start of the
// program then leaves the journal to it.
WIN_TEST(UpdateBatchHoldsItsLockWhileItRuns)
{
    Install install(L"varnock update lock");
    install.start(L"");
    CHECK_EQ(install.runBatch(L">> \"%journal%\" echo step=backup",
                              L"del /F /Q \"%lock%\" >NUL 2>&1 & if exist \"%lock%\" "
                              L"(>> \"%log%\" echo lock-held) else (>> \"%log%\" echo lock-free)"),
             DWORD(0));
    CHECK(WinTest::readFile(install.update + L"update.log").find("lock-held") != std::string::npos);
    CHECK_EQ(WinTest::readFile(install.program + L"version.txt"), std::string("1.4.3"));

    // A start while the lock is held by someone else.
    const std::wstring lock = install.update + L"install.lock";
    const HANDLE held = CreateFileW(lock.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    CHECK(held != INVALID_HANDLE_VALUE);
    CHECK(WinTest::writeFile(install.update + L"journal.txt", "varnock-install-journal 1\n"));
    CHECK_EQ(installjournal::recover(install.update, install.program).kind,
             installjournal::Outcome::Kind::Busy);
    CHECK(WinTest::exists(install.update + L"journal.txt"));
    CloseHandle(held);
    CHECK_EQ(installjournal::recover(install.update, install.program).kind,
             installjournal::Outcome::Kind::Unreadable);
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
            in.updateFolder = base + L"update\\";
            in.programName = L"varnock.exe";
            in.files = {L"varnock.exe"};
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
    persian.updateFolder = base + L"update\\";
    persian.programName = L"varnock.exe";
    persian.files = {L"varnock.exe"};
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
