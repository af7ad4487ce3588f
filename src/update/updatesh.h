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
    std::string programName; // the executable's file name, no folder
    long processId = 0; // the running program
};

// `text` as one single-quoted shell word.
std::string shellQuote(const std::string &text);

// The lines of the script, in order: end the running program by its process
// id and wait until it has gone, copy the unpacked files over the program
// folder (through pkexec only when the user cannot write it), start the
// program again as the user. Empty, with `error` set, when a text holds a
// control character, the name has a folder part or the id is not positive.
[[nodiscard]] std::vector<std::string> makeLines(const Input &input, std::string *error);

// Writes the lines, each ended by LF, and makes the file executable.
[[nodiscard]] bool writeScript(const std::string &path, const std::vector<std::string> &lines,
                               std::string *error);

} // namespace updatesh
