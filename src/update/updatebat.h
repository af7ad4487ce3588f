#pragma once

// The Windows installer batch file, update\update.bat. Standard C++ and, on
// Windows, Win32 only (no Qt), so that it also builds into the MinGW test
// program of the Windows parts.

#include <string>
#include <vector>

namespace updatebat {

// True when `text` can stand between double quotes on a batch line without
// ending the quote, chaining or piping a command, redirecting, expanding a
// variable or starting a new line. Empty texts are safe.
[[nodiscard]] bool isBatchSafe(const std::wstring &text);

struct Input
{
    std::wstring extractFolder; // update\extract\ with its trailing backslash
    std::wstring programFolder; // the program's folder with its trailing backslash
    std::wstring updateFolder; // update\ with its trailing backslash: backup, result, log
    std::wstring programName; // the executable's file name, no folder
    std::wstring archive; // the downloaded archive, removed after success; may be empty
    std::wstring version; // the version being installed, written to the result file
    // The unpacked files, relative to extractFolder, "\" between folders.
    std::vector<std::wstring> files;
    unsigned long processId = 0; // the running program
};

// The lines of the batch file. It ends the running program by its process
// id, waits until the process has gone and its executable can be opened for
// writing; backs up every file it will replace; copies each new file beside
// its target and moves it over the target (MoveFileEx with replace); on the
// first failing step puts the replaced files back; leaves the outcome in
// update\result.txt; removes the archive, the unpacked copy and the backup
// after success; and starts the program again without elevation. Empty, with
// `error` set, when a text is not batch-safe, a file path leaves its folder,
// the name has a folder part or the id is 0.
[[nodiscard]] std::vector<std::wstring> makeLines(const Input &input, std::wstring *error);

// The lines joined, each ended by CR LF.
std::wstring joinLines(const std::vector<std::wstring> &lines);

// `text` in the OEM code page, the one cmd.exe reads batch files in (a file in
// the ANSI code page would have cmd copy into a folder of another name as soon
// as a path holds a letter such as "ö"); false when a character has no exact
// form there (a best-fit substitute could change a path). Off Windows, where
// the file is only generated for tests, ASCII is the code page.
[[nodiscard]] bool toBatchCodePage(const std::wstring &text, std::string *out);

// Writes `lines` to `path` in the batch code page, replacing the file. Nothing
// is written when a line cannot be carried in it.
[[nodiscard]] bool writeBatch(const std::wstring &path, const std::vector<std::wstring> &lines,
                              std::wstring *error);

#ifdef _WIN32
// Runs `file` through the shell with the verb "runas" (the elevation prompt),
// no parameters, a normal window, no owner, no shell error dialogs; returns
// once the shell has taken the request. False when the file does not exist
// or the shell refused (the user declined the prompt).
bool runAsAdmin(const std::wstring &file);
#endif

} // namespace updatebat
