// Start-up's own parts, apart from a display: Qt's messages from several threads while the
// application is built, the bus check once its deadline has passed, the user's bus found
// where libdbus finds it, and what is short when a start fails.
#include "shell/qt/start_up/bus_check.h"
#include "shell/qt/start_up/shortage.h"
#include "shell/qt/start_up/start_up.h"

#include <QtGlobal>

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace tindrel {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Linux keeps one folder per thread of the process here, so the count includes threads started by
// libraries.
int Threads()
{
    int n = 0;
    for ([[maybe_unused]] const auto& task : fs::directory_iterator("/proc/self/task"))
        ++n;
    return n;
}

// A folder of the test's own, gone afterwards.
class TempDir {
public:
    TempDir()
    {
        // A writable array, because mkdtemp puts the real name over the X's in place.
        char pattern[] = "/tmp/tindrel-start-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// A Unix socket that accepts and never answers, as a bus daemon that hangs.
class SilentSocket {
public:
    // Only listens. The kernel completes a client's connection from the backlog while nothing here
    // calls accept or reads, so the client gets through and then waits for a reply that does not
    // come.
    explicit SilentSocket(const fs::path& path)
    {
        fd_ = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        // sun_path has a small fixed size; snprintf stays within it and ends the text with a zero.
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
        EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(fd_, 8), 0);
    }
    // Closing leaves the socket's file in place; the TempDir around it removes that.
    ~SilentSocket() { close(fd_); }

private:
    int fd_ = -1;
};

TEST(StartMessages, ThreadsLoggingWhileTheApplicationIsBuiltAreAllHeldBackInOrder)
{
    StartMessages::Install();
    StartMessages::HoldBack();
    // As Qt's X11 reader and D-Bus threads may, at once, when resources are short.
    constexpr int kThreads = 4, kEach = 3000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kEach; ++i)
                qWarning("thread %d message %d", t, i);
        });
    }
    for (std::thread& t : threads)
        t.join();
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    StartMessages::Release(out);
    StartMessages::WatchEnded();

    std::rewind(out);
    std::vector<int> next(kThreads, 0);
    char line[128];
    int lines = 0;
    while (std::fgets(line, sizeof line, out) != nullptr) {
        int t = -1, i = -1;
        ASSERT_EQ(std::sscanf(line, "thread %d message %d", &t, &i), 2) << line;
        ASSERT_TRUE(t >= 0 && t < kThreads) << line;
        EXPECT_EQ(i, next[t]++) << "out of order or lost";
        ++lines;
    }
    std::fclose(out);
    EXPECT_EQ(lines, kThreads * kEach);
}

// The bus check once start-up goes on: nothing of it may still run inside libdbus, where a
// change of the environment could pull it from under it.
TEST(BusCheck, ASilentBusIsNamedAtTheDeadlineAndNothingOfTheCheckRunsOn)
{
    TempDir dir;
    const SilentSocket listening(dir.path() / "silent");
    const std::string silent = "unix:path=" + (dir.path() / "silent").string();
    const std::string none = "unix:path=" + (dir.path() / "none").string();
    const struct {
        const char* name;
        BusAddresses buses;
        SilentBus verdict;
    } cases[] = {
        {"silent session bus", {silent, "", ""}, SilentBus::Session},
        {"silent accessibility bus", {"", silent, ""}, SilentBus::Accessibility},
        // Qt's themes ask the session bus whatever the bridge takes.
        {"silent session bus, the variable names an accessibility bus", {silent, none, ""},
         SilentBus::Session},
        {"no session bus there", {none, "", ""}, SilentBus::None},
        {"no bus at all", {"", "", ""}, SilentBus::None},
        // The bridge asks the root window only once a session bus answers, and never in
        // place of the variable.
        {"silent bus on the root window, no session bus", {none, "", silent}, SilentBus::None},
        {"silent bus on the root window, the variable names none", {"", none, silent},
         SilentBus::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int threads = Threads();
        const Clock::time_point started = Clock::now();
        BusCheck check(c.buses, started + std::chrono::milliseconds(300));
        EXPECT_EQ(check.Silent(), c.verdict) << BusName(check.Silent());
        EXPECT_LT(Clock::now() - started, std::chrono::seconds(2));
        EXPECT_EQ(Threads(), threads);
        EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1) << "a check process left behind";
        EXPECT_EQ(errno, ECHILD);
    }
}

// Where libdbus finds the session bus when its variable is unset.
TEST(BusCheck, TheSessionBusIsFoundInTheRuntimeFolderAsLibdbusFindsIt)
{
    const char* const saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    // Copied at once, since changing the environment may invalidate the pointer from getenv.
    // Afterwards the pointer only tells whether the variable was set.
    const std::string savedAddress = saved ? saved : "";
    const char* const savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string savedRuntimeDir = savedRuntime ? savedRuntime : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");

    TempDir dir;
    enum class Bus { Socket, File, None };
    const struct {
        const char* name;
        Bus bus;  // what <folder>/bus is
        bool found;
    } cases[] = {
        {"a socket", Bus::Socket, true},
        {"a plain file", Bus::File, false},
        {"nothing", Bus::None, false},
    };
    // Keeps each socket open until the end of the test.
    std::vector<std::unique_ptr<SilentSocket>> sockets;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case has a folder of its own, so one case's bus file cannot be found by the next.
        const fs::path runtime = dir.path() / std::to_string(n++);
        fs::create_directory(runtime);
        if (c.bus == Bus::Socket)
            sockets.push_back(std::make_unique<SilentSocket>(runtime / "bus"));
        else if (c.bus == Bus::File)
            std::ofstream(runtime / "bus") << "not a bus";
        setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        // A file called bus is not enough, it must be a socket; otherwise the address stays empty.
        EXPECT_EQ(BusAddressesFromEnvironment().session,
                  c.found ? "unix:path=" + (runtime / "bus").string() : "");
    }
    // The variable, where it is set, wins.
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/elsewhere", 1);
    // The address is taken as it stands although nothing exists at that path; finding it does not
    // mean connecting to it.
    EXPECT_EQ(BusAddressesFromEnvironment().session, "unix:path=/elsewhere");
    unsetenv("XDG_RUNTIME_DIR");
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_EQ(BusAddressesFromEnvironment().session, "");

    // Both variables are unset at this point, so one that was unset before the test needs nothing
    // done.
    if (saved)
        setenv("DBUS_SESSION_BUS_ADDRESS", savedAddress.c_str(), 1);
    if (savedRuntime)
        setenv("XDG_RUNTIME_DIR", savedRuntimeDir.c_str(), 1);
}

// The memory limits, read from a tree laid out as /proc and /sys are.
TEST(Shortage, TheRoomLeftByEachMemoryLimit)
{
    // The largest value stands for no limit, so a smaller room can be picked by plain comparison.
    constexpr std::uint64_t kWithoutEnd = UINT64_MAX, MiB = 1 << 20;
    // Worked values: in v2 the limit sits on the parent, 209715200 - 207618048 is 2 MiB, and 1 MiB
    // of inactive_file is added, giving 3 MiB; the larger "file" value is not. In v1, 104857600 -
    // 104333312 is 524288, half a MiB, and the parent's huge limit changes nothing. Strict
    // overcommit leaves 8192 - 4096 kB, which is 4 MiB. In mode 0 the commit figures do not count,
    // even with more committed than the limit.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;
        std::uint64_t cgroup, commit;
    } cases[] = {
        {"cgroup v2, no limit", {{"proc/self/cgroup", "0::/user/app\n"},
                                 {"sys/fs/cgroup/user/app/memory.max", "max\n"},
                                 {"sys/fs/cgroup/user/app/memory.current", "1000\n"}},
         kWithoutEnd, kWithoutEnd},
        {"cgroup v2, a limit above, file pages given back",
         {{"proc/self/cgroup", "0::/user/app\n"},
          {"sys/fs/cgroup/user/app/memory.max", "max\n"},
          {"sys/fs/cgroup/user/memory.max", "209715200\n"},
          {"sys/fs/cgroup/user/memory.current", "207618048\n"},
          {"sys/fs/cgroup/user/memory.stat", "anon 100\nfile 3145728\ninactive_file 1048576\n"}},
         3 * MiB, kWithoutEnd},
        {"cgroup v1, the leaf's limit", {{"proc/self/cgroup", "5:cpu,cpuacct:/x\n4:memory:/a/b\n0::/\n"},
                                         {"sys/fs/cgroup/memory/a/b/memory.limit_in_bytes", "104857600\n"},
                                         {"sys/fs/cgroup/memory/a/b/memory.usage_in_bytes", "104333312\n"},
                                         {"sys/fs/cgroup/memory/a/memory.limit_in_bytes",
                                          "9223372036854771712\n"}},
         MiB / 2, kWithoutEnd},
        {"strict overcommit", {{"proc/sys/vm/overcommit_memory", "2\n"},
                               {"proc/meminfo", "MemTotal: 100 kB\nCommitLimit:     8192 kB\n"
                                                "Committed_AS:    4096 kB\n"}},
         kWithoutEnd, 4 * MiB},
        {"overcommit as usual", {{"proc/sys/vm/overcommit_memory", "0\n"},
                                 {"proc/meminfo", "CommitLimit: 8192 kB\nCommitted_AS: 9000 kB\n"}},
         kWithoutEnd, kWithoutEnd},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case. Files the case leaves out are really absent, and a limit that
        // cannot be read must come out as no limit.
        TempDir root;
        for (const auto& [path, text] : c.files) {
            // The paths in the table have no leading slash; joining an absolute path would drop
            // the root and point at the real system.
            fs::create_directories((root.path() / path).parent_path());
            std::ofstream(root.path() / path) << text;
        }
        const MemoryRoom room = MeasureMemoryRoom(root.path().c_str());
        EXPECT_EQ(room.cgroup, c.cgroup);
        EXPECT_EQ(room.commit, c.commit);
    }
}

// Runs `body` in a child process and returns what it returned (0 to 255).
int InChild(const std::function<int()>& body)
{
    // The child gets a copy of the process, so limits it sets on itself do not touch the tests
    // that follow.
    const pid_t child = fork();
    // _exit, not exit: the child must not run the parent's exit handlers or write out its copied
    // output buffers a second time.
    if (child == 0)
        _exit(body());
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal has no exit status and gives 255, so it cannot pass for a
    // success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}

// The first number in statm is the whole virtual size in pages, the quantity that RLIMIT_AS
// limits; times the page size it is in bytes.
long AddressSpaceInUse()
{
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    statm >> pages;
    return pages * sysconf(_SC_PAGESIZE);
}

// The lowest descriptor number free now: a limit at it leaves none to open.
rlim_t LowestFreeDescriptor()
{
    // dup picks the lowest free number. If that is 7, then 0 to 6 are in use, and a limit of 7
    // allows only numbers below 7, so the next open fails.
    const int fd = dup(STDERR_FILENO);
    close(fd);
    return static_cast<rlim_t>(fd);
}

// The real limits, each set in a child: what Shortage names, and that it names nothing
// with room to spare.
TEST(Shortage, NamesTheLimitThatIsReached)
{
    const struct {
        const char* name;
        std::function<void()> limit;
        const char* shortage;
    } cases[] = {
        {"nothing short", [] {}, nullptr},
        {"every descriptor open",
         [] {
             const rlimit files{LowestFreeDescriptor(), LowestFreeDescriptor()};
             setrlimit(RLIMIT_NOFILE, &files);
         },
         "too many open files"},
        {"address space for less than a thread's stack",
         [] {
             // One MiB above what is in use: small allocations still succeed, but there is no room
             // to map a thread's stack.
             const rlim_t as = static_cast<rlim_t>(AddressSpaceInUse()) + (1 << 20);
             const rlimit limit{as, as};
             setrlimit(RLIMIT_AS, &limit);
         },
         "out of memory"},
        {"address space to spare",
         [] {
             // The same limit with 256 MiB to spare, to show that merely having a limit is not
             // reported as a shortage.
             const rlim_t as = static_cast<rlim_t>(AddressSpaceInUse()) + (256 << 20);
             const rlimit limit{as, as};
             setrlimit(RLIMIT_AS, &limit);
         },
         nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A std::string cannot be made from a null pointer, so "nothing short" becomes the empty
        // string here and in the child.
        const std::string expected = c.shortage ? c.shortage : "";
        // A failed expectation inside the child would not reach this process, so the comparison is
        // made there and comes back as the exit status. The limits are set in a child because a
        // lowered hard limit cannot be raised again without privileges.
        EXPECT_EQ(InChild([&] {
                      c.limit();
                      const char* shortage = Shortage();
                      return (shortage ? std::string(shortage) : std::string()) == expected ? 0 : 1;
                  }),
                  0);
    }
}

// A memory cgroup of our own, where one can be made (as root, with cgroup v1's memory
// controller or v2's delegated): the clock in it, at its limit, is out of memory.
TEST(Shortage, NamesACgroupMemoryLimitThatIsReached)
{
    std::string v1, line;
    std::ifstream self("/proc/self/cgroup");
    while (std::getline(self, line)) {
        // The mark is 8 characters long, so what follows it is the group's path: "4:memory:/a/b"
        // gives /sys/fs/cgroup/memory/a/b.
        const auto at = line.find(":memory:");
        if (at != std::string::npos)
            v1 = "/sys/fs/cgroup/memory" + line.substr(at + 8);
    }
    // The process id in the name keeps test runs at the same time apart.
    const fs::path group = fs::path(v1.empty() ? "/nonexistent" : v1) / ("tindrel-test-" + std::to_string(getpid()));
    std::error_code error;
    // With the error code, create_directory returns false instead of throwing when it lacks the
    // rights, and the test is skipped.
    if (v1.empty() || !fs::create_directory(group, error))
        GTEST_SKIP() << "no memory cgroup can be made here";
    // A control file takes its value from a write, so the value is flushed in one piece and the
    // file closed before the next step.
    const auto write = [&](const char* file, const std::string& value) {
        std::ofstream(group / file) << value << std::flush;
    };
    const int result = InChild([&] {
        // The child moves itself in, so getpid() must be called here and not in the parent, which
        // stays outside the limits.
        write("cgroup.procs", std::to_string(getpid()));
        std::ifstream usage(group / "memory.usage_in_bytes");
        long used = 0;
        usage >> used;
        // The limit is set relative to the measured use: 256 KiB above it counts as reached, and
        // 256 MiB above it, set below, as room to spare.
        write("memory.limit_in_bytes", std::to_string(used + (256 << 10)));
        const char* tight = Shortage();
        write("memory.limit_in_bytes", std::to_string(used + (256 << 20)));
        const char* roomy = Shortage();
        // The two findings are separate bits, so 3 means that both went wrong.
        return (tight && std::string(tight) == "out of memory" ? 0 : 1) | (roomy == nullptr ? 0 : 2);
    });
    // The group can be removed only when no process is left in it, which holds because InChild has
    // waited for the child. Its control files cannot be deleted one by one, so the folder alone is
    // removed.
    fs::remove(group, error);
    EXPECT_EQ(result, 0) << "1: the limit reached was not named; 2: room to spare was";
}

} // namespace
} // namespace tindrel
