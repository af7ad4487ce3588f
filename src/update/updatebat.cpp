#include "update/updatebat.h"

#include <algorithm>
#include <fstream>

#ifdef _WIN32
#include <windows.h>
// shellapi.h needs the types of windows.h.
#include <shellapi.h>
#endif

namespace updatebat {

bool isBatchSafe(const std::wstring &text)
{
    for (const wchar_t c : text) {
        if (c < 0x20 || c == 0x7f)
            return false;
        switch (c) {
        case L'"':
        case L'&':
        case L'|':
        case L'^':
        case L'%':
        case L'<':
        case L'>':
        case L'!': // expanded when a later line turns on delayed expansion
            return false;
        default:
            break;
        }
    }
    return true;
}

namespace {

// A relative path that stays below its folder: no drive, no leading "\",
// no empty, "." or ".." part.
bool staysBelow(const std::wstring &path)
{
    if (path.empty() || path.front() == L'\\' || path.find_first_of(L":/") != std::wstring::npos)
        return false;
    size_t from = 0;
    while (from <= path.size()) {
        const size_t end = std::min(path.find(L'\\', from), path.size());
        const std::wstring part = path.substr(from, end - from);
        if (part.empty() || part == L"." || part == L"..")
            return false;
        from = end + 1;
    }
    return true;
}

// The subroutines the generated lines call, once per file. Every path stands
// between double quotes: a ")" of "Program Files (x86)" must not end a block.
// A step's outcome is read from the files themselves (the temporary name gone
// after a move, the copy there after a copy): the exit codes of cmd's own
// commands are not to be relied on (Wine's move reports a failure after a
// replace, and an older errorlevel can stand after a success).
const wchar_t *const kSubroutines[] = {
    L":finish",
    L"> \"%result%.new\" echo result=%~1",
    L">> \"%result%.new\" echo step=%~2",
    L">> \"%result%.new\" echo file=%~3",
    L">> \"%result%.new\" echo version=%version%",
    L">> \"%result%.new\" echo archive=%archive%",
    L"move /Y \"%result%.new\" \"%result%\" >NUL",
    L">> \"%log%\" echo %~1 %~2 %~3",
    L"exit /b 0",
    L"",
    // A copy of the file the update replaces; nothing when there is none yet.
    L":save",
    L"if not exist \"%dst%%~1\" exit /b 0",
    L"for %%F in (\"%backup%\\%~1\") do set \"folder=%%~dpF\"",
    L"if not exist \"%folder%\" mkdir \"%folder%\"",
    L"copy /Y /B \"%dst%%~1\" \"%backup%\\%~1\" >NUL 2>>\"%log%\"",
    L"if not exist \"%backup%\\%~1\" exit /b 1",
    L"exit /b 0",
    L"",
    // The new file beside its target, then moved over it (MoveFileEx with
    // replace); tried again once a second, up to %2 times, while the target
    // is still in use.
    L":put",
    L"set \"target=%dst%%~1\"",
    L"set /a attempts=%~2",
    L"for %%F in (\"%target%\") do set \"folder=%%~dpF\"",
    L"if not exist \"%folder%\" mkdir \"%folder%\"",
    L":putagain",
    L"del /F /Q \"%target%.varnock-new\" >NUL 2>&1",
    L"copy /Y /B \"%src%%~1\" \"%target%.varnock-new\" >NUL 2>>\"%log%\"",
    L"if not exist \"%target%.varnock-new\" exit /b 1",
    L"move /Y \"%target%.varnock-new\" \"%target%\" >NUL 2>>\"%log%\"",
    L"if not exist \"%target%.varnock-new\" goto putdone",
    L"set /a attempts-=1",
    L"if %attempts% leq 0 goto putfailed",
    L"ping -n 2 127.0.0.1 >NUL",
    L"goto putagain",
    L":putdone",
    L"set /a replaced+=1",
    L"exit /b 0",
    L":putfailed",
    L"del /F /Q \"%target%.varnock-new\" >NUL 2>&1",
    L"exit /b 1",
    L"",
    // The file as it was before: the backup, or no file when it was new. The
    // first file that cannot be put back is remembered.
    L":restore",
    L"set \"target=%dst%%~1\"",
    L"if not exist \"%backup%\\%~1\" goto restorenew",
    L"del /F /Q \"%target%.varnock-old\" >NUL 2>&1",
    L"copy /Y /B \"%backup%\\%~1\" \"%target%.varnock-old\" >NUL 2>>\"%log%\"",
    L"if not exist \"%target%.varnock-old\" goto restorefailed",
    L"move /Y \"%target%.varnock-old\" \"%target%\" >NUL 2>>\"%log%\"",
    L"if exist \"%target%.varnock-old\" goto restorefailed",
    L"exit /b 0",
    L":restorenew",
    L"del /F /Q \"%target%\" >NUL 2>>\"%log%\"",
    L"if exist \"%target%\" goto restorefailed",
    L"exit /b 0",
    L":restorefailed",
    L"if not defined lost set \"lost=%~1\"",
    L"exit /b 1",
};

} // namespace

std::vector<std::wstring> makeLines(const Input &input, std::wstring *error)
{
    auto fail = [error](const std::wstring &why) {
        if (error)
            *error = why;
        return std::vector<std::wstring>();
    };
    if (input.processId == 0)
        return fail(L"no process id of the running program");
    if (input.extractFolder.empty() || input.programFolder.empty() || input.updateFolder.empty()
        || input.programName.empty())
        return fail(L"a folder or the program name is missing");
    if (input.files.empty())
        return fail(L"the update holds no file");
    for (const std::wstring *text :
         {&input.extractFolder, &input.programFolder, &input.updateFolder, &input.programName,
          &input.archive, &input.version}) {
        if (!isBatchSafe(*text))
            return fail(L"a path holds characters a batch line cannot carry: " + *text);
    }
    for (const std::wstring *folder :
         {&input.extractFolder, &input.programFolder, &input.updateFolder}) {
        if (folder->back() != L'\\')
            return fail(L"a folder lacks its trailing backslash: " + *folder);
    }
    if (input.programName.find_first_of(L"\\/:") != std::wstring::npos)
        return fail(L"the program name has a folder part: " + input.programName);
    for (const std::wstring &file : input.files) {
        if (!isBatchSafe(file) || !staysBelow(file))
            return fail(L"an unpacked file leaves its folder or a batch line: " + file);
    }

    const std::wstring pid = std::to_wstring(input.processId);
    const std::wstring &d = input.programFolder;
    std::vector<std::wstring> lines = {
        L"@echo off",
        L"setlocal EnableExtensions DisableDelayedExpansion",
        L"set \"src=" + input.extractFolder + L"\"",
        L"set \"dst=" + d + L"\"",
        L"set \"result=" + input.updateFolder + L"result.txt\"",
        L"set \"backup=" + input.updateFolder + L"backup\"",
        L"set \"log=" + input.updateFolder + L"update.log\"",
        L"set \"journal=" + input.updateFolder + L"journal.txt\"",
        L"set \"pending=" + input.updateFolder + L"journal.new\"",
        L"set \"lock=" + input.updateFolder + L"install.lock\"",
        L"set \"archive=" + input.archive + L"\"",
        L"set \"version=" + input.version + L"\"",
        L"set /a replaced=0",
        L"set \"lost=\"",
        L"set \"failed=\"",
        L"del /F /Q \"%result%\" >NUL 2>&1",
        L"type NUL > \"%log%\"",
        // The rest runs with the lock file open: a start of the program in the
        // meantime cannot open it for itself and leaves the journal alone.
        L"call :locked 9>\"%lock%\"",
        // The batch goes once it has run (it names a process that is gone):
        // one line, read whole before the del, so cmd reads no line after it.
        L"del /F /Q \"%~f0\" >NUL 2>&1 & exit /b 0",
        L":locked",
        // Only this program, by its own id: other programs of the same name
        // (another user's, or another copy) keep running.
        L"taskkill /F /PID " + pid + L" >NUL 2>&1",
        L"set /a tries=0",
        L":waitexit",
        L"tasklist /NH /FI \"PID eq " + pid + L"\" 2>NUL | find \" " + pid + L" \" >NUL",
        L"if errorlevel 1 goto install",
        L"set /a tries+=1",
        L"if %tries% geq 60 goto notended",
        L"ping -n 2 127.0.0.1 >NUL",
        L"goto waitexit",
        L":notended",
        // Still running: nothing is touched, and it is not started twice.
        L"call :finish failed not-ended \"\"",
        L"exit /b 1",
        L":install",
        // The journal in its place (its body is on the disk already: cmd has
        // no way to flush a file), then a backup of everything, then one file
        // at a time, each step noted before the next.
        L"move /Y \"%pending%\" \"%journal%\" >NUL 2>&1",
        L"if exist \"%pending%\" goto nojournal",
        L"if not exist \"%journal%\" goto nojournal",
        L"rd /S /Q \"%backup%\" >NUL 2>&1",
        L"mkdir \"%backup%\" >NUL 2>&1",
        L"if not exist \"%backup%\" goto nobackup",
    };
    for (const std::wstring &file : input.files) {
        lines.push_back(L"set \"failed=" + file + L"\"");
        lines.push_back(L"call :save \"" + file + L"\"");
        lines.push_back(L"if errorlevel 1 goto nobackup");
    }
    lines.push_back(L">> \"%journal%\" echo step=backup");
    int replaced = 0;
    for (const std::wstring &file : input.files) {
        // The executable may stay in use a moment after its process has gone.
        const bool program = file == input.programName;
        lines.push_back(L"set \"failed=" + file + L"\"");
        lines.push_back(L"call :put \"" + file + L"\" " + (program ? L"20" : L"1"));
        lines.push_back(L"if errorlevel 1 goto undo");
        lines.push_back(L">> \"%journal%\" echo step=replaced " + std::to_wstring(++replaced));
    }
    const std::vector<std::wstring> done = {
        L"call :finish installed \"\" \"\"",
        L">> \"%journal%\" echo step=installed",
        L"rd /S /Q \"%src%\" >NUL 2>&1",
        L"rd /S /Q \"%backup%\" >NUL 2>&1",
        L"if defined archive del /F /Q \"%archive%\" >NUL 2>&1",
        L"del /F /Q \"%journal%\" >NUL 2>&1",
        L"goto start",
        L":nojournal",
        L"call :finish failed journal \"\"",
        L"goto start",
        L":nobackup",
        L"call :finish failed backup \"%failed%\"",
        L"del /F /Q \"%journal%\" >NUL 2>&1",
        L"goto start",
        // Every replaced file back, newest first; the first that cannot be
        // put back is reported, the others are still tried.
        L":undo",
        L">> \"%journal%\" echo step=undo",
    };
    lines.insert(lines.end(), done.begin(), done.end());
    for (size_t i = input.files.size(); i-- > 0;) {
        lines.push_back(L"if %replaced% gtr " + std::to_wstring(i) + L" call :restore \""
                        + input.files[i] + L"\"");
    }
    const std::vector<std::wstring> end = {
        L"if defined lost call :finish failed restore \"%lost%\"",
        L"if not defined lost call :finish failed replace \"%failed%\"",
        // Put back whole: the backup, the unpacked copy and the journal have
        // served (the archive stays for a retry). All kept when a file was
        // lost: the next start tries again.
        L"if not defined lost rd /S /Q \"%backup%\" >NUL 2>&1",
        L"if not defined lost rd /S /Q \"%src%\" >NUL 2>&1",
        L"if not defined lost del /F /Q \"%journal%\" >NUL 2>&1",
        L":start",
        // The batch runs elevated; explorer.exe starts the program as the
        // signed-in user instead of handing it the administrator's rights.
        L"explorer.exe \"" + d + input.programName + L"\"",
        L"exit /b 0",
        L"",
    };
    lines.insert(lines.end(), end.begin(), end.end());
    lines.insert(lines.end(), std::begin(kSubroutines), std::end(kSubroutines));
    return lines;
}

std::wstring joinLines(const std::vector<std::wstring> &lines)
{
    std::wstring text;
    for (const std::wstring &line : lines)
        text += line + L"\r\n";
    return text;
}

bool toBatchCodePage(const std::wstring &text, std::string *out)
{
    out->clear();
    if (text.empty())
        return true;
#ifdef _WIN32
    BOOL usedDefault = FALSE;
    const int n = WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()),
                                      nullptr, 0, nullptr, &usedDefault);
    if (n <= 0 || usedDefault)
        return false;
    out->resize(size_t(n));
    WideCharToMultiByte(CP_OEMCP, WC_NO_BEST_FIT_CHARS, text.data(), int(text.size()), &(*out)[0],
                        n, nullptr, &usedDefault);
    return !usedDefault;
#else
    out->reserve(text.size());
    for (const wchar_t c : text) {
        if (c < 0 || c > 0x7f) {
            out->clear();
            return false;
        }
        out->push_back(char(c));
    }
    return true;
#endif
}

bool writeBatch(const std::wstring &path, const std::vector<std::wstring> &lines,
                std::wstring *error)
{
    std::string bytes;
    if (!toBatchCodePage(joinLines(lines), &bytes)) {
        if (error)
            *error = L"a path has characters outside the system's code page";
        return false;
    }
#ifdef _WIN32
    std::ofstream out(path.c_str(), std::ios::binary | std::ios::trunc);
#else
    std::string narrow;
    if (!toBatchCodePage(path, &narrow)) {
        if (error)
            *error = L"the batch file's path is not ASCII";
        return false;
    }
    std::ofstream out(narrow, std::ios::binary | std::ios::trunc);
#endif
    out.write(bytes.data(), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        if (error)
            *error = L"cannot write " + path;
        return false;
    }
    return true;
}

#ifdef _WIN32
bool runAsAdmin(const std::wstring &file)
{
    if (GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES)
        return false;
    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    info.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.hwnd = nullptr;
    info.lpVerb = L"runas";
    info.lpFile = file.c_str();
    info.lpParameters = nullptr;
    info.nShow = SW_SHOWNORMAL;
    return ShellExecuteExW(&info) != FALSE;
}
#endif

} // namespace updatebat
