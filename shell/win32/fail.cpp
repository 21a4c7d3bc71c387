#include "shell/win32/fail.h"

#include "shell/program.h"
#include "shell/win32/text.h"

#include <string>

namespace tindrel::win32 {

void FailWithLastError(const wchar_t* operation)
{
    const DWORD error = GetLastError();
    const std::wstring text = std::wstring(operation) + L" failed.\n\n" + SystemMessage(error);
    MessageBoxW(nullptr, text.c_str(), Widen(kProgramName).c_str(), MB_OK | MB_ICONERROR | MB_TASKMODAL);
    ExitProcess(1);
}

} // namespace tindrel::win32
