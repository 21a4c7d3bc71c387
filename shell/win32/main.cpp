// Tindrel.exe: builds the main window, shows it and runs the message loop.
#include "shell/win32/win32_platform.h"

#include <windows.h>

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    // The command line is not read: the program takes nothing from it.
    tindrel::win32::Win32Platform platform(instance);
    platform.Start();
    return platform.Run();
}
