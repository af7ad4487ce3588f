#include "update/updatebat.h"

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

std::vector<std::wstring> makeLines(const Input &input, std::wstring *error)
{
    auto fail = [error](const std::wstring &why) {
        if (error)
            *error = why;
        return std::vector<std::wstring>();
    };
    if (input.processId == 0)
        return fail(L"no process id of the running program");
    if (input.extractFolder.empty() || input.programFolder.empty() || input.programName.empty())
        return fail(L"a folder or the program name is missing");
    for (const std::wstring *text :
         {&input.extractFolder, &input.programFolder, &input.programName}) {
        if (!isBatchSafe(*text))
            return fail(L"a path holds characters a batch line cannot carry: " + *text);
    }
    if (input.programName.find_first_of(L"\\/:") != std::wstring::npos)
        return fail(L"the program name has a folder part: " + input.programName);

    const std::wstring pid = std::to_wstring(input.processId);
    const std::wstring &e = input.extractFolder;
    const std::wstring &d = input.programFolder;
    return {
        L"@echo off",
        // Only this program, by its own id: other programs of the same name
        // (another user's, or another copy) keep running.
        L"taskkill /F /PID " + pid,
        // Windows keeps the executable locked until the process has gone.
        L"set /a tries=0",
        L":waitexit",
        L"tasklist /NH /FI \"PID eq " + pid + L"\" 2>NUL | find \" " + pid + L" \" >NUL",
        L"if errorlevel 1 goto install",
        L"set /a tries+=1",
        L"if %tries% geq 60 goto install",
        L"ping -n 2 127.0.0.1 >NUL",
        L"goto waitexit",
        L":install",
        L"Xcopy \"" + e + L"*.*\" \"" + d + L"\" /E /H /C /I /Y",
        // The batch runs elevated; explorer.exe starts the program as the
        // signed-in user instead of handing it the administrator's rights.
        L"explorer.exe \"" + d + input.programName + L"\"",
    };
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
