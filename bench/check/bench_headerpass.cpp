// The floor of a check: one plain pass over a library, as a simple tool that
// reads package headers does it. It walks the tree, opens every "*.pkg" file,
// reads its first 16 KiB and, where the param.sfo lies further, that entry
// (at most two reads), and prints one line per package: path, content ID,
// category, APP_VER and TITLE. Nothing is kept, sorted, cached or looked up.
//
//   bench_headerpass FOLDER
//
// Plain C++ and POSIX on purpose: no Qt, so its start-up costs nothing either.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr size_t kFirstRead = 16 * 1024;
constexpr size_t kMaxSfo = 48 * 1024;

unsigned char g_head[kFirstRead];
unsigned char g_sfo[kMaxSfo];

uint32_t be32(const unsigned char *p)
{
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

uint16_t le16(const unsigned char *p)
{
    return uint16_t(p[1] << 8 | p[0]);
}

// The text entry `key` of a param.sfo, or "".
std::string sfoText(const unsigned char *sfo, size_t size, const char *key)
{
    if (size < 20 || std::memcmp(sfo, "\0PSF", 4) != 0)
        return {};
    const uint32_t keys = le32(sfo + 8), values = le32(sfo + 12), count = le32(sfo + 16);
    for (uint32_t i = 0; i < count && 20 + 16 * (i + 1) <= size; ++i) {
        const unsigned char *e = sfo + 20 + 16 * i;
        const size_t keyAt = size_t(keys) + le16(e);
        if (keyAt >= size
            || std::strncmp(reinterpret_cast<const char *>(sfo + keyAt), key, size - keyAt) != 0)
            continue;
        const size_t at = size_t(values) + le32(e + 12);
        size_t length = le32(e + 4);
        if (at >= size)
            return {};
        length = std::min(length, size - at);
        const char *text = reinterpret_cast<const char *>(sfo + at);
        return std::string(text, strnlen(text, length));
    }
    return {};
}

void readPackage(int dirFd, const std::string &path, const char *name)
{
    const int fd = ::openat(dirFd, name, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return;
    const ssize_t got = ::pread(fd, g_head, kFirstRead, 0);
    std::string contentId, category, version, title;
    if (got >= 0x438 && be32(g_head) == 0x7F434E54) {
        contentId.assign(reinterpret_cast<const char *>(g_head + 0x40), 36);
        const uint32_t count = be32(g_head + 0x10), table = be32(g_head + 0x18);
        for (uint32_t i = 0; i < count && table + 32 * (uint64_t(i) + 1) <= uint64_t(got); ++i) {
            const unsigned char *e = g_head + table + size_t(32) * i;
            if (be32(e) != 0x1000)
                continue;
            const uint32_t at = be32(e + 16), size = be32(e + 20);
            const unsigned char *sfo = nullptr;
            if (uint64_t(at) + size <= uint64_t(got))
                sfo = g_head + at;
            else if (size <= kMaxSfo && ::pread(fd, g_sfo, size, at) == ssize_t(size))
                sfo = g_sfo;
            if (sfo) {
                category = sfoText(sfo, size, "CATEGORY");
                version = sfoText(sfo, size, "APP_VER");
                title = sfoText(sfo, size, "TITLE");
            }
            break;
        }
    }
    ::close(fd);
    std::printf("%s/%s\t%s\t%s\t%s\t%s\n", path.c_str(), name, contentId.c_str(), category.c_str(),
                version.c_str(), title.c_str());
}

void walk(const std::string &path)
{
    DIR *dir = ::opendir(path.c_str());
    if (!dir)
        return;
    std::vector<std::string> subfolders;
    while (const dirent *e = ::readdir(dir)) {
        const char *n = e->d_name;
        if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0)))
            continue;
        const size_t length = std::strlen(n);
        if (e->d_type == DT_DIR)
            subfolders.push_back(path + '/' + n);
        else if (length > 4 && ::strcasecmp(n + length - 4, ".pkg") == 0)
            readPackage(::dirfd(dir), path, n);
    }
    ::closedir(dir);
    for (const std::string &sub : subfolders)
        walk(sub);
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_headerpass FOLDER\n");
        return 2;
    }
    walk(argv[1]);
    return std::fflush(stdout) == 0 ? 0 : 1;
}
