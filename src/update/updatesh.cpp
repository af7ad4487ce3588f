#include "update/updatesh.h"

#include <algorithm>
#include <fstream>
#include <utility>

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

// A relative path that stays below its folder: no leading "/", no empty, "."
// or ".." part.
bool staysBelow(const std::string &path)
{
    if (path.empty() || path.front() == '/')
        return false;
    size_t from = 0;
    while (from <= path.size()) {
        const size_t end = std::min(path.find('/', from), path.size());
        const std::string part = path.substr(from, end - from);
        if (part.empty() || part == "." || part == "..")
            return false;
        from = end + 1;
    }
    return true;
}

// The fixed part of the script: its helpers. The generated part calls them
// once per file, so every name is one quoted word and no listing is parsed.
const char *const kHelpers[] = {
    "result=\"${work}result.txt\"",
    "backup=\"${work}backup/\"",
    "log=\"${work}update.log\"",
    "journal=\"${work}journal.txt\"",
    "pending=\"${work}journal.new\"",
    "replaced=0",
    "",
    // A step of the install, on the disk before the next one begins.
    "step() {",
    "    printf 'step=%s\\n' \"$*\" >>\"$journal\" && sync -- \"$journal\"",
    "}",
    "",
    // Gone means: no /proc entry, or an exited leader with no thread left. A
    // leader that has exited while other threads still run shows as a zombie,
    // and the kernel holds the executable until the last thread has gone.
    "ended() {",
    "    [ -d \"/proc/$pid\" ] || return 0",
    "    case $(cat \"/proc/$pid/stat\" 2>/dev/null) in",
    "    *') Z '*) set -- \"/proc/$pid/task/\"*; [ \"$#\" -le 1 ] && return 0 ;;",
    "    esac",
    "    return 1",
    "}",
    "",
    // The outcome for the program's next start, itself written beside its
    // place and renamed, so a half-written result is never read.
    "finish() {",
    "    {",
    "        printf 'result=%s\\n' \"$1\"",
    "        printf 'step=%s\\n' \"$2\"",
    "        printf 'file=%s\\n' \"$3\"",
    "        printf 'version=%s\\n' \"$version\"",
    "        printf 'archive=%s\\n' \"$archive\"",
    "    } >\"$result.new\" && mv -f -- \"$result.new\" \"$result\"",
    "    printf '%s %s %s\\n' \"$1\" \"$2\" \"$3\" >>\"$log\"",
    "}",
    "",
    // A copy of the file the update replaces; nothing when there is none yet.
    "save() {",
    "    [ -e \"$dst$1\" ] || [ -L \"$dst$1\" ] || return 0",
    "    mkdir -p -- \"$(dirname -- \"$backup$1\")\" &&",
    "        cp -P --preserve=mode,timestamps -- \"$dst$1\" \"$backup$1\" &&",
    "        sync -- \"$backup$1\"",
    "}",
    "",
    // The new file beside its target, then renamed over it: the rename
    // replaces a running or busy executable as well.
    "put() {",
    "    mkdir -p -- \"$(dirname -- \"$dst$1\")\" &&",
    "        cp --preserve=mode -- \"$src$1\" \"$dst$1.varnock-new\" &&",
    "        sync -- \"$dst$1.varnock-new\" &&",
    "        mv -fT -- \"$dst$1.varnock-new\" \"$dst$1\" ||",
    "        { rm -f -- \"$dst$1.varnock-new\"; return 1; }",
    "    replaced=$((replaced + 1))",
    "}",
    "",
    // The file as it was before: the backup, or no file when it was new.
    "restore() {",
    "    if [ -e \"$backup$1\" ] || [ -L \"$backup$1\" ]; then",
    "        cp -P --preserve=mode,timestamps -- \"$backup$1\" \"$dst$1.varnock-old\" &&",
    "            mv -fT -- \"$dst$1.varnock-old\" \"$dst$1\"",
    "    else",
    "        rm -f -- \"$dst$1\"",
    "    fi",
    "}",
    "",
};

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
    if (input.extractFolder.empty() || input.programFolder.empty() || input.updateFolder.empty()
        || input.programName.empty())
        return fail("a folder or the program name is missing");
    if (input.files.empty())
        return fail("the update holds no file");
    for (const std::string *text : {&input.extractFolder, &input.programFolder, &input.updateFolder,
                                    &input.programName, &input.archive, &input.version}) {
        if (hasControl(*text))
            return fail("a path holds a control character");
    }
    for (const std::string *folder :
         {&input.extractFolder, &input.programFolder, &input.updateFolder}) {
        if (folder->back() != '/')
            return fail("a folder lacks its trailing slash: " + *folder);
    }
    if (input.programName.find('/') != std::string::npos || input.programName == "."
        || input.programName == "..")
        return fail("the program name has a folder part: " + input.programName);
    for (const std::string &file : input.files) {
        if (hasControl(file) || !staysBelow(file))
            return fail("an unpacked file leaves its folder: " + file);
    }

    std::vector<std::string> lines = {
        "#!/bin/sh",
        "# Installs the unpacked update over the program folder; written by Varnock.",
        "pid=" + std::to_string(input.processId),
        "src=" + shellQuote(input.extractFolder),
        "dst=" + shellQuote(input.programFolder),
        "work=" + shellQuote(input.updateFolder),
        "archive=" + shellQuote(input.archive),
        "program=" + shellQuote(input.programName),
        "version=" + shellQuote(input.version),
    };
    lines.insert(lines.end(), std::begin(kHelpers), std::end(kHelpers));

    // Every replaced file back, newest first; the first that cannot be put
    // back is reported, the others are still tried.
    lines.emplace_back("undo() {");
    lines.emplace_back("    step undo");
    lines.emplace_back("    lost=");
    for (size_t i = input.files.size(); i-- > 0;) {
        const std::string file = shellQuote(input.files[i]);
        std::string line = "    [ \"$replaced\" -gt ";
        line += std::to_string(i);
        line += " ] && { restore ";
        line += file;
        line += " || [ -n \"$lost\" ] || lost=";
        line += file;
        line += "; }";
        lines.push_back(std::move(line));
    }
    // Put back whole: the backup, the unpacked copy and the journal have
    // served (the archive stays for a retry). All kept when a file was lost:
    // the next start tries again.
    lines.emplace_back("    if [ -n \"$lost\" ]; then finish failed restore \"$lost\"; else");
    lines.emplace_back("        finish failed \"$1\" \"$2\"");
    lines.emplace_back("        rm -rf -- \"$backup\" \"$src\" && rm -f -- \"$journal\"");
    lines.emplace_back("    fi");
    lines.emplace_back("}");
    lines.emplace_back("");

    // The install proper: the journal in its place, a backup of everything,
    // then one file at a time, each step on the disk before the next.
    lines.emplace_back("install() {");
    lines.emplace_back(
        "    mv -f -- \"$pending\" \"$journal\" && sync -- \"$journal\" \"$work\" || "
        "{ finish failed journal ''; return 1; }");
    // A failed backup has changed nothing: its result says why, no journal.
    lines.emplace_back("    rm -rf -- \"$backup\" && mkdir -p -- \"$backup\" || "
                       "{ finish failed backup ''; rm -f -- \"$journal\"; return 1; }");
    for (const std::string &file : input.files) {
        const std::string q = shellQuote(file);
        std::string line = "    save ";
        line += q;
        line += " 2>>\"$log\" || { finish failed backup ";
        line += q;
        line += "; rm -f -- \"$journal\"; return 1; }";
        lines.push_back(std::move(line));
    }
    lines.emplace_back("    step backup");
    int replaced = 0;
    for (const std::string &file : input.files) {
        const std::string q = shellQuote(file);
        std::string line = "    put ";
        line += q;
        line += " 2>>\"$log\" || { undo replace ";
        line += q;
        line += " 2>>\"$log\"; return 1; }";
        lines.push_back(std::move(line));
        lines.push_back("    step replaced " + std::to_string(++replaced));
    }
    lines.emplace_back("    finish installed '' ''");
    lines.emplace_back("    step installed");
    lines.emplace_back("    rm -rf -- \"$src\" \"$backup\" 2>>\"$log\"");
    lines.emplace_back("    [ -z \"$archive\" ] || rm -f -- \"$archive\" 2>>\"$log\"");
    lines.emplace_back("    rm -f -- \"$journal\" && sync -- \"$work\"");
    lines.emplace_back("}");
    lines.emplace_back("");
    // The script goes once it has run: it names a process that is gone.
    lines.emplace_back("if [ \"$1\" = install ]; then install; s=$?; rm -f -- \"$0\"; exit $s; fi");
    lines.emplace_back("");

    const std::vector<std::string> tail = {
        "rm -f -- \"$result\"",
        ": >\"$log\"",
        // Held while the script runs: a start of the program in the meantime
        // leaves the journal to it (flock is part of util-linux).
        "exec 9>>\"${work}install.lock\"",
        "command -v flock >/dev/null && flock -w 10 9",
        // Only this program, by its own id; other copies keep running.
        "kill -TERM \"$pid\" 2>/dev/null",
        "tries=0",
        "until ended; do",
        "    tries=$((tries + 1))",
        "    [ \"$tries\" -eq 50 ] && kill -KILL \"$pid\" 2>/dev/null",
        // Still there after ten seconds: nothing is touched, and the program
        // that is still running is not started a second time.
        "    if [ \"$tries\" -ge 100 ]; then",
        "        finish failed not-ended ''; rm -f -- \"$0\"; exit 1",
        "    fi",
        "    sleep 0.1",
        "done",
        // Elevated only when the user cannot write the folder, and then only
        // the install; the program starts again as the user.
        "if [ -w \"$dst\" ]; then",
        "    install",
        "elif ! pkexec /bin/sh \"$0\" install && [ ! -s \"$result\" ]; then",
        "    finish failed not-authorized ''",
        "fi",
        "rm -f -- \"$0\"",
        "cd \"$dst\" || exit 1",
        // Without the lock: the program must not hold it.
        "nohup \"./$program\" 9>&- >/dev/null 2>&1 &",
    };
    lines.insert(lines.end(), tail.begin(), tail.end());
    return lines;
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
