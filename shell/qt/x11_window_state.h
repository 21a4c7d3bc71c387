// What Qt's xcb platform cannot say by itself about a window.
#pragma once

class QWidget;

namespace tindrel {

// Gives the window no taskbar button (_NET_WM_STATE_SKIP_TASKBAR). Call before the window
// is first shown: the state then travels with the window when it is mapped. Does nothing
// on other platforms.
void MarkSkipTaskbar(QWidget* window);

} // namespace tindrel
