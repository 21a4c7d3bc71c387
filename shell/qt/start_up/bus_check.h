// Whether the buses that Qt talks to on the main thread answer: the session bus (its desktop
// themes and its accessibility bridge) and the accessibility bus (the bridge). Qt waits
// without end for a bus that accepts and never answers, before the first window shows. So
// they are asked first, with a deadline, by a child process: one that is late can be
// stopped, which a thread inside libdbus cannot, and it reads its own copy of the
// environment while start-up changes the program's.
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

enum class SilentBus { None, Session, Accessibility };

// "the session bus", "the accessibility bus"; empty for None.
const char* BusName(SilentBus bus);

class BusCheck {
public:
    // Starts asking at once. Throws std::system_error when no process can be made, or
    // no pipe.
    BusCheck(BusAddresses addresses, std::chrono::steady_clock::time_point deadline);
    // A check not waited for is stopped.
    ~BusCheck();
    BusCheck(const BusCheck&) = delete;
    BusCheck& operator=(const BusCheck&) = delete;

    // Waits until every bus Qt would wait for has answered (or is plainly not there, which
    // Qt finds out at once): None; or until the deadline: the bus that keeps silent. The
    // session bus is asked first, so a silent one leaves the accessibility bus unasked.
    // Nothing of the check runs on once it returns.
    SilentBus Silent();

    const BusAddresses& addresses() const { return addresses_; }

private:
    void Stop();

    BusAddresses addresses_;
    std::chrono::steady_clock::time_point deadline_;
    pid_t child_ = -1;
    int answers_ = -1;  // what the child says, a byte a step
    SilentBus verdict_ = SilentBus::None;
};

} // namespace tindrel
