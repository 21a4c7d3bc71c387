// What Qt's xcb platform cannot say by itself about a window.
#pragma once

#include <QMargins>

class QWidget;

namespace tindrel {

// Gives the window no taskbar button (_NET_WM_STATE_SKIP_TASKBAR). Call before the window
// is first shown: the state then travels with the window when it is mapped. Does nothing
// on other platforms.
void MarkSkipTaskbar(QWidget* window);

// The frame the window manager will put around the window (left, top, right, bottom),
// asked for before the window is first shown (_NET_REQUEST_FRAME_EXTENTS). Empty where the
// platform or the window manager cannot tell within a moment.
QMargins ExpectedFrameMargins(QWidget* window);

} // namespace tindrel
