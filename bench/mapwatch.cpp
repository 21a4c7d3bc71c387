// Times a program's first window: prints "ready" once it watches the X server, then, for
// each new top-level window that gets mapped, one line "mapped <CLOCK_MONOTONIC seconds>
// <window id>". The caller starts the program after "ready" and compares the clocks.
// Usage: mapwatch [count]  (exits after count windows, default 1, or when stdin closes)
#include <X11/Xlib.h>

#include <poll.h>
#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <set>

namespace {

double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may vanish at any time

} // namespace

int main(int argc, char** argv)
{
    const int wanted = argc > 1 ? std::atoi(argv[1]) : 1;
    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "mapwatch: cannot open display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreErrors);
    const Window root = DefaultRootWindow(dpy);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);
    std::printf("ready\n");
    std::fflush(stdout);

    // A client creates its window as a child of the root; once the window manager
    // reparents it into a frame, its own MapNotify only reaches those who select
    // StructureNotify on it, so each new window is watched from its creation.
    std::set<Window> watched;
    int seen = 0;
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {0, POLLIN, 0}};
    while (seen < wanted) {
        while (XPending(dpy) > 0 && seen < wanted) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && !ev.xcreatewindow.override_redirect &&
                ev.xcreatewindow.parent == root) {
                const Window w = ev.xcreatewindow.window;
                XSelectInput(dpy, w, StructureNotifyMask);
                XWindowAttributes attrs{};
                // Mapped before the selection took hold: count it now.
                if (XGetWindowAttributes(dpy, w, &attrs) != 0 && attrs.map_state != IsUnmapped) {
                    std::printf("mapped %.6f 0x%lx\n", Now(), w);
                    ++seen;
                } else {
                    watched.insert(w);
                }
            } else if (ev.type == MapNotify && watched.erase(ev.xmap.window) > 0) {
                std::printf("mapped %.6f 0x%lx\n", Now(), ev.xmap.window);
                ++seen;
            }
            std::fflush(stdout);
        }
        if (seen >= wanted)
            break;
        if (poll(fds, 2, -1) < 0)
            break;
        if (fds[1].revents & (POLLHUP | POLLIN)) {
            char buf[64];
            if (!std::fgets(buf, sizeof buf, stdin))
                break;
        }
    }
    XCloseDisplay(dpy);
    return 0;
}
