// Times a program's first window: prints "ready" once it watches the X server, then, for
// each new top-level window that comes on the screen (viewable, in its frame if it has one),
// one line "mapped <CLOCK_MONOTONIC seconds> <window id>". The caller starts the program
// after "ready" and compares the clocks.
// With --follow MS it then watches where that window is for MS milliseconds (0: until stdin
// closes), through the window manager's reparenting and moves, and prints one line each
// time that changes:
// "at <seconds> <x> <y> <width> <height> <frame x> <frame y> <frame width> <frame height>
// <viewable>": the client area's place on the root and its size, the outermost window
// holding it (its frame) and whether it is on the screen; and "extents <seconds> <left>
// <right> <top> <bottom>" each time the window manager sets _NET_FRAME_EXTENTS. It ends with
// "followed".
// Reads "pid <pid>" from stdin: a window that names its process (_NET_WM_PID) counts only
// if it is that program's.
// Usage: mapwatch [count] [--follow MS]  (exits after count windows, default 1, or when
// stdin closes)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <tuple>
#include <vector>

namespace {

// The 32-bit CARDINAL values of `atom` on `w`, at most `count`; none where the property cannot
// be read.
std::optional<std::vector<long>> Cardinals(Display* dpy, Window w, Atom atom, long count)
{
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, atom, 0, count, False, XA_CARDINAL, &type, &format, &n, &after,
                           &data) != Success || data == nullptr)
        return std::nullopt;
    std::vector<long> values;
    if (format == 32) {
        const long* v = reinterpret_cast<long*>(data);
        values.assign(v, v + n);
    }
    XFree(data);
    return values;
}

double Now()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

int IgnoreErrors(Display*, XErrorEvent*) { return 0; }  // windows may vanish at any time

struct Place {
    int x = 0, y = 0, frameX = 0, frameY = 0;
    unsigned width = 0, height = 0, frameWidth = 0, frameHeight = 0;
    bool viewable = false;
    bool operator==(const Place& o) const
    {
        return std::tie(x, y, width, height, frameX, frameY, frameWidth, frameHeight, viewable) ==
               std::tie(o.x, o.y, o.width, o.height, o.frameX, o.frameY, o.frameWidth,
                        o.frameHeight, o.viewable);
    }
};

// Follows one window: hears the structure changes of it and of every window that holds it,
// since a frame's move reaches the client only as the window manager chooses to tell it.
class Follower {
public:
    Follower(Display* dpy, Window root, Window w)
        : dpy_(dpy), root_(root), w_(w), frameExtents_(XInternAtom(dpy, "_NET_FRAME_EXTENTS", False))
    {
        Watch();
        PropertyChanged(frameExtents_);
    }

    // Re-reads the place after an event; prints it when it changed.
    void Update(bool reparented)
    {
        if (reparented)
            Watch();
        Place p;
        Window child = 0;
        if (XTranslateCoordinates(dpy_, w_, root_, 0, 0, &p.x, &p.y, &child) == 0)
            return;
        const Window top = TopLevel();
        Window r = 0;
        int fx = 0, fy = 0;
        unsigned fw = 0, fh = 0, border = 0, depth = 0;
        if (top != 0 && XGetGeometry(dpy_, top, &r, &fx, &fy, &fw, &fh, &border, &depth) != 0) {
            p.frameX = fx;
            p.frameY = fy;
            p.frameWidth = fw + 2 * border;
            p.frameHeight = fh + 2 * border;
        }
        XWindowAttributes attrs{};
        if (XGetWindowAttributes(dpy_, w_, &attrs) != 0) {
            p.width = static_cast<unsigned>(attrs.width);
            p.height = static_cast<unsigned>(attrs.height);
            p.viewable = attrs.map_state == IsViewable;
        }
        if (printed_ && p == last_)
            return;
        last_ = p;
        printed_ = true;
        std::printf("at %.6f %d %d %u %u %d %d %u %u %d\n", Now(), p.x, p.y, p.width, p.height,
                    p.frameX, p.frameY, p.frameWidth, p.frameHeight, p.viewable ? 1 : 0);
        std::fflush(stdout);
    }

    bool Concerns(Window w) const { return watched_.count(w) > 0; }

    void PropertyChanged(Atom atom)
    {
        if (atom != frameExtents_)
            return;
        const std::optional<std::vector<long>> e = Cardinals(dpy_, w_, frameExtents_, 4);
        if (e && e->size() == 4) {
            std::printf("extents %.6f %ld %ld %ld %ld\n", Now(), (*e)[0], (*e)[1], (*e)[2], (*e)[3]);
            std::fflush(stdout);
        }
    }

private:
    Window Parent(Window w) const
    {
        Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (XQueryTree(dpy_, w, &r, &parent, &children, &n) == 0)
            return 0;
        if (children != nullptr)
            XFree(children);
        return parent;
    }

    Window TopLevel() const
    {
        Window w = w_;
        for (Window p = Parent(w); p != 0 && p != root_; p = Parent(w))
            w = p;
        return w;
    }

    void Watch()
    {
        XSelectInput(dpy_, w_, StructureNotifyMask | PropertyChangeMask);
        watched_.insert(w_);
        for (Window p = Parent(w_); p != 0 && p != root_; p = Parent(p)) {
            if (watched_.insert(p).second)
                XSelectInput(dpy_, p, StructureNotifyMask);
        }
    }

    Display* dpy_;
    Window root_, w_;
    Atom frameExtents_;
    std::set<Window> watched_;
    Place last_;
    bool printed_ = false;
};

} // namespace

int main(int argc, char** argv)
{
    int wanted = 1;
    bool follow = false;
    double followFor = 0;  // seconds; 0: until stdin closes
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--follow") == 0 && i + 1 < argc) {
            follow = true;
            followFor = std::atof(argv[++i]) / 1000;
        } else
            wanted = std::atoi(argv[i]);
    }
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

    // A client creates its window as a child of the root, and so does a window manager its
    // frame, which it may map before or after the client's window. The program's window is
    // the one with a WM_CLASS, and it is on the screen once it is viewable: mapped, in a
    // mapped frame. Each new window is watched from its creation, since a client's own
    // MapNotify only reaches those who select StructureNotify on it once it has a frame.
    std::set<Window> watched;
    int seen = 0;
    Follower* follower = nullptr;
    double followUntil = 0;
    auto mapped = [&](Window w) {
        std::printf("mapped %.6f 0x%lx\n", Now(), w);
        std::fflush(stdout);
        ++seen;
        if (follow && follower == nullptr) {
            follower = new Follower(dpy, root, w);
            followUntil = Now() + followFor;
            follower->Update(false);
        }
    };
    // A client's window has a WM_CLASS, and the program's its _NET_WM_PID where it sets
    // one: frames drawn by a client of the window manager's (mutter's) are clients' windows too.
    long pid = 0;
    const Atom netWmPid = XInternAtom(dpy, "_NET_WM_PID", False);
    auto ours = [&](Window w) {
        XWindowAttributes attrs{};
        XClassHint hint{};
        if (XGetWindowAttributes(dpy, w, &attrs) == 0 || attrs.map_state != IsViewable ||
            XGetClassHint(dpy, w, &hint) == 0)
            return false;
        XFree(hint.res_name);
        XFree(hint.res_class);
        const std::optional<std::vector<long>> owners = Cardinals(dpy, w, netWmPid, 1);
        if (!owners)
            return true;
        const long owner = owners->size() == 1 ? owners->front() : 0;
        return pid != 0 && owner == pid;
    };
    auto look = [&] {
        for (auto it = watched.begin(); it != watched.end() && seen < wanted;) {
            if (ours(*it)) {
                mapped(*it);
                it = watched.erase(it);
            } else {
                ++it;
            }
        }
    };
    pollfd fds[2] = {{ConnectionNumber(dpy), POLLIN, 0}, {0, POLLIN, 0}};
    for (;;) {
        while (XPending(dpy) > 0) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify && seen < wanted && !ev.xcreatewindow.override_redirect &&
                ev.xcreatewindow.parent == root) {
                XSelectInput(dpy, ev.xcreatewindow.window, StructureNotifyMask);
                watched.insert(ev.xcreatewindow.window);
                look();  // mapped before the selection took hold
            } else if (ev.type == MapNotify && seen < wanted) {
                look();
            } else if (follower != nullptr && follower->Concerns(ev.xany.window)) {
                if (ev.type == PropertyNotify)
                    follower->PropertyChanged(ev.xproperty.atom);
                else
                    follower->Update(ev.type == ReparentNotify);
            }
        }
        const bool following = follower != nullptr && (followFor == 0 || Now() < followUntil);
        if (seen >= wanted && !following)
            break;
        const int timeout =
            following && followFor > 0 ? static_cast<int>((followUntil - Now()) * 1000) + 1 : -1;
        if (poll(fds, 2, timeout) < 0)
            break;
        if (fds[1].revents & (POLLHUP | POLLIN)) {
            char buf[64];
            const ssize_t got = read(0, buf, sizeof buf - 1);
            if (got <= 0)
                break;
            buf[got] = 0;
            if (std::sscanf(buf, "pid %ld", &pid) == 1)
                look();
        }
    }
    if (follower != nullptr) {
        std::printf("followed\n");
        std::fflush(stdout);
    }
    delete follower;
    XCloseDisplay(dpy);
    return 0;
}
