/*
 * Splits a command line into a full program path and the unchanged line, then starts it through
 * CreateProcessW. StartProgram fetches the system folder and hands it to ResolveLaunch, which
 * takes it as an argument and starts nothing itself. A failed start comes back as an error code,
 * which LaunchFailureText can put into words.
 */
#include "shell/win32/launch.h"

#include "shell/win32/text.h"

#include <vector>

namespace tindrel::win32 {

namespace {

std::wstring SystemFolder()
{
    // The first call returns the size with the terminating null, the second the length without it,
    // so the resize drops the null.
    const UINT n = GetSystemDirectoryW(nullptr, 0);
    std::wstring folder(n, L'\0');
    const UINT written = GetSystemDirectoryW(folder.data(), n);
    folder.resize(written);
    return folder;
}

} // namespace

LaunchTarget ResolveLaunch(std::string_view commandLine, std::wstring_view systemFolder)
{
    const std::wstring line = Widen(commandLine);
    std::wstring program = line.substr(0, line.find(L' '));
    // With C:\Windows\System32 as the folder, "control.exe x" gives
    // C:\Windows\System32\control.exe; a program with a slash, backslash or colon keeps its own
    // path.
    if (program.find_first_of(L"\\/:") == std::wstring::npos) {
        std::wstring folder(systemFolder);
        if (!folder.empty() && folder.back() != L'\\')
            folder += L'\\';
        program = folder + program;
    }
    return {program, line};
}

DWORD StartProgram(std::string_view commandLine)
{
    const LaunchTarget target = ResolveLaunch(commandLine, SystemFolder());
    // CreateProcessW may write into the command line.
    std::vector<wchar_t> line(target.commandLine.begin(), target.commandLine.end());
    line.push_back(L'\0');

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(target.applicationPath.c_str(), line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, &startup, &process))
        return GetLastError();
    // Not waited for and not tracked.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return ERROR_SUCCESS;
}

std::wstring LaunchFailureText(std::string_view commandLine, DWORD error)
{
    return L"Cannot start \"" + Widen(commandLine) + L"\".\n\n" + SystemMessage(error);
}

} // namespace tindrel::win32
