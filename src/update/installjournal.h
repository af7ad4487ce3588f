#pragma once

// The install journal, update/journal.txt: what an install is about to do,
// written and synced before the installer replaces the first file, so that
// the program's next start can finish or undo an install that was cut off
// (a logout, a power cut, a killed installer). Standard C++ only, like
// updatebat.h, so that it also builds into the MinGW test program.
//
// The file, UTF-8, one item per line:
//
//   varnock-install-journal 1
//   version=1.4.3
//   folder=/home/u/Varnock/            the program folder, "/" between folders
//   archive=/home/u/Varnock/download/Varnock-1.4.3.zip   (may be empty)
//   file=<old sha256 or -> <new sha256> <path relative to the folder>
//   ...
//   step=backup                         appended by the installer as it goes:
//   step=replaced 1                     backup, replaced <n>, undo, installed
//
// The program writes the head (journal.new, synced); the installer moves it
// to journal.txt once the running program has ended, appends its steps and
// removes the journal when it has cleaned up. Whether an install is whole is
// judged by the files' hashes, not by the steps, so a step line lost in a
// power cut does no harm.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace installjournal {

namespace fs = std::filesystem;

struct Entry
{
    std::string path; // relative to the program folder, "/" between folders, UTF-8
    std::string oldHash; // lowercase hex SHA-256; empty: the file is new
    std::string newHash;
};

struct Journal
{
    std::string version;
    std::string folder; // the program folder, with a trailing "/", UTF-8
    std::string archive; // the downloaded archive, UTF-8; may be empty
    std::vector<Entry> files;
    std::vector<std::string> steps; // as appended, oldest first
};

// The journal's head (no steps), ended by a newline.
std::string format(const Journal &journal);
// False when the text is not a journal (no head line, no version or folder,
// a malformed file line). Step lines that were cut short are ignored.
[[nodiscard]] bool parse(const std::string &text, Journal *journal);

// The lowercase hex SHA-256 of the bytes or of a file; "" when the file does
// not exist, "?" when it exists but cannot be read.
std::string sha256(const std::string &bytes);
std::string sha256File(const fs::path &file);

// Writes `text` to `file` (replacing it) and flushes it to the disk.
[[nodiscard]] bool writeSynced(const fs::path &file, const std::string &text, std::string *error);

// Writes the journal's head to `pending` (journal.new) for the installer:
// every file of `files` (relative to both folders, "/" between folders, UTF-8)
// with its hash in `programFolder` now and in `extract`. False, with `error`
// set, when a file cannot be read or the journal cannot be written.
[[nodiscard]] bool prepare(const fs::path &programFolder, const fs::path &extract,
                           const std::vector<std::string> &files, const std::string &version,
                           const fs::path &archive, const fs::path &pending, std::string *error);

// The file names inside the update folder.
constexpr const char *kJournalName = "journal.txt";
constexpr const char *kPendingName
    = "journal.new"; // written by the program, moved by the installer
constexpr const char *kLockName = "install.lock"; // held by the Linux installer while it runs

struct Outcome
{
    enum class Kind {
        None, // no journal: nothing was cut off
        Busy, // an installer is still running: it will finish by itself
        Finished, // every file was new already; only the cleanup was missing
        Completed, // the missing new files were put in place
        RolledBack, // the files that had been replaced were put back
        Unchanged, // cut off before the first file was replaced
        Failed, // a file could not be put back: see `file`
        NeedsRights, // the program folder cannot be written now: nothing touched, journal kept
        Unreadable, // the journal itself could not be read
    };
    Kind kind = Kind::None;
    std::string version; // the version that was being installed
    std::string file; // the file that could not be put back (Failed)
    std::string step; // the last step the installer had reached; "" before its backup
};

// Reads the journal in `updateFolder` and, when an install of the copy in
// `programFolder` was cut off, finishes it (every file not yet new is at hand in update/extract and
// checks out) or else undoes it from update/backup. Then removes the journal, the unpacked copy,
// the installer script and, after a finished install, the backup and the archive; a rollback keeps
// the archive for a retry. A failed rollback keeps the backup and the journal's files for the user.
// A journal that names another program folder is not followed (it is read as unreadable and set
// aside), and an archive outside download/ beside `updateFolder` is not removed.
Outcome recover(const fs::path &updateFolder, const fs::path &programFolder);

} // namespace installjournal
