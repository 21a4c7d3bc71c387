/*
 * One SetWindowPos call does the whole switch.
 */
#include "main_window/module1.h"

namespace tindrel::Module1 {

void SetAlwaysOnTop(Platform& platform, NativeHandle window, bool on)
{
    // The two flags make the four zeros ignored.
    platform.SetWindowPos(window, on ? HwndTopmost : HwndNoTopmost, 0, 0, 0, 0,
                          SwpNoMove | SwpNoSize);
}

} // namespace tindrel::Module1
