#include "shell/qt/bus_probe.h"

#include <dbus/dbus.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace tindrel {

using Clock = std::chrono::steady_clock;

struct BusProbe::State {
    Clock::time_point deadline;
    // Read on the main thread before the probe starts: the environment is the main thread's
    // to change, and reading it beside a change can fault.
    std::string accessibilityAddress;
    std::string sessionAddress;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool silent = false;
    const char* asking = "the session bus";  // the bus waited for now

    void Asking(const char* bus)
    {
        const std::lock_guard<std::mutex> lock(mutex);
        asking = bus;
    }
};

namespace {

const char kSessionBus[] = "the session bus";
const char kAccessibilityBus[] = "the accessibility bus";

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
Reach AccessibilityBusAddress(const char* sessionAddress, BusProbe::State& state, std::string& address)
{
    const Clock::time_point deadline = state.deadline;
    Connection session;
    if (const Reach r = session.Open(sessionAddress, deadline); r != Reach::Answers)
        return r;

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

    state.Asking(kAccessibilityBus);
    Reply got;
    const Reach r = session.Call(dbus_message_new_method_call(name, "/org/a11y/bus", name, "GetAddress"),
                                 deadline, &got.m);
    const char* text = nullptr;
    if (r == Reach::Answers && got.m != nullptr &&
        dbus_message_get_args(got.m, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID))
        address = text;
    return r == Reach::Silent ? Reach::Silent : Reach::Answers;
}

// Whether a bus that the bridge would wait for keeps silent.
bool Silent(BusProbe::State& state)
{
    // The bridge takes an address from the environment in place of asking the session bus.
    std::string address = state.accessibilityAddress;
    if (address.empty()) {
        if (state.sessionAddress.empty())
            return false;
        if (AccessibilityBusAddress(state.sessionAddress.c_str(), state, address) == Reach::Silent)
            return true;
    }
    if (address.empty())
        return false;
    state.Asking(kAccessibilityBus);
    Connection accessibility;
    return accessibility.Open(address.c_str(), state.deadline) == Reach::Silent;
}

} // namespace

BusProbe::BusProbe(Clock::time_point deadline) : state_(std::make_shared<State>())
{
    state_->deadline = deadline;
    const auto variable = [](const char* name) {
        const char* value = std::getenv(name);
        return std::string(value != nullptr ? value : "");
    };
    state_->accessibilityAddress = variable("AT_SPI_BUS_ADDRESS");
    state_->sessionAddress = variable("DBUS_SESSION_BUS_ADDRESS");
    // Detached: a thread that is still waiting on a bus when the program ends holds nothing.
    std::thread([state = state_] {
        const bool silent = Silent(*state);
        const std::lock_guard<std::mutex> lock(state->mutex);
        state->silent = silent;
        state->done = true;
        state->answered.notify_all();
    }).detach();
}

BusProbe::~BusProbe() = default;

std::string BusProbe::SilentBus()
{
    std::unique_lock<std::mutex> lock(state_->mutex);
    const bool done = state_->answered.wait_until(lock, state_->deadline + std::chrono::milliseconds(50),
                                                  [this] { return state_->done; });
    return !done || state_->silent ? state_->asking : "";
}

} // namespace tindrel
