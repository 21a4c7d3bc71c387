// What Qt's xcb platform cannot say or do by itself about a top-level window.
#pragma once

#include <QAbstractNativeEventFilter>
#include <QMargins>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QTimer>

#include <functional>
#include <optional>

class QString;
class QWidget;
class QWindow;

namespace tindrel {

struct X11;

// One window's state on the X server, beside Qt's: its markings, its frame, the focus handed
// to it and its on-top state. One native-event watch serves all three; everything it knows
// is kept here. A child of the window; on other platforms every call does nothing, or
// shows the window plainly.
class X11WindowState final : public QObject, public QAbstractNativeEventFilter {
public:
    explicit X11WindowState(QWidget* window);
    ~X11WindowState() override;

    // What the window is, on each new native window before it is mapped: no taskbar button
    // (_NET_WM_STATE_SKIP_TASKBAR), and no offer to minimise it where the window manager
    // would make one whatever the Motif hints say (KWin: _NET_WM_WINDOW_TYPE_UTILITY).
    void Mark(bool taskbarButton, bool minimiseButton);

    // Sets WM_ICON_NAME to `name`, so that whatever labels a minimised window by its ICCCM
    // icon name shows the title (QWidget::setWindowIconText writes only _NET_WM_ICON_NAME).
    // Does nothing before the native window exists.
    void SetIconName(const QString& name);

    // Asks the window manager for the frame it will put around the window
    // (_NET_REQUEST_FRAME_EXTENTS), as early as the window exists, so that the answer has
    // come by the time the window is shown. Once.
    void AskFrameExtents();

    // The frame (left, top, right, bottom) the window manager will put around the window,
    // asked for now unless asked before; empty where it cannot tell before the window is
    // mapped. A window manager that answers before the map, but has not yet, is waited for
    // (a busy one may take a few milliseconds), within a bound.
    QMargins KnownFrame();

    // Shows the window, not yet shown and placed with its client area centred where its
    // frame is to be, so that the window manager centres the frame there instead
    // (CenterGravity in WM_NORMAL_HINTS while it takes the window on): for a frame not known
    // before the window is mapped.
    void ShowFrameCentred();

    // A window manager may leave the window where it was put, and set a frame other than
    // `assumed` only once it has mapped it (one that knows no gravity, or whose frame
    // changes). Once the window is on the screen with such a frame and its client area still
    // where it was placed (`placed`, inside `area`), it moves once so that its frame is
    // centred.
    void RecentreWhenFrameKnown(const QMargins& assumed, const QRect& placed, const QRect& area);

    // Gives the focus to the window as the active window goes (call before hiding that one):
    // asks the window manager to activate it, and asks again if the window manager then
    // leaves no window active (xfwm4 does now and then when the window that goes had the
    // focus below one that stays on top). Qt's own activation elsewhere.
    void HandOverFocus();

    // Calls `follow` with the window's on-top state (_NET_WM_STATE_ABOVE) whenever it
    // changes, whoever changed it: the program, the window manager's own menu, another
    // program. From the event loop, as the change is heard and before what comes after it.
    void FollowOnTop(std::function<void(bool)> follow);

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override;

private:
    // The window as the server knows it; 0 before the native window exists.
    unsigned long Native() const;
    void ActiveWindowChanged();
    void StateChanged();
    void LookAtFrame();
    void CorrectFrame();
    std::optional<QMargins> NewFrame() const;
    bool StillWherePut() const;

    QWidget* window_;
    X11* x_;  // null on other platforms

    enum class FrameAsk { NotYet, NoAnswerComing, Asked };
    FrameAsk frameAsk_ = FrameAsk::NotYet;

    // The centring that waits for the frame.
    struct Recentring {
        QMargins assumed;
        QRect placed, area;
        QPoint put;  // where the client area was put, in the server's pixels
        bool waiting = false;
    };
    std::optional<Recentring> recentring_;

    // The focus handed over, watched until the window manager has chosen.
    bool focusWatched_ = false;
    QTimer focusBound_;

    std::function<void(bool)> followOnTop_;
    bool above_ = false;
};

// The client rectangle that centres `clientSize` with `frame` around it inside `area`.
QRect CentredWithFrame(const QSize& clientSize, const QMargins& frame, const QRect& area);

// Asks the window manager to put the window on top or take it off (_NET_WM_STATE_ABOVE):
// for when Qt would not ask, since it takes the state for its own flag, which it keeps
// whatever the window manager or another program did since. Does nothing on other
// platforms.
void AskOnTop(QWindow* window, bool on);

} // namespace tindrel
