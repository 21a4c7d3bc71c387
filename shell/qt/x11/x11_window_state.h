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

// The frame (left, top, right, bottom) the window manager has said it will put around the
// window, asked for now unless asked before; empty while it has not said, where it cannot
// tell, and on other platforms. Never waits for the answer.
QMargins KnownFrame(QWidget* window);

// Shows the window, not yet shown and placed with its client area centred where its frame
// is to be, so that the window manager centres the frame there instead (CenterGravity in
// WM_NORMAL_HINTS while it takes the window on): for a frame not known before the window
// is mapped. Shows it plainly on other platforms.
void ShowFrameCentred(QWidget* window);

// A window manager may leave the window where it was put, and set a frame other than
// `assumed` only once it has mapped it (one that knows no gravity, or whose frame changes).
// Watches for it: once the window is on the screen with such a frame and its client area
// still where it was placed (`placed`, inside `area`), it moves once so that its frame is
// centred. Does nothing on other platforms.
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
