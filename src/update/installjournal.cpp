/*
 * Keeps a record of an install that survives a crash, and at the next start decides from file
 * hashes whether that install finished, can be finished from the unpacked copy, or must be undone
 * from the backup. prepare hashes every listed file in the program folder and in the unpacked
 * copy, then writes the journal head through format and writeSynced. The installer later moves
 * that head into place and appends its steps. recover takes the installer lock, reads the journal
 * with parse and compares each file's current sha256File hash with the recorded old and new
 * hashes. It then moves files forward or back with replaceFrom and removes what the install left
 * behind.
 */
#include "update/installjournal.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace installjournal {

namespace {

// The first line of every journal; parse rejects text whose first line differs from it in any
// byte.
const char kHead[] = "varnock-install-journal 1";
const char kAsideSuffix[] = ".varnock-del"; // a running executable moved aside

// SHA-256 (FIPS 180-4), for files of a few megabytes.
class Sha256
{
public:
    // Accepts bytes in any chunking: it fills the 64-byte block and compresses each time the block
    // is full, so add(a) then add(b) hashes the same as add(ab), and m_length counts every byte
    // for the final length field.
    void add(const unsigned char *data, size_t size)
    {
        m_length += size;
        while (size > 0) {
            const size_t take = std::min(size, sizeof m_block - m_used);
            std::memcpy(m_block + m_used, data, take);
            m_used += take;
            data += take;
            size -= take;
            if (m_used == sizeof m_block) {
                compress(m_block);
                m_used = 0;
            }
        }
    }

    // Pads the message into the running state and returns the digest, so it is called once per
    // object and add is not called after it. Example: for 3 bytes, the 0x80 brings m_used to 4,
    // zeros fill it to 56, and the 8-byte big-endian bit length 24 completes the block and
    // triggers the last compress.
    std::string hex()
    {
        // The length is read before padding, because the padding's own add calls also grow
        // m_length.
        const uint64_t bits = m_length * 8;
        const unsigned char one = 0x80;
        add(&one, 1);
        const unsigned char zero = 0;
        // When the 0x80 leaves m_used past 56, for example at 61 after 60 bytes, the zeros run
        // through 64, which triggers a compress, and then on to 56 in a second block.
        while (m_used != 56)
            add(&zero, 1);
        unsigned char length[8];
        for (int i = 0; i < 8; ++i)
            length[i] = static_cast<unsigned char>(bits >> (56 - 8 * i));
        add(length, 8);
        static const char digits[] = "0123456789abcdef";
        std::string out;
        // Each state word is written big-endian as 8 hex digits, giving the 64 lowercase digits
        // that isHash expects.
        for (const uint32_t word : m_state) {
            for (int shift = 28; shift >= 0; shift -= 4)
                out += digits[(word >> shift) & 0xf];
        }
        return out;
    }

private:
    // n is between 2 and 25 at every call here, so neither shift reaches 32.
    static uint32_t rotr(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

    // Mixes one full 64-byte block into m_state, as the SHA-256 standard defines its compression
    // step.
    void compress(const unsigned char *block)
    {
        static const uint32_t k[64]
            = {0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4,
               0xab1c5ed5, 0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe,
               0x9bdc06a7, 0xc19bf174, 0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f,
               0x4a7484aa, 0x5cb0a9dc, 0x76f988da, 0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7,
               0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967, 0x27b70a85, 0x2e1b2138, 0x4d2c6dfc,
               0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85, 0xa2bfe8a1, 0xa81a664b,
               0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070, 0x19a4c116,
               0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
               0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7,
               0xc67178f2};
        uint32_t w[64];
        // Block bytes are read big-endian into the first 16 message words.
        for (std::size_t i = 0; i < 16; ++i) {
            w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16
                | uint32_t(block[4 * i + 2]) << 8 | uint32_t(block[4 * i + 3]);
        }
        // The remaining 48 words are derived from earlier ones.
        for (int i = 16; i < 64; ++i) {
            const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
            const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
            w[i] = w[i - 16] + s0 + w[i - 7] + s1;
        }
        uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
        uint32_t e = m_state[4], f = m_state[5], g = m_state[6], h = m_state[7];
        for (int i = 0; i < 64; ++i) {
            const uint32_t t1
                = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
            const uint32_t t2
                = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
            h = g;
            g = f;
            f = e;
            e = d + t1;
            d = c;
            c = b;
            b = a;
            a = t1 + t2;
        }
        const uint32_t add[8] = {a, b, c, d, e, f, g, h};
        for (int i = 0; i < 8; ++i)
            m_state[i] += add[i];
    }

    // Every hash here starts from a fresh object, so the state always begins at these initial
    // values.
    uint32_t m_state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                           0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    unsigned char m_block[64] = {};
    // Bytes waiting in m_block; between add calls this stays from 0 to 63.
    size_t m_used = 0;
    uint64_t m_length = 0;
};

// Accepts only the form hex() produces, exactly 64 lowercase hex digits, so the "" and "?" results
// of sha256File both fail.
bool isHash(const std::string &text)
{
    if (text.size() != 64)
        return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// Journal paths are stored as UTF-8; u8path converts them to the native path encoding.
fs::path pathOf(const std::string &utf8)
{
    return fs::u8path(utf8);
}

// A path below the folder: relative, no empty, "." or ".." part.
bool staysBelow(const std::string &path)
{
    // Backslashes and colons are refused outright, so a path can name neither a drive nor a
    // separator the journal does not use.
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos
        || path.find(':') != std::string::npos)
        return false;
    size_t from = 0;
    // The loop runs once past the last '/': "a/b" checks "a" and then "b", while "a/" ends with an
    // empty part and "a//b" has one in the middle, and both are refused.
    while (from <= path.size()) {
        const size_t end = std::min(path.find('/', from), path.size());
        const std::string part = path.substr(from, end - from);
        if (part.empty() || part == "." || part == "..")
            return false;
        from = end + 1;
    }
    return true;
}

#ifndef _WIN32
// Flushes a file, or a directory when folder is set, so that its bytes or entries reach the disk;
// returns false when the path cannot be opened.
bool syncPath(const fs::path &path, bool folder)
{
    const int fd = ::open(path.c_str(), folder ? O_RDONLY | O_DIRECTORY : O_RDONLY);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}
#endif

// `from` copied beside `target` and renamed over it, its bytes on the disk
// before the rename.
bool replaceFrom(const fs::path &from, const fs::path &target, const char *suffix)
{
    // The target's folder may not exist yet for a file the update adds; a failure here shows up as
    // a failed copy.
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    fs::path temporary = target;
    temporary += suffix;
    // Clears a temporary left by an earlier attempt that was cut off.
    fs::remove(temporary, ec);
    if (!fs::copy_file(from, temporary, fs::copy_options::overwrite_existing, ec))
        return false;
#ifdef _WIN32
    // The copy is reopened only to flush its bytes before the rename.
    const HANDLE h = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FlushFileBuffers(h);
        CloseHandle(h);
    }
#else
    syncPath(temporary, false);
#endif
    // rename replaces the target in one step, so a reader sees either the old file or the whole
    // new one.
    fs::rename(temporary, target, ec);
#ifdef _WIN32
    if (ec) {
        // A running executable (this program's own, say) cannot be replaced,
        // but it can be renamed: moved aside, it goes at a later start.
        fs::path aside = target;
        aside += kAsideSuffix;
        std::error_code ignored;
        fs::remove(aside, ignored);
        // Renaming the target aside frees its name; if moving the new file in then fails, the old
        // file is renamed back.
        fs::rename(target, aside, ec);
        if (!ec) {
            fs::rename(temporary, target, ec);
            if (ec)
                fs::rename(aside, target, ignored);
            else
                fs::remove(aside, ignored);
        }
    }
#endif
    // On failure the temporary is removed as well.
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    return true;
}

// The Linux installer holds this lock while it runs, and so does a start
// while it reads the journal; a start that finds it held leaves the journal
// to the one that holds it.
class InstallerLock
{
public:
    // Never waits: an exclusive flock held by another process makes busy() true. If the file
    // cannot be opened at all, busy stays false and recovery goes on without the lock.
    explicit InstallerLock(const fs::path &file)
    {
#ifndef _WIN32
        m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (m_fd >= 0 && ::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(m_fd);
            m_fd = -1;
            m_busy = true;
        }
#else
        // The batch keeps the file open while it runs; no one else may have
        // it open while this start reads the journal.
        m_handle = CreateFileW(file.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a sharing violation counts as busy; any other failure to open lets recovery proceed
        // without the lock.
        m_busy = m_handle == INVALID_HANDLE_VALUE && GetLastError() == ERROR_SHARING_VIOLATION;
#endif
    }
    // Closing the descriptor or handle releases the lock, so the lock is held for the lifetime of
    // the object, which in recover is the rest of the call.
    ~InstallerLock()
    {
#ifndef _WIN32
        if (m_fd >= 0)
            ::close(m_fd);
#else
        if (m_handle != INVALID_HANDLE_VALUE)
            CloseHandle(m_handle);
#endif
    }
    InstallerLock(const InstallerLock &) = delete;
    InstallerLock &operator=(const InstallerLock &) = delete;
    bool busy() const
    {
        return m_busy;
    }

private:
#ifdef _WIN32
    HANDLE m_handle = INVALID_HANDLE_VALUE;
#else
    int m_fd = -1;
#endif
    bool m_busy = false;
};

// A missing or unreadable file yields an empty string, which parse rejects.
std::string readText(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// Drops one trailing separator: "a/b/" has an empty filename and becomes "a/b", so it compares
// equal to "a/b".
fs::path withoutSlash(const fs::path &folder)
{
    return folder.has_filename() ? folder : folder.parent_path();
}

// The same folder: one and the same on the disk, or, while it is missing,
// the same name.
bool sameFolder(const fs::path &a, const fs::path &b)
{
    std::error_code ec;
    // equivalent reports an error when either path is missing, and the code then falls through to
    // comparing the names.
    if (fs::equivalent(a, b, ec))
        return true;
    return withoutSlash(a.lexically_normal()) == withoutSlash(b.lexically_normal());
}

bool canWrite(const fs::path &folder)
{
    // Tests by creating and writing a real file rather than by reading permissions; the probe is
    // removed whatever the result.
    const fs::path probe = folder / ".varnock-write-check";
    bool ok = false;
    {
        std::ofstream out(probe, std::ios::binary | std::ios::trunc);
        ok = bool(out << 'x');
    }
    std::error_code ec;
    fs::remove(probe, ec);
    return ok;
}

// Errors are swallowed, and whatever cannot be removed stays.
void removeAll(const fs::path &path)
{
    std::error_code ec;
    fs::remove_all(path, ec);
}

} // namespace

std::string format(const Journal &journal)
{
    // Writes only the head and never any steps. Example entry: a file the update adds is written
    // as "file=- <64 hex digits> dir/a.txt".
    std::string text = kHead;
    text += "\nversion=" + journal.version;
    text += "\nfolder=" + journal.folder;
    text += "\narchive=" + journal.archive;
    for (const Entry &entry : journal.files) {
        text += "\nfile=";
        text += entry.oldHash.empty() ? std::string("-") : entry.oldHash;
        text += ' ' + entry.newHash + ' ' + entry.path;
    }
    return text + '\n';
}

// Any unknown key or malformed line rejects the whole text. The journal is reset first, so a false
// return leaves no entries from an earlier use.
bool parse(const std::string &text, Journal *journal)
{
    *journal = Journal();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kHead)
        return false;
    bool version = false;
    bool folder = false;
    // Only whole lines count: the last one may have been cut short.
    const bool lastWhole = !text.empty() && text.back() == '\n';
    std::vector<std::string> lines;
    while (std::getline(in, line))
        lines.push_back(line);
    // The dropped piece can be any kind of line, not only a step; a cut-off file line simply
    // leaves one entry fewer.
    if (!lastWhole && !lines.empty())
        lines.pop_back();
    for (const std::string &l : lines) {
        const size_t eq = l.find('=');
        if (eq == std::string::npos)
            return false;
        const std::string key = l.substr(0, eq);
        const std::string value = l.substr(eq + 1);
        if (key == "version") {
            journal->version = value;
            version = true;
        } else if (key == "folder") {
            journal->folder = value;
            // The folder counts as present only with the trailing '/' that prepare always adds.
            folder = !value.empty() && value.back() == '/';
        } else if (key == "archive") {
            journal->archive = value;
        } else if (key == "file") {
            Entry entry;
            const size_t a = value.find(' ');
            // The path is everything after the second space, so it may itself contain spaces; a
            // line with fewer than two spaces is malformed.
            const size_t b = a == std::string::npos ? a : value.find(' ', a + 1);
            if (b == std::string::npos)
                return false;
            entry.oldHash = value.substr(0, a);
            entry.newHash = value.substr(a + 1, b - a - 1);
            entry.path = value.substr(b + 1);
            // "-" marks a file the update adds; its empty oldHash equals what sha256File returns
            // for a missing file.
            if (entry.oldHash == "-")
                entry.oldHash.clear();
            if ((!entry.oldHash.empty() && !isHash(entry.oldHash)) || !isHash(entry.newHash)
                || !staysBelow(entry.path))
                return false;
            journal->files.push_back(entry);
        } else if (key == "step") {
            journal->steps.push_back(value);
        } else {
            return false;
        }
    }
    // A journal with no file lines is refused, so recover never acts on an empty list.
    return version && folder && !journal->files.empty();
}

std::string sha256(const std::string &bytes)
{
    Sha256 hash;
    hash.add(reinterpret_cast<const unsigned char *>(bytes.data()), bytes.size());
    return hash.hex();
}

std::string sha256File(const fs::path &file)
{
    std::error_code ec;
    // Only a name with nothing behind it, not even a dangling link, yields the empty string.
    if (!fs::exists(fs::symlink_status(file, ec)))
        return std::string();
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return "?";
    Sha256 hash;
    std::array<char, 65536> buffer;
    // The bytes of each read are added by gcount, including the last short read that sets eof, so
    // a file of any size is hashed whole.
    while (in) {
        in.read(buffer.data(), std::streamsize(buffer.size()));
        hash.add(reinterpret_cast<const unsigned char *>(buffer.data()), size_t(in.gcount()));
    }
    // bad() separates a real read error from the normal end of file.
    if (in.bad())
        return "?";
    return hash.hex();
}

// On failure, error receives the reason and the path; error may be null.
bool writeSynced(const fs::path &file, const std::string &text, std::string *error)
{
    auto fail = [&](const char *why) {
        if (error)
            *error = std::string(why) + ": " + file.u8string();
        return false;
    };
#ifdef _WIN32
    // Share mode 0 lets no one else open the file while it is written, and FlushFileBuffers must
    // succeed for a true result.
    const HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return fail("cannot create");
    DWORD written = 0;
    const bool ok = WriteFile(h, text.data(), DWORD(text.size()), &written, nullptr)
        && written == DWORD(text.size()) && FlushFileBuffers(h);
    CloseHandle(h);
    if (!ok)
        return fail("cannot write");
#else
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail("cannot create");
    size_t done = 0;
    // write may take fewer bytes than asked, so the loop resumes where it stopped; a result of 0
    // or -1 counts as failure.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            ::close(fd);
            return fail("cannot write");
        }
        done += size_t(n);
    }
    const bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced)
        return fail("cannot write");
    // The folder is synced too, so the directory entry reaches the disk along with the bytes.
    syncPath(file.parent_path(), true);
#endif
    return true;
}

// Hashes are taken before the installer touches anything; recover later compares against oldHash
// to tell that a file was never replaced.
bool prepare(const fs::path &programFolder, const fs::path &extract,
             const std::vector<std::string> &files, const std::string &version,
             const fs::path &archive, const fs::path &pending, std::string *error)
{
    Journal journal;
    journal.version = version;
    journal.folder = programFolder.generic_u8string();
    // parse requires this trailing '/'.
    if (journal.folder.empty() || journal.folder.back() != '/')
        journal.folder += '/';
    journal.archive = archive.generic_u8string();
    for (const std::string &file : files) {
        Entry entry;
        entry.path = file;
        entry.oldHash = sha256File(programFolder / pathOf(file));
        entry.newHash = sha256File(extract / pathOf(file));
        // A missing old file is accepted: it yields "" and marks the file as new. Only an
        // unreadable old file, "?", fails. The new copy must hash properly, so a file missing from
        // extract also fails.
        const bool oldRead = entry.oldHash != "?";
        if (!oldRead || !isHash(entry.newHash)) {
            if (error)
                *error = "cannot read "
                    + ((oldRead ? extract : programFolder) / pathOf(file)).u8string();
            return false;
        }
        journal.files.push_back(std::move(entry));
    }
    return writeSynced(pending, format(journal), error);
}

namespace {

// Executables moved aside while they ran (Windows): removed at a later start.
void removeAside(const fs::path &updateFolder, const std::vector<fs::path> &more)
{
    // Lists, one per line, the set-aside files that an earlier start could not remove.
    const fs::path list = updateFolder / "leftovers.txt";
    std::vector<fs::path> files = more;
    {
        std::istringstream in(readText(list));
        for (std::string line; std::getline(in, line);)
            files.push_back(pathOf(line));
    }
    std::string keep;
    for (const fs::path &file : files) {
        const std::string name = file.u8string();
        // Only what this program moved aside.
        if (name.size() <= sizeof kAsideSuffix
            || name.compare(name.size() - (sizeof kAsideSuffix - 1), std::string::npos,
                            kAsideSuffix)
                != 0)
            continue;
        std::error_code ec;
        fs::remove(file, ec);
        // A file still in use survives remove and is written back into the list for the next
        // start.
        if (fs::exists(file, ec))
            keep += name + '\n';
    }
    std::error_code ec;
    // An empty list removes the file, so the quick check at the top of recover finds nothing on
    // later starts.
    if (keep.empty())
        fs::remove(list, ec);
    else
        std::ofstream(list, std::ios::binary | std::ios::trunc) << keep;
}

} // namespace

Outcome recover(const fs::path &updateFolder, const fs::path &programFolder)
{
    Outcome outcome;
    std::error_code ec;
    if (!fs::exists(updateFolder / kJournalName, ec) && !fs::exists(updateFolder / kPendingName, ec)
        && !fs::exists(updateFolder / "leftovers.txt", ec))
        return outcome; // the start of almost every run
    // Taken before any journal file is read or changed, and held until recover returns.
    const InstallerLock lock(updateFolder / kLockName);
    if (lock.busy()) {
        outcome.kind = Outcome::Kind::Busy;
        return outcome;
    }
    if (fs::exists(updateFolder / "leftovers.txt", ec))
        removeAside(updateFolder, {});
    const fs::path journalFile = updateFolder / kJournalName;
    const fs::path pending = updateFolder / kPendingName;
    Journal journal;
    if (!fs::exists(journalFile, ec)) {
        // Written by a program whose installer ended before its first step;
        // told unless the installer left its own result.
        if (fs::exists(pending, ec) && parse(readText(pending), &journal)
            && !fs::exists(updateFolder / "result.txt", ec)) {
            outcome.kind = Outcome::Kind::Unchanged;
            outcome.version = journal.version;
        }
        fs::remove(pending, ec);
        return outcome;
    }
    // Once journal.txt exists, journal.new is dropped without being read.
    fs::remove(pending, ec);
    if (!parse(readText(journalFile), &journal)
        || !sameFolder(pathOf(journal.folder), programFolder)) {
        outcome.kind = Outcome::Kind::Unreadable;
        // Renaming the journal rather than deleting it keeps it for inspection, and it no longer
        // triggers recovery.
        fs::rename(journalFile, updateFolder / "journal.unreadable", ec);
        return outcome;
    }
    outcome.version = journal.version;
    // The last step other than undo is reported; for example, backup, replaced 1, replaced 2, undo
    // gives "replaced 2".
    for (const std::string &step : journal.steps) {
        if (step != "undo")
            outcome.step = step;
    }
    const fs::path folder = pathOf(journal.folder);
    const fs::path extract = updateFolder / "extract";
    const fs::path backup = updateFolder / "backup";

    enum class State { Old, New, Other };
    std::vector<State> states;
    bool allNew = true;
    bool allOld = true;
    for (const Entry &entry : journal.files) {
        // newHash is tested first, so a file holding the new bytes is New; for a file the update
        // adds, a missing target gives "" and matches the empty oldHash, so it counts as Old. An
        // unreadable file gives "?" and counts as Other.
        const std::string now = sha256File(folder / pathOf(entry.path));
        const State state = now == entry.newHash ? State::New
            : now == entry.oldHash               ? State::Old
                                                 : State::Other;
        states.push_back(state);
        allNew = allNew && state == State::New;
        allOld = allOld && state == State::Old;
    }
    // All-New and all-Old need no file in the program folder replaced, so both go ahead without
    // write rights.
    if (!allNew && !allOld && !canWrite(folder)) {
        // An all-users install, a folder made read-only since: a start with
        // the rights to write it finishes the work; until then nothing is
        // touched and the journal stays.
        outcome.kind = Outcome::Kind::NeedsRights;
        return outcome;
    }
    bool undoing = false;
    // Once the installer has begun its undo, recover never goes forward, even when every new file
    // is at hand.
    for (const std::string &step : journal.steps)
        undoing = undoing || step == "undo";

    bool finished = false;
    if (allNew) {
        outcome.kind = Outcome::Kind::Finished;
        finished = true;
    } else if (!undoing && !allOld) {
        // Forward when every missing new file is at hand and checks out.
        bool atHand = true;
        // Only files that are not yet New need their copy in extract; the loop stops at the first
        // copy that is missing or differs.
        for (size_t i = 0; i < journal.files.size() && atHand; ++i) {
            if (states[i] != State::New)
                atHand = sha256File(extract / pathOf(journal.files[i].path))
                    == journal.files[i].newHash;
        }
        if (atHand) {
            bool put = true;
            // A file counts as done only after its copy checks out in place; the first failure
            // stops the loop and falls through to the rollback below.
            for (size_t i = 0; i < journal.files.size() && put; ++i) {
                if (states[i] == State::New)
                    continue;
                const Entry &entry = journal.files[i];
                put = replaceFrom(extract / pathOf(entry.path), folder / pathOf(entry.path),
                                  ".varnock-new")
                    && sha256File(folder / pathOf(entry.path)) == entry.newHash;
                if (put)
                    states[i] = State::New;
            }
            if (put) {
                outcome.kind = Outcome::Kind::Completed;
                finished = true;
            }
        }
    }

    if (!finished) {
        // Back, newest first; every file is tried, the first lost one is told.
        std::string lost;
        // i-- > 0 walks from the last index down to 0 without the size_t wrapping below zero.
        for (size_t i = journal.files.size(); i-- > 0;) {
            const Entry &entry = journal.files[i];
            const fs::path target = folder / pathOf(entry.path);
            // Files already as they were are skipped; for a file the update adds, a missing target
            // gives "" and matches.
            if (sha256File(target) == entry.oldHash)
                continue;
            bool ok = false;
            // A file the update added goes back to being absent; a target that was already missing
            // was skipped above.
            if (entry.oldHash.empty()) {
                ok = fs::remove(target, ec) && !ec;
            } else if (sha256File(backup / pathOf(entry.path)) == entry.oldHash) {
                ok = replaceFrom(backup / pathOf(entry.path), target, ".varnock-old")
                    && sha256File(target) == entry.oldHash;
            }
            if (!ok && lost.empty())
                lost = entry.path;
        }
        if (!lost.empty()) {
            outcome.kind = Outcome::Kind::Failed;
            outcome.file = lost;
        } else {
            // allOld with nothing lost means no file had been replaced.
            outcome.kind = allOld ? Outcome::Kind::Unchanged : Outcome::Kind::RolledBack;
        }
    }

    // What the install left behind. The backup stays while a file is lost;
    // the archive after a rollback, for a retry of the same version.
    removeAll(extract);
    // After Failed the backup is kept, since it holds the only copies of the old files.
    if (outcome.kind != Outcome::Kind::Failed)
        removeAll(backup);
    // The archive is removed only after a finished install and only from the download folder
    // beside the update folder; for example, an update folder of /p/update/ gives /p/download.
    if (finished && !journal.archive.empty()
        && sameFolder(pathOf(journal.archive).parent_path(),
                      withoutSlash(updateFolder).parent_path() / "download"))
        fs::remove(pathOf(journal.archive), ec);
    fs::remove(updateFolder / "update.sh", ec);
    fs::remove(updateFolder / "update.bat", ec);
    fs::remove(updateFolder / "result.txt", ec);
    // Every outcome that reaches this point removes the journal, Failed included.
    fs::remove(journalFile, ec);
    std::vector<fs::path> aside;
    // Set-aside names are looked for beside each journal file, where replaceFrom may have left a
    // running file it could not remove.
    for (const Entry &entry : journal.files) {
        fs::path file = folder / pathOf(entry.path);
        file += kAsideSuffix;
        if (fs::exists(file, ec))
            aside.push_back(file);
    }
    if (!aside.empty())
        removeAside(updateFolder, aside);
#ifndef _WIN32
    // Syncs the update folder so that removing the journal and the scripts reaches the disk.
    syncPath(updateFolder, true);
#endif
    return outcome;
}

} // namespace installjournal
