// Starting another program, never found through the current folder.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace tindrel::win32 {

struct LaunchTarget {
    std::wstring applicationPath;  // full path handed to CreateProcessW
    std::wstring commandLine;      // the command line as given
};

// A program named without a folder ("control.exe ...") is taken from the system folder.
LaunchTarget ResolveLaunch(std::string_view commandLine, std::wstring_view systemFolder);

// Starts the program in a normal window and returns at once, without waiting. Returns 0,
// or the system's error code when it could not be started.
DWORD StartProgram(std::string_view commandLine);

// The text shown when a start fails: what could not be started, and why.
std::wstring LaunchFailureText(std::string_view commandLine, DWORD error);

} // namespace tindrel::win32
