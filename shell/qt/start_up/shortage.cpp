#include "shell/qt/start_up/shortage.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>

// Everything here may run in a signal handler and while memory is short: no allocation, no
// stdio, files read into buffers on the stack.

namespace tindrel {

namespace {

constexpr std::uint64_t kWithoutEnd = UINT64_MAX;
// A cgroup v1 limit that was never set reads as about 2^63.
constexpr std::uint64_t kNoCgroupLimit = std::uint64_t{1} << 62;
// What a cgroup must have left: a start that ran into its limit has used all but a few pages.
constexpr std::uint64_t kCgroupNeed = std::uint64_t{1} << 20;

// A path put together without allocating; too long a path reads as no file.
class Path {
public:
    Path& operator<<(const char* s) { return Append(s, std::strlen(s)); }
    Path& Append(const char* s, std::size_t n)
    {
        if (size_ + n >= sizeof text_) {
            ok_ = false;
            return *this;
        }
        std::memcpy(text_ + size_, s, n);
        size_ += n;
        text_[size_] = '\0';
        return *this;
    }
    const char* c_str() const { return ok_ ? text_ : "/nonexistent"; }

private:
    char text_[512] = {};
    std::size_t size_ = 0;
    bool ok_ = true;
};

// Reads a small file whole into buf, ended by a NUL; false if it cannot be read.
bool ReadSmall(const Path& path, char* buf, std::size_t size)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::size_t total = 0;
    ssize_t n = 0;
    while (total + 1 < size && (n = read(fd, buf + total, size - 1 - total)) > 0)
        total += static_cast<std::size_t>(n);
    close(fd);
    buf[total] = '\0';
    return n >= 0;
}

bool ParseNumber(const char* p, std::uint64_t& value)
{
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p < '0' || *p > '9')
        return false;
    value = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        value = value * 10 + static_cast<std::uint64_t>(*p - '0');
    return true;
}

// The number after `key` at the start of a line ("CommitLimit:", "inactive_file ").
bool NumberAfter(const char* text, const char* key, std::uint64_t& value)
{
    const std::size_t n = std::strlen(key);
    for (const char* line = text; *line != '\0';) {
        if (std::strncmp(line, key, n) == 0)
            return ParseNumber(line + n, value);
        const char* next = std::strchr(line, '\n');
        if (next == nullptr)
            break;
        line = next + 1;
    }
    return false;
}

std::uint64_t Less(std::uint64_t limit, std::uint64_t used) { return limit > used ? limit - used : 0; }

std::uint64_t AddressSpaceRoom(const char* root)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kWithoutEnd;
    char text[256];
    std::uint64_t pages = 0;
    if (!ReadSmall(Path() << root << "/proc/self/statm", text, sizeof text) || !ParseNumber(text, pages))
        return kWithoutEnd;
    return Less(limit.rlim_cur, pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE)));
}

// The room one cgroup's own limit leaves: the limit less what is used and cannot be given
// back (file pages not used lately can).
std::uint64_t CgroupFolderRoom(const Path& folder, bool v2)
{
    char text[4096];
    std::uint64_t limit = 0, used = 0, reclaimable = 0;
    if (!ReadSmall(Path(folder) << (v2 ? "/memory.max" : "/memory.limit_in_bytes"), text, sizeof text) ||
        !ParseNumber(text, limit) || limit >= kNoCgroupLimit)
        return kWithoutEnd;  // "max", never set, or not there
    if (!ReadSmall(Path(folder) << (v2 ? "/memory.current" : "/memory.usage_in_bytes"), text, sizeof text) ||
        !ParseNumber(text, used))
        return kWithoutEnd;
    if (ReadSmall(Path(folder) << "/memory.stat", text, sizeof text))
        NumberAfter(text, v2 ? "inactive_file " : "total_inactive_file ", reclaimable);
    return Less(limit, used - std::min(used, reclaimable));
}

// The tightest room of the cgroup at `path` (its first `length` bytes) and of each one above
// it, in the hierarchy mounted at `mount`.
std::uint64_t CgroupRoom(const char* root, const char* mount, const char* path, std::size_t length,
                         bool v2)
{
    std::uint64_t room = kWithoutEnd;
    while (true) {
        Path folder;
        folder << root << mount;
        folder.Append(path, length);
        room = std::min(room, CgroupFolderRoom(folder, v2));
        while (length > 0 && path[length - 1] != '/')
            --length;
        if (length == 0)
            return room;
        --length;  // the "/" too; the hierarchy's own folder comes last
    }
}

bool HasItem(const char* list, std::size_t length, const char* item)
{
    const std::size_t n = std::strlen(item);
    for (std::size_t start = 0; start < length;) {
        std::size_t end = start;
        while (end < length && list[end] != ',')
            ++end;
        if (end - start == n && std::strncmp(list + start, item, n) == 0)
            return true;
        start = end + 1;
    }
    return false;
}

// Lines of /proc/self/cgroup: "0::/path" for the unified hierarchy, "N:memory:/path" for
// the memory controller's own.
std::uint64_t CgroupsRoom(const char* root)
{
    char text[4096];
    if (!ReadSmall(Path() << root << "/proc/self/cgroup", text, sizeof text))
        return kWithoutEnd;
    std::uint64_t room = kWithoutEnd;
    for (const char* line = text; *line != '\0';) {
        const char* end = std::strchr(line, '\n');
        if (end == nullptr)
            end = line + std::strlen(line);
        const char* first = static_cast<const char*>(std::memchr(line, ':', static_cast<std::size_t>(end - line)));
        const char* second =
            first ? static_cast<const char*>(std::memchr(first + 1, ':', static_cast<std::size_t>(end - first - 1)))
                  : nullptr;
        if (second != nullptr) {
            const auto controllers = static_cast<std::size_t>(second - first - 1);
            const char* path = second + 1;
            const auto length = static_cast<std::size_t>(end - path);
            if (controllers == 0) {
                room = std::min({room, CgroupRoom(root, "/sys/fs/cgroup", path, length, true),
                                 CgroupRoom(root, "/sys/fs/cgroup/unified", path, length, true)});
            } else if (HasItem(first + 1, controllers, "memory")) {
                room = std::min(room, CgroupRoom(root, "/sys/fs/cgroup/memory", path, length, false));
            }
        }
        line = *end != '\0' ? end + 1 : end;
    }
    return room;
}

std::uint64_t CommitRoom(const char* root)
{
    char text[8192];
    if (!ReadSmall(Path() << root << "/proc/sys/vm/overcommit_memory", text, sizeof text) || text[0] != '2')
        return kWithoutEnd;
    std::uint64_t limit = 0, committed = 0;
    if (!ReadSmall(Path() << root << "/proc/meminfo", text, sizeof text) ||
        !NumberAfter(text, "CommitLimit:", limit) || !NumberAfter(text, "Committed_AS:", committed))
        return kWithoutEnd;
    return Less(limit << 10, committed << 10);  // kB
}

// What the next thread takes: its stack.
std::uint64_t ThreadStack()
{
    rlimit stack{};
    if (getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
        return stack.rlim_cur;
    return std::uint64_t{8} << 20;
}

} // namespace

MemoryRoom MeasureMemoryRoom(const char* root)
{
    return {AddressSpaceRoom(root), CgroupsRoom(root), CommitRoom(root)};
}

bool MemoryShort()
{
    const MemoryRoom room = MeasureMemoryRoom();
    const std::uint64_t stack = ThreadStack();
    return room.addressSpace < stack || room.commit < stack || room.cgroup < kCgroupNeed;
}

const char* Shortage()
{
    const int saved = errno;
    const char* shortage = nullptr;
    const int fd = open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && (errno == EMFILE || errno == ENFILE)) {
        shortage = "too many open files";
    } else {
        if (fd >= 0)
            close(fd);
        if (MemoryShort())
            shortage = "out of memory";
    }
    errno = saved;
    return shortage;
}

} // namespace tindrel
