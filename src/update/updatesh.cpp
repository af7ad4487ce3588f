#include "update/updatesh.h"

#include <fstream>

#include <sys/stat.h>

namespace updatesh {

namespace {

bool hasControl(const std::string &text)
{
    for (const char c : text) {
        if ((unsigned char)c < 0x20 || c == 0x7f)
            return true;
    }
    return false;
}

} // namespace

std::string shellQuote(const std::string &text)
{
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::vector<std::string> makeLines(const Input &input, std::string *error)
{
    auto fail = [error](const std::string &why) {
        if (error)
            *error = why;
        return std::vector<std::string>();
    };
    if (input.processId <= 0)
        return fail("no process id of the running program");
    if (input.extractFolder.empty() || input.programFolder.empty() || input.programName.empty())
        return fail("a folder or the program name is missing");
    for (const std::string *text :
         {&input.extractFolder, &input.programFolder, &input.programName}) {
        if (hasControl(*text))
            return fail("a path holds a control character");
    }
    if (input.programName.find('/') != std::string::npos || input.programName == "."
        || input.programName == "..")
        return fail("the program name has a folder part: " + input.programName);

    return {
        "#!/bin/sh",
        "pid=" + std::to_string(input.processId),
        "src=" + shellQuote(input.extractFolder),
        "dst=" + shellQuote(input.programFolder),
        "program=" + shellQuote(input.programName),
        // A process that has ended but not been collected by its parent still
        // answers kill -0; its state letter says it has gone.
        "alive() {",
        "    kill -0 \"$pid\" 2>/dev/null || return 1",
        "    case $(cat /proc/$pid/stat 2>/dev/null) in *\") Z \"*) return 1 ;; esac",
        "}",
        // Only this program, by its own id; other copies keep running.
        "kill -TERM \"$pid\" 2>/dev/null",
        "tries=0",
        "while alive; do",
        "    tries=$((tries + 1))",
        "    [ \"$tries\" -eq 50 ] && kill -KILL \"$pid\" 2>/dev/null",
        "    [ \"$tries\" -ge 100 ] && break",
        "    sleep 0.1",
        "done",
        // Elevated only when needed, and then only the copy.
        "if [ -w \"$dst\" ]; then",
        "    cp -R --preserve=mode -- \"$src.\" \"$dst\"",
        "else",
        "    pkexec /bin/cp -R --preserve=mode -- \"$src.\" \"$dst\"",
        "fi",
        "cd \"$dst\" || exit 1",
        "nohup \"./$program\" >/dev/null 2>&1 &",
    };
}

bool writeScript(const std::string &path, const std::vector<std::string> &lines, std::string *error)
{
    std::string text;
    for (const std::string &line : lines)
        text += line + "\n";
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(text.data(), std::streamsize(text.size()));
    out.close();
    if (!out || ::chmod(path.c_str(), 0700) != 0) {
        if (error)
            *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace updatesh
