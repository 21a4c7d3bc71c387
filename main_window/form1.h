// The main window: its stored description and the handlers of its menu.
#pragma once

#include "shell/description.h"

namespace tindrel {

inline constexpr std::string_view kDateTimeSettingsCommand = "control.exe timedate.cpl";

void SetDateTime_Click(Platform& platform);
void AlwaysOnTop_Click(Platform& platform);
void ExitButton_Click(Platform& platform);
void AboutButton_Click(Platform& platform);

const WindowDesc& Form1Description();

} // namespace tindrel
