// What Qt's xcb platform cannot say by itself about a window.
#pragma once

#include <QMargins>
#include <QRect>

class QString;
class QWidget;

namespace tindrel {

// Gives the window no taskbar button (_NET_WM_STATE_SKIP_TASKBAR). Call before the window
// is first shown: the state then travels with the window when it is mapped. Does nothing
// on other platforms.
void MarkSkipTaskbar(QWidget* window);

// Keeps the window manager from offering to minimise the window where it would whatever
// the Motif hints say (KWin, for every normal window): there the window becomes a utility
// window (_NET_WM_WINDOW_TYPE_UTILITY). Call before the window is first shown; does nothing
// on other platforms.
void MarkNotMinimisable(QWidget* window);

// Sets WM_ICON_NAME and _NET_WM_ICON_NAME to `name`, so that whatever labels a minimised
// window by its icon name shows the title. Does nothing before the native window exists.
void SetIconName(QWidget* window, const QString& name);

// Gives the focus to `to` as the active window `from` goes (call before hiding `from`):
// asks the window manager to activate `to`, and asks again if the window manager then
// leaves no window active (xfwm4 does now and then when the window that goes had the focus
// below one that stays on top). Qt's own activation elsewhere.
void HandOverFocus(QWidget* to);

// Asks the window manager for the frame it will put around the window
// (_NET_REQUEST_FRAME_EXTENTS), as early as the window exists, so that the answer has come
// by the time the window is shown. Once per window.
void AskFrameExtents(QWidget* window);

// That frame (left, top, right, bottom), asked for now unless asked before, for placing
// the window before it is first shown. Empty where the platform or the window manager
// cannot tell within a moment.
QMargins ExpectedFrameMargins(QWidget* window);

// Window managers that do not answer the request above (KWin) set the frame only once the
// window is mapped. Watches for it: when the frame differs from `assumed`, the window,
// placed at `placed` (its client area) inside `area`, moves once so that its frame is
// centred, unless it has been moved since. Does nothing on other platforms.
void RecentreWhenFrameKnown(QWidget* window, const QMargins& assumed, const QRect& placed,
                            const QRect& area);

// The client rectangle that centres `clientSize` with `frame` around it inside `area`.
QRect CentredWithFrame(const QSize& clientSize, const QMargins& frame, const QRect& area);

} // namespace tindrel
