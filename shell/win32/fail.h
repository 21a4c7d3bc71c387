// The platform's own standard message for a failure it cannot go on from.
#pragma once

namespace tindrel::win32 {

// Shows the system's text for the last error, naming the operation, and ends the
// process with exit code 1.
[[noreturn]] void FailWithLastError(const wchar_t* operation);

} // namespace tindrel::win32
