#include "shell/qt/start_failures.h"

#include <QtGlobal>

#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <system_error>

namespace tindrel {

void Fail(const char* what)
{
    std::fprintf(stderr, "tindrel: %s\n", what);
    std::_Exit(1);
}

// What the process has run out of when something of Qt's cannot start, found by taking
// the same kind of thing for a moment: two descriptors (a pipe), and the address space of
// a thread's stack. Nothing when neither is short.
const char* Shortage()
{
    int fds[2];
    if (pipe(fds) == 0) {
        close(fds[0]);
        close(fds[1]);
    } else if (errno == EMFILE || errno == ENFILE) {
        return "too many open files";
    }
    std::size_t size = std::size_t{8} << 20;
    if (rlimit stack{}; getrlimit(RLIMIT_STACK, &stack) == 0 && stack.rlim_cur != RLIM_INFINITY)
        size = static_cast<std::size_t>(stack.rlim_cur);
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return errno == ENOMEM ? "out of memory" : nullptr;
    munmap(p, size);
    return nullptr;
}

void NoThread(int error)
{
    if (error == ENOMEM || error == EAGAIN) {
        if (const char* shortage = Shortage())
            Fail(shortage);
    }
    std::fprintf(stderr, "tindrel: cannot create a thread (%s)\n", std::strerror(error));
    std::_Exit(1);
}

// A thread of Qt's that cannot start (its D-Bus thread above all) leaves whoever waits for
// it waiting for ever, after this one warning.
void EndIfAThreadCannotStart(const QString& text)
{
    if (text.startsWith(QLatin1String("QThread::start: Thread creation error")))
        NoThread(EAGAIN);
}

namespace {

// Qt uses much of what it allocates without a check: where memory ran out, the crash that
// follows is reported as what it is. Anything else stays a crash.
void OnCrash(int)
{
    constexpr std::size_t size = std::size_t{8} << 20;
    void* p = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED && errno == ENOMEM) {
        static const char line[] = "tindrel: out of memory\n";
        [[maybe_unused]] const ssize_t written = write(STDERR_FILENO, line, sizeof line - 1);
        _exit(1);
    }
    if (p != MAP_FAILED)
        munmap(p, size);
    // The handler is gone now (SA_RESETHAND): the fault comes again and ends the program.
}

void ReportCrashesFromLackOfMemory()
{
    struct sigaction action {};
    action.sa_handler = OnCrash;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, nullptr);
    sigaction(SIGBUS, &action, nullptr);
}

QtMessageHandler qtHandler = nullptr;
std::atomic<bool> starting{true};

// Qt ends a fatal message with an abort and a core dump; the clock ends with one line.
void EndWithOneLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    EndIfAThreadCannotStart(text);
    EndIfShortWhileStarting(type);
    if (type == QtFatalMsg) {
        const char* shortage = Shortage();
        Fail(shortage != nullptr ? shortage : qPrintable(text.section(QLatin1Char('\n'), 0, 0)));
    }
    if (qtHandler != nullptr)
        qtHandler(type, context, text);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
}

// Whatever ends the program by an exception that nothing catches: memory runs out where Qt
// or the library allocates.
void Terminate()
{
    if (std::exception_ptr e = std::current_exception()) {
        try {
            std::rethrow_exception(e);
        } catch (const std::bad_alloc&) {
            Fail("out of memory");
        } catch (const std::system_error& error) {
            if (error.code() == std::errc::resource_unavailable_try_again)
                NoThread(EAGAIN);
        } catch (...) {
        }
    }
    std::abort();
}

} // namespace

void StartFinished()
{
    starting = false;
}

void EndIfShortWhileStarting(QtMsgType type)
{
    if (type == QtDebugMsg || type == QtInfoMsg || !starting)
        return;
    if (const char* shortage = Shortage())
        Fail(shortage);
}

// A start that runs short can also stall without a word: Qt 6.8's X11 platform, with an
// allocation failed deep inside it, never shows the window. Looked at once a second from a
// thread of its own, with a small stack that costs the start little address space.
void* WatchStart(void*)
{
    while (starting) {
        timespec second{1, 0};
        nanosleep(&second, nullptr);
        if (!starting)
            break;
        if (const char* shortage = Shortage())
            Fail(shortage);
    }
    return nullptr;
}

void StartWatch()
{
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{64} << 10);
    pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const int error = pthread_create(&thread, &attributes, WatchStart, nullptr);
    pthread_attr_destroy(&attributes);
    if (error != 0)
        NoThread(error);
}

void EndFailuresWithOneLine()
{
    std::set_terminate(Terminate);
    ReportCrashesFromLackOfMemory();
    qtHandler = qInstallMessageHandler(EndWithOneLine);
    StartWatch();
}

} // namespace tindrel
