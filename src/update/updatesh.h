#pragma once

// The Linux installer script, update/update.sh: the same steps as the Windows
// batch file. Standard C++ only, like updatebat.h.

#include <string>
#include <vector>

namespace updatesh {

struct Input
{
    std::string extractFolder; // update/extract/ with its trailing slash (UTF-8)
    std::string programFolder; // the program's folder with its trailing slash
    std::string updateFolder; // update/ with its trailing slash: backup, result, log
    std::string programName; // the executable's file name, no folder
    std::string archive; // the downloaded archive, removed after success; may be empty
    std::string version; // the version being installed, written to the result file
    // The unpacked files, relative to extractFolder, "/" between folders.
    std::vector<std::string> files;
    long processId = 0; // the running program
};

// `text` as one single-quoted shell word.
std::string shellQuote(const std::string &text);

// The lines of the script. It ends the running program by its process id and
// waits until the kernel has let go of it; backs up every file it will
// replace; writes each new file beside its target and renames it over the
// target (so a busy executable never blocks); on the first failing step puts
// the replaced files back; leaves the outcome in update/result.txt (see
// updateresult.h); removes the archive, the unpacked copy and the backup after
// success; and starts the program again as the user. Run through pkexec only
// when the user cannot write the program folder. Empty, with `error` set, when
// a text holds a control character, a file path leaves its folder, the name
// has a folder part or the id is not positive.
[[nodiscard]] std::vector<std::string> makeLines(const Input &input, std::string *error);

// Writes the lines, each ended by LF, and makes the file executable.
[[nodiscard]] bool writeScript(const std::string &path, const std::vector<std::string> &lines,
                               std::string *error);

} // namespace updatesh
