#include "shell/qt/start_up/bus_check.h"

#include <dbus/dbus.h>
#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <system_error>

namespace tindrel {

using Clock = std::chrono::steady_clock;

namespace {

// What the child says on its pipe: that it asks the accessibility bus now, then its verdict.
constexpr char kAskingAccessibility = 'a';
constexpr char kAnswered = 'A';
constexpr char kSilent = 'S';

void Say(int fd, char what)
{
    while (write(fd, &what, 1) < 0 && errno == EINTR) {
    }
}

int MillisecondsLeft(Clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 1));
}

enum class Reach { Answers, Absent, Silent };

class Connection {
public:
    ~Connection()
    {
        if (c_ != nullptr) {
            dbus_connection_close(c_);
            dbus_connection_unref(c_);
        }
    }

    // Opens the bus at `address` and says Hello, as every client does first.
    Reach Open(const char* address, Clock::time_point deadline)
    {
        DBusError error;
        dbus_error_init(&error);
        c_ = dbus_connection_open_private(address, &error);
        dbus_error_free(&error);
        if (c_ == nullptr)
            return Reach::Absent;
        dbus_connection_set_exit_on_disconnect(c_, FALSE);
        DBusMessage* reply = nullptr;
        const Reach r = Call(dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                          DBUS_INTERFACE_DBUS, "Hello"),
                             deadline, &reply);
        if (reply != nullptr)
            dbus_message_unref(reply);
        return r;
    }

    // Sends `call` and waits for its reply until the deadline. A reply that is an error
    // still counts as an answer.
    Reach Call(DBusMessage* call, Clock::time_point deadline, DBusMessage** reply)
    {
        if (call == nullptr)
            return Reach::Absent;
        DBusError error;
        dbus_error_init(&error);
        *reply = dbus_connection_send_with_reply_and_block(c_, call, MillisecondsLeft(deadline), &error);
        dbus_message_unref(call);
        Reach r = Reach::Answers;
        if (*reply == nullptr) {
            // libdbus reports a bus that went away (one that refused us, say) as no reply too,
            // so only the time tells silence apart.
            if (Clock::now() + std::chrono::milliseconds(5) >= deadline)
                r = Reach::Silent;
            else if (dbus_error_has_name(&error, DBUS_ERROR_NO_REPLY) ||
                     dbus_error_has_name(&error, DBUS_ERROR_DISCONNECTED))
                r = Reach::Absent;
        }
        dbus_error_free(&error);
        return r;
    }

private:
    DBusConnection* c_ = nullptr;
};

class Reply {
public:
    ~Reply()
    {
        if (m != nullptr)
            dbus_message_unref(m);
    }
    DBusMessage* m = nullptr;
};

// The accessibility bus's address from its launcher on the session bus: empty when there is
// no launcher (the bridge then only watches for one) or it has no address to give.
// Silent stands for a session bus or a launcher that does not answer.
Reach AccessibilityBusAddress(Connection& session, Clock::time_point deadline, int answers,
                              std::string& address)
{
    const char* name = "org.a11y.Bus";
    Reply owned;
    DBusMessage* hasOwner = dbus_message_new_method_call(DBUS_SERVICE_DBUS, DBUS_PATH_DBUS,
                                                         DBUS_INTERFACE_DBUS, "NameHasOwner");
    if (hasOwner != nullptr)
        dbus_message_append_args(hasOwner, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
    if (const Reach r = session.Call(hasOwner, deadline, &owned.m); r != Reach::Answers)
        return r;
    dbus_bool_t hasLauncher = FALSE;
    if (owned.m == nullptr ||
        !dbus_message_get_args(owned.m, nullptr, DBUS_TYPE_BOOLEAN, &hasLauncher, DBUS_TYPE_INVALID) ||
        !hasLauncher)
        return Reach::Answers;

    Say(answers, kAskingAccessibility);
    Reply got;
    const Reach r = session.Call(dbus_message_new_method_call(name, "/org/a11y/bus", name, "GetAddress"),
                                 deadline, &got.m);
    const char* text = nullptr;
    if (r == Reach::Answers && got.m != nullptr &&
        dbus_message_get_args(got.m, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        address = text;
    return r == Reach::Silent ? Reach::Silent : Reach::Answers;
}

// The AT_SPI_BUS property of the X display's root window: where the accessibility bus of a
// desktop session started as another user (root, say) is named. Empty when there is none.
std::string RootWindowBusAddress()
{
    if (std::getenv("DISPLAY") == nullptr)
        return {};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    std::string address;
    if (xcb_connection_has_error(c) == 0) {
        static const char name[] = "AT_SPI_BUS";
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
        if (atom != nullptr && atom->atom != XCB_ATOM_NONE) {
            const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
            xcb_get_property_reply_t* property = xcb_get_property_reply(
                c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_STRING, 0, 1024), nullptr);
            if (property != nullptr && property->format == 8)
                address.assign(static_cast<const char*>(xcb_get_property_value(property)),
                               static_cast<std::size_t>(xcb_get_property_value_length(property)));
            std::free(property);
        }
        std::free(atom);
    }
    xcb_disconnect(c);
    return address;
}

// Whether the accessibility bus at `address` keeps silent.
bool SilentAccessibilityBus(const std::string& address, Clock::time_point deadline, int answers)
{
    if (address.empty())
        return false;
    Say(answers, kAskingAccessibility);
    Connection accessibility;
    return accessibility.Open(address.c_str(), deadline) == Reach::Silent;
}

// Whether a bus that Qt would wait for keeps silent.
bool KeepsSilent(const BusAddresses& buses, Clock::time_point deadline, int answers)
{
    // The session bus first: Qt's desktop themes connect to it whatever the bridge does.
    Connection session;
    const Reach reach = buses.session.empty() ? Reach::Absent : session.Open(buses.session.c_str(), deadline);
    if (reach == Reach::Silent)
        return true;
    // The bridge takes an address from the environment in place of anything else.
    if (!buses.accessibility.empty())
        return SilentAccessibilityBus(buses.accessibility, deadline, answers);
    // Without a session bus it looks no further.
    if (reach == Reach::Absent)
        return false;
    std::string launched;
    const Reach launcher = AccessibilityBusAddress(session, deadline, answers, launched);
    if (launcher == Reach::Silent)
        return true;
    if (launcher == Reach::Absent)
        return false;
    if (SilentAccessibilityBus(launched, deadline, answers))
        return true;
    // A display that keeps silent here is taken for the accessibility bus it was asked about.
    Say(answers, kAskingAccessibility);
    const std::string named = buses.rootWindow ? *buses.rootWindow : RootWindowBusAddress();
    return named != launched && SilentAccessibilityBus(named, deadline, answers);
}

std::string Variable(const char* name)
{
    const char* value = std::getenv(name);
    return std::string(value != nullptr ? value : "");
}

// Where libdbus looks for the session bus when the variable is unset: the per-user bus of
// systemd and of Debian's dbus-user-session, a socket of this user's in XDG_RUNTIME_DIR.
std::string UserBusAddress()
{
    const std::string runtime = Variable("XDG_RUNTIME_DIR");
    if (runtime.empty())
        return {};
    const std::string path = runtime + "/bus";
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || st.st_uid != getuid() || !S_ISSOCK(st.st_mode))
        return {};
    char* escaped = dbus_address_escape_value(path.c_str());
    if (escaped == nullptr)
        return {};
    std::string address = std::string("unix:path=") + escaped;
    dbus_free(escaped);
    return address;
}

} // namespace

const char* BusName(SilentBus bus)
{
    switch (bus) {
    case SilentBus::Session:
        return "the session bus";
    case SilentBus::Accessibility:
        return "the accessibility bus";
    case SilentBus::None:
        break;
    }
    return "";
}

BusAddresses BusAddressesFromEnvironment()
{
    BusAddresses buses{Variable("DBUS_SESSION_BUS_ADDRESS"), Variable("AT_SPI_BUS_ADDRESS"), std::nullopt};
    if (buses.session.empty())
        buses.session = UserBusAddress();
    return buses;
}

BusCheck::BusCheck(BusAddresses addresses, Clock::time_point deadline)
    : addresses_(std::move(addresses)), deadline_(deadline)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        throw std::system_error(errno, std::generic_category(), "pipe");
    const pid_t parent = getpid();
    child_ = fork();
    if (child_ < 0) {
        const int error = errno;
        close(fds[0]);
        close(fds[1]);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (child_ == 0) {
        // Goes with the program, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (getppid() != parent)
            _exit(0);
        close(fds[0]);
        Say(fds[1], KeepsSilent(addresses_, deadline_, fds[1]) ? kSilent : kAnswered);
        _exit(0);
    }
    close(fds[1]);
    answers_ = fds[0];
}

BusCheck::~BusCheck() { Stop(); }

SilentBus BusCheck::Silent()
{
    if (answers_ < 0)
        return verdict_;
    SilentBus asking = SilentBus::Session;
    bool silent = true;  // a child that ends without a word is taken for one stuck
    for (bool over = false; !over;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        pollfd p{answers_, POLLIN, 0};
        const int ready = poll(&p, 1, static_cast<int>(std::max<std::chrono::milliseconds::rep>(left.count(), 0)));
        if (ready < 0 && errno == EINTR)
            continue;
        char said = 0;
        if (ready <= 0 || read(answers_, &said, 1) != 1)
            break;
        switch (said) {
        case kAskingAccessibility:
            asking = SilentBus::Accessibility;
            break;
        case kAnswered:
            silent = false;
            over = true;
            break;
        case kSilent:
        default:
            over = true;
            break;
        }
    }
    Stop();
    verdict_ = silent ? asking : SilentBus::None;
    return verdict_;
}

void BusCheck::Stop()
{
    if (answers_ >= 0) {
        close(answers_);
        answers_ = -1;
    }
    if (child_ > 0) {
        kill(child_, SIGKILL);
        while (waitpid(child_, nullptr, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }
}

} // namespace tindrel
