// Whether the buses that Qt's accessibility bridge talks to answer. The bridge asks them on
// the main thread before the first window shows, and waits without end for a bus that
// accepts and never answers. So they are asked first, with a deadline, by a child process:
// one that is late can be stopped, which a thread inside libdbus cannot, and it reads its
// own copy of the environment while start-up changes the program's.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>

namespace tindrel {

struct BusAddresses {
    std::string session;        // empty: no session bus anywhere
    std::string accessibility;  // AT_SPI_BUS_ADDRESS; empty: ask the session bus for it
    // The bus named by the X root window's AT_SPI_BUS property, which the bridge connects to
    // as well once the session bus answers. Unset: the check reads it from the display
    // itself, within its deadline, since a display too may be slow.
    std::optional<std::string> rootWindow;
};

// The addresses as the bridge finds them: the accessibility bus's variable, and the session
// bus where libdbus looks for it: the variable, or else the user's bus in XDG_RUNTIME_DIR.
BusAddresses BusAddressesFromEnvironment();

class BusCheck {
public:
    // Starts asking at once. Throws std::system_error when no process can be made, or
    // no pipe.
    BusCheck(BusAddresses addresses, std::chrono::steady_clock::time_point deadline);
    // A check not waited for is stopped.
    ~BusCheck();
    BusCheck(const BusCheck&) = delete;
    BusCheck& operator=(const BusCheck&) = delete;

    // Waits until every bus the bridge would wait for has answered (or is plainly not there,
    // which the bridge finds out at once): empty; or until the deadline: the bus that keeps
    // silent, "the session bus" or "the accessibility bus". Nothing of the check runs on
    // once it returns.
    std::string SilentBus();

    const BusAddresses& addresses() const { return addresses_; }

private:
    void Stop();

    BusAddresses addresses_;
    std::chrono::steady_clock::time_point deadline_;
    pid_t child_ = -1;
    int answers_ = -1;  // what the child says, a byte a step
    std::string verdict_;
};

} // namespace tindrel
