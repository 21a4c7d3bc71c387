#pragma once

#include <chrono>
#include <memory>
#include <string>

namespace tindrel {

// Whether the buses that Qt's accessibility bridge talks to answer, asked on a thread of
// its own with a deadline. The bridge asks them on the main thread before the first
// window shows and waits without end for a bus that accepts and never answers.
class BusProbe {
public:
    // Starts asking at once. Throws std::system_error when no thread can be made.
    explicit BusProbe(std::chrono::steady_clock::time_point deadline);
    ~BusProbe();
    BusProbe(const BusProbe&) = delete;
    BusProbe& operator=(const BusProbe&) = delete;

    // Empty when every bus the bridge would wait for answered (or is plainly not there, which
    // the bridge finds out at once); else the bus that kept silent until the deadline:
    // "the session bus" or "the accessibility bus".
    std::string SilentBus();

    struct State;

private:
    std::shared_ptr<State> state_;
};

} // namespace tindrel
