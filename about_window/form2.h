// The About window: its stored description and its one handler.
#pragma once

#include "shell/description.h"

namespace tindrel {

void Command1_Click(Platform& platform);

const WindowDesc& Form2Description();

} // namespace tindrel
