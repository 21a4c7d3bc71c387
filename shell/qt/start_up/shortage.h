// What the process has run out of, for the one line that a start which cannot go on ends
// with.
#pragma once

#include <cstdint>

namespace tindrel {

// "too many open files", "out of memory", or nullptr when neither is short. It takes nothing
// that may be short (a descriptor only once one is known to be free, and no memory), and it
// may be called from a signal handler.
const char* Shortage();

// Whether memory is too short for the next thread's stack, by any limit below.
bool MemoryShort();

// The room each limit on memory leaves, in bytes; a limit that is not set leaves room
// without end (UINT64_MAX).
struct MemoryRoom {
    std::uint64_t addressSpace;  // RLIMIT_AS less the address space in use
    std::uint64_t cgroup;        // the tightest memory cgroup limit on the way up, less its use
    std::uint64_t commit;        // under strict overcommit: CommitLimit less Committed_AS
};

// Reads the room left now. `root` is where /proc and /sys are found ("" on a running system).
MemoryRoom MeasureMemoryRoom(const char* root = "");

} // namespace tindrel
