// What Qt's xcb platform cannot say by itself about a window.
#pragma once

#include <QMargins>
#include <QRect>

#include <functional>

class QString;
class QWidget;
class QWindow;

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

// Sets WM_ICON_NAME to `name`, so that whatever labels a minimised window by its ICCCM
// icon name shows the title (QWidget::setWindowIconText writes only _NET_WM_ICON_NAME).
// Does nothing before the native window exists.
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

// Calls `then` with that frame (left, top, right, bottom), asked for now unless asked
// before, for placing the window before it is first shown: at once where it is known or
// the platform or the window manager cannot tell (an empty frame), else from the event
// loop when the window manager answers, or with an empty frame after a moment. Never
// blocks; `then` does not run if the window goes first.
void WhenFrameExpected(QWidget* window, std::function<void(const QMargins&)> then);

// Some window managers answer the request above only after the window is shown, or not at
// all and set the frame once the window is mapped (KWin). Watches for it: when the frame
// differs from `assumed`, the window, placed at `placed` (its client area) inside `area`,
// moves once so that its frame is centred, unless it has been moved since. Does nothing on
// other platforms.
void RecentreWhenFrameKnown(QWidget* window, const QMargins& assumed, const QRect& placed,
                            const QRect& area);

// The client rectangle that centres `clientSize` with `frame` around it inside `area`.
QRect CentredWithFrame(const QSize& clientSize, const QMargins& frame, const QRect& area);

// Calls `follow` with the window's on-top state (_NET_WM_STATE_ABOVE) whenever it changes,
// whoever changed it: the program, the window manager's own menu, another program. From the
// event loop, as the change is heard and before what comes after it, for as long as the
// window lives. Does nothing on other platforms.
void WatchOnTop(QWidget* window, std::function<void(bool)> follow);

// Asks the window manager to put the window on top or take it off (_NET_WM_STATE_ABOVE):
// for when Qt would not ask, since it takes the state for its own flag, which it keeps
// whatever the window manager or another program did since. Does nothing on other
// platforms.
void AskOnTop(QWindow* window, bool on);

} // namespace tindrel
