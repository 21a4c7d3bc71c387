#include "shell/qt/x11/x11_window_state.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QStyle>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>
#include <xcb/xcb_icccm.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tindrel {

// The EWMH atoms of Qt's connection, interned once in one batch.
struct X11 {
    explicit X11(xcb_connection_t* c) : connection(c)
    {
        xcb_intern_atom_cookie_t* cookies = xcb_ewmh_init_atoms(c, &ewmh);
        const xcb_intern_atom_cookie_t wmStateCookie = xcb_intern_atom(c, 0, 8, "WM_STATE");
        ready = xcb_ewmh_init_atoms_replies(&ewmh, cookies, nullptr) != 0;
        if (xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, wmStateCookie, nullptr)) {
            wmState = reply->atom;
            std::free(reply);
        }
    }
    ~X11()
    {
        if (ready)
            xcb_ewmh_connection_wipe(&ewmh);
    }
    X11(const X11&) = delete;
    X11& operator=(const X11&) = delete;

    xcb_window_t root() const { return ewmh.screens[0]->root; }

    xcb_connection_t* connection;
    xcb_ewmh_connection_t ewmh{};
    xcb_atom_t wmState = XCB_ATOM_NONE;
    bool ready = false;
};

namespace {

// Qt's xcb platform with its atoms, or nullptr on any other platform. (The offscreen
// platform answers to the X11 interface too, without a connection.)
X11* Xcb()
{
    static std::unique_ptr<X11> x11;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || native == nullptr ||
        native->connection() == nullptr)
        return nullptr;
    if (x11 == nullptr || x11->connection != native->connection())
        x11 = std::make_unique<X11>(native->connection());
    return x11->ready ? x11.get() : nullptr;
}

bool Contains(const xcb_ewmh_get_atoms_reply_t& atoms, xcb_atom_t atom)
{
    return std::find(atoms.atoms, atoms.atoms + atoms.atoms_len, atom) != atoms.atoms + atoms.atoms_len;
}

// _NET_FRAME_EXTENTS as margins; empty while the window manager has set none.
QMargins FrameExtents(X11& x, xcb_window_t w)
{
    xcb_ewmh_get_extents_reply_t e{};
    if (xcb_ewmh_get_frame_extents_reply(&x.ewmh, xcb_ewmh_get_frame_extents(&x.ewmh, w), &e, nullptr) == 0)
        return {};
    return QMargins(static_cast<int>(e.left), static_cast<int>(e.top), static_cast<int>(e.right),
                    static_cast<int>(e.bottom));
}

// The name the running window manager gives itself (_NET_SUPPORTING_WM_CHECK).
QByteArray WindowManagerName(X11& x)
{
    xcb_window_t check = XCB_WINDOW_NONE;
    if (xcb_ewmh_get_supporting_wm_check_reply(
            &x.ewmh, xcb_ewmh_get_supporting_wm_check(&x.ewmh, x.root()), &check, nullptr) == 0)
        return {};
    xcb_ewmh_get_utf8_strings_reply_t name{};
    if (xcb_ewmh_get_wm_name_reply(&x.ewmh, xcb_ewmh_get_wm_name(&x.ewmh, check), &name, nullptr) == 0)
        return {};
    QByteArray text(name.strings, static_cast<qsizetype>(name.strings_len));
    xcb_ewmh_get_utf8_strings_reply_wipe(&name);
    return text;
}

// Whether the window is on the screen: mapped, and its frame too.
bool Viewable(X11& x, xcb_window_t w)
{
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(x.connection, xcb_get_window_attributes(x.connection, w), nullptr);
    const bool viewable = attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(attributes);
    return viewable;
}

// Where the window's client area is on the root window, as the server has it now.
std::optional<QPoint> ClientPosition(X11& x, xcb_window_t w)
{
    xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
        x.connection, xcb_translate_coordinates(x.connection, w, x.root(), 0, 0), nullptr);
    if (reply == nullptr)
        return std::nullopt;
    const QPoint at(reply->dst_x, reply->dst_y);
    std::free(reply);
    return at;
}

// Whether the window's _NET_WM_STATE holds `state`; false where it has none (withdrawn).
bool HasState(X11& x, xcb_window_t w, xcb_atom_t state)
{
    xcb_ewmh_get_atoms_reply_t states{};
    if (xcb_ewmh_get_wm_state_reply(&x.ewmh, xcb_ewmh_get_wm_state(&x.ewmh, w), &states, nullptr) == 0)
        return false;
    const bool has = Contains(states, state);
    xcb_ewmh_get_atoms_reply_wipe(&states);
    return has;
}

// Whether the window is iconic by the window manager's own property, WM_STATE, which the
// ICCCM library has no reader for.
bool Iconic(X11& x, xcb_window_t w)
{
    bool iconic = false;
    xcb_connection_t* c = x.connection;
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, w, x.wmState, x.wmState, 0, 1);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        constexpr uint32_t IconicState = 3;
        if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
            iconic = *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == IconicState;
        std::free(reply);
    }
    return iconic;
}

// Adds property changes of the root window to what this connection hears from it.
void HearRootProperties(X11& x)
{
    xcb_connection_t* c = x.connection;
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, x.root()), nullptr);
    if (attributes == nullptr)
        return;
    const uint32_t mask = attributes->your_event_mask;
    std::free(attributes);
    if ((mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
        const uint32_t wanted = mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, x.root(), XCB_CW_EVENT_MASK, &wanted);
    }
}

// Long enough for a window manager to have chosen the active window; it only bounds the
// watch of a focus handed over.
constexpr std::chrono::seconds kFocusTime{1};

// How long a window manager that answers the frame request before the map may take to.
constexpr std::chrono::milliseconds kFrameTime{200};

// How long a window manager that centres the frame by the window's gravity may still take
// after it has set the frame, in the same burst of events. One that has not moved the window
// by then does not (KWin under Wayland, most starts): a later move would be seen, within one
// frame of the screen's it is not.
constexpr std::chrono::milliseconds kGravityTime{5};

} // namespace

X11WindowState::X11WindowState(QWidget* window) : QObject(window), window_(window), x_(Xcb())
{
    focusBound_.setSingleShot(true);
    focusBound_.setInterval(kFocusTime);
    connect(&focusBound_, &QTimer::timeout, this, [this] { focusWatched_ = false; });
    if (x_ != nullptr)
        qApp->installNativeEventFilter(this);
}

X11WindowState::~X11WindowState()
{
    if (x_ != nullptr)
        qApp->removeNativeEventFilter(this);
}

unsigned long X11WindowState::Native() const { return static_cast<unsigned long>(window_->internalWinId()); }

bool X11WindowState::nativeEventFilter(const QByteArray& type, void* message, qintptr*)
{
    const auto w = static_cast<xcb_window_t>(Native());
    if (type != "xcb_generic_event_t" || w == XCB_WINDOW_NONE)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    bool frameNews = false;
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS:
    case XCB_BUTTON_PRESS:
        // The user acts on a window of ours: the focus has found its place.
        focusWatched_ = false;
        break;
    case XCB_PROPERTY_NOTIFY: {
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->window == x_->root() && notify->atom == x_->ewmh._NET_ACTIVE_WINDOW)
            ActiveWindowChanged();
        else if (notify->window == w && notify->atom == x_->ewmh._NET_WM_STATE)
            StateChanged();
        else
            frameNews = notify->window == w && notify->atom == x_->ewmh._NET_FRAME_EXTENTS;
        break;
    }
    case XCB_MAP_NOTIFY:
        frameNews = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == w;
        break;
    case XCB_CONFIGURE_NOTIFY:
        frameNews = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == w;
        break;
    default:
        break;
    }
    // Outside the filter, which must not wait on the server.
    if (frameNews && recentring_)
        QMetaObject::invokeMethod(this, &X11WindowState::LookAtFrame, Qt::QueuedConnection);
    return false;
}

void X11WindowState::Mark(bool taskbarButton, bool minimiseButton)
{
    const auto w = static_cast<xcb_window_t>(Native());
    if (x_ == nullptr || w == XCB_WINDOW_NONE)
        return;
    if (!taskbarButton) {
        // Qt merges its own states into what the unmapped window already carries when it
        // maps it, so the state set here survives the mapping.
        std::vector<xcb_atom_t> atoms;
        xcb_ewmh_get_atoms_reply_t state{};
        if (xcb_ewmh_get_wm_state_reply(&x_->ewmh, xcb_ewmh_get_wm_state(&x_->ewmh, w), &state, nullptr) != 0) {
            atoms.assign(state.atoms, state.atoms + state.atoms_len);
            xcb_ewmh_get_atoms_reply_wipe(&state);
        }
        const xcb_atom_t skipTaskbar = x_->ewmh._NET_WM_STATE_SKIP_TASKBAR;
        if (std::find(atoms.begin(), atoms.end(), skipTaskbar) == atoms.end()) {
            atoms.push_back(skipTaskbar);
            xcb_ewmh_set_wm_state(&x_->ewmh, w, static_cast<uint32_t>(atoms.size()), atoms.data());
        }
    }
    // Only KWin needs it. Others honour the Motif hints, and openbox keeps a utility window
    // above the other windows of its program, even above one that is to stay on top. Qt
    // writes the type when it creates the window and when its flags change, not when it
    // maps it.
    if (!minimiseButton && WindowManagerName(*x_) == "KWin")
        xcb_ewmh_set_wm_window_type(&x_->ewmh, w, 1, &x_->ewmh._NET_WM_WINDOW_TYPE_UTILITY);
    xcb_flush(x_->connection);
}

void X11WindowState::SetIconName(const QString& name)
{
    const auto w = static_cast<xcb_window_t>(Native());
    if (x_ == nullptr || w == XCB_WINDOW_NONE)
        return;
    // The ICCCM property is Latin-1 text where the name allows it, as its readers expect.
    const bool latin1 = std::all_of(name.begin(), name.end(), [](QChar ch) { return ch.unicode() < 0x100; });
    const QByteArray text = latin1 ? name.toLatin1() : name.toUtf8();
    xcb_icccm_set_wm_icon_name(x_->connection, w, latin1 ? xcb_atom_t{XCB_ATOM_STRING} : x_->ewmh.UTF8_STRING,
                               8, static_cast<uint32_t>(text.size()), text.constData());
    xcb_flush(x_->connection);
}

// The frame.

void X11WindowState::AskFrameExtents()
{
    if (x_ == nullptr || frameAsk_ != FrameAsk::NotYet)
        return;
    frameAsk_ = FrameAsk::NoAnswerComing;
    const auto w = static_cast<xcb_window_t>(window_->winId());
    // A window manager that does not list the request would never answer it.
    xcb_ewmh_get_atoms_reply_t supported{};
    if (xcb_ewmh_get_supported_reply(&x_->ewmh, xcb_ewmh_get_supported(&x_->ewmh, 0), &supported, nullptr) == 0)
        return;
    const bool listed = Contains(supported, x_->ewmh._NET_REQUEST_FRAME_EXTENTS);
    xcb_ewmh_get_atoms_reply_wipe(&supported);
    if (!listed)
        return;
    xcb_ewmh_request_frame_extents(&x_->ewmh, 0, w);
    xcb_flush(x_->connection);
    frameAsk_ = FrameAsk::Asked;
}

QMargins X11WindowState::KnownFrame()
{
    AskFrameExtents();
    if (frameAsk_ != FrameAsk::Asked)
        return {};
    const auto w = static_cast<xcb_window_t>(window_->winId());
    QMargins frame = FrameExtents(*x_, w);
    if (!frame.isNull())
        return frame;
    // Mutter and KWin set the frame only as they map the window, and centre it by its
    // gravity: waiting would only delay the window.
    const QByteArray manager = WindowManagerName(*x_);
    if (manager == "Mutter" || manager == "GNOME Shell" || manager == "KWin")
        return {};
    // Each look is a round trip, which also gives the window manager its turn.
    const auto bound = std::chrono::steady_clock::now() + kFrameTime;
    while (frame.isNull() && std::chrono::steady_clock::now() < bound) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        frame = FrameExtents(*x_, w);
    }
    return frame;
}

void X11WindowState::ShowFrameCentred()
{
    if (x_ == nullptr) {
        window_->show();
        return;
    }
    xcb_connection_t* c = x_->connection;
    const auto w = static_cast<xcb_window_t>(window_->winId());
    // Qt writes WM_NORMAL_HINTS as it maps the window, with a gravity of its own (and the
    // position marked as given, since the window was placed). The server is held from before
    // that until ours have replaced them, so that the window manager reads ours when it takes
    // the window on. They stay until Qt writes them again, as it does before each move it
    // asks for: KWin under Wayland applies the gravity only once it has mapped the window.
    xcb_grab_server(c);
    window_->show();
    xcb_size_hints_t hints{};
    if (xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints_unchecked(c, w), &hints,
                                            nullptr) != 0) {
        xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_CENTER);
        xcb_icccm_set_wm_normal_hints(c, w, &hints);
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
}

void X11WindowState::RecentreWhenFrameKnown(const QMargins& assumed, const QRect& placed, const QRect& area)
{
    if (x_ == nullptr)
        return;
    // The server counts in device pixels, Qt's geometry in its own scaled ones.
    const qreal scale = window_->devicePixelRatioF();
    recentring_ = Recentring{.assumed = assumed, .placed = placed, .area = area,
                             .put = QPoint(qRound(placed.x() * scale), qRound(placed.y() * scale))};
}

// The frame, where the window is on the screen with a frame other than the one assumed.
std::optional<QMargins> X11WindowState::NewFrame() const
{
    const auto w = static_cast<xcb_window_t>(Native());
    const QMargins frame = FrameExtents(*x_, w);
    if (frame.isNull() || frame == recentring_->assumed || !Viewable(*x_, w))
        return std::nullopt;
    return frame;
}

bool X11WindowState::StillWherePut() const
{
    const std::optional<QPoint> at = ClientPosition(*x_, static_cast<xcb_window_t>(Native()));
    return at && (*at - recentring_->put).manhattanLength() <= 1;
}

// Ends the centring when the window manager has placed the window elsewhere, or the user
// has; else, once the frame is new, corrects it a moment later.
void X11WindowState::LookAtFrame()
{
    if (!recentring_ || !NewFrame())
        return;
    if (!StillWherePut())
        recentring_.reset();
    else if (!recentring_->waiting) {
        recentring_->waiting = true;
        QTimer::singleShot(kGravityTime, this, &X11WindowState::CorrectFrame);
    }
}

void X11WindowState::CorrectFrame()
{
    if (!recentring_)
        return;
    if (const std::optional<QMargins> frame = NewFrame(); frame && StillWherePut())
        window_->setGeometry(CentredWithFrame(recentring_->placed.size(), *frame, recentring_->area));
    recentring_.reset();
}

// The focus.

void X11WindowState::HandOverFocus()
{
    window_->activateWindow();
    if (x_ == nullptr)
        return;
    HearRootProperties(*x_);
    focusWatched_ = true;
    focusBound_.start();
}

void X11WindowState::ActiveWindowChanged()
{
    if (!focusWatched_)
        return;
    // The window may be made active first and lose it again when the other one goes;
    // no window active because it is being minimised is another matter.
    xcb_window_t active = XCB_WINDOW_NONE;
    xcb_ewmh_get_active_window_reply(&x_->ewmh, xcb_ewmh_get_active_window(&x_->ewmh, 0), &active, nullptr);
    if (active != XCB_WINDOW_NONE)
        return;
    focusWatched_ = false;
    focusBound_.stop();
    const auto w = static_cast<xcb_window_t>(Native());
    if (!HasState(*x_, w, x_->ewmh._NET_WM_STATE_HIDDEN) && !Iconic(*x_, w))
        window_->activateWindow();
}

// The on-top state. Only a change counts: the window manager rewrites the state for other
// reasons too (focus, minimising), also between the program's request and its answer, when
// the old state is still there.

void X11WindowState::FollowOnTop(std::function<void(bool)> follow)
{
    if (x_ == nullptr)
        return;
    followOnTop_ = std::move(follow);
    if (const auto w = static_cast<xcb_window_t>(Native()))
        above_ = HasState(*x_, w, x_->ewmh._NET_WM_STATE_ABOVE);
}

void X11WindowState::StateChanged()
{
    if (!followOnTop_)
        return;
    const bool above = HasState(*x_, static_cast<xcb_window_t>(Native()), x_->ewmh._NET_WM_STATE_ABOVE);
    if (above == above_)
        return;
    above_ = above;
    // At once, not queued: a key typed just after the change must find it.
    followOnTop_(above);
}

QRect CentredWithFrame(const QSize& clientSize, const QMargins& frame, const QRect& area)
{
    const QSize outer = clientSize.grownBy(frame);
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, outer, area).marginsRemoved(frame);
}

void AskOnTop(QWindow* window, bool on)
{
    X11* x = Xcb();
    if (x == nullptr || window->handle() == nullptr)
        return;
    xcb_ewmh_request_change_wm_state(&x->ewmh, 0, static_cast<xcb_window_t>(window->winId()),
                                     on ? XCB_EWMH_WM_STATE_ADD : XCB_EWMH_WM_STATE_REMOVE,
                                     x->ewmh._NET_WM_STATE_ABOVE, XCB_ATOM_NONE,
                                     XCB_EWMH_CLIENT_SOURCE_TYPE_NORMAL);
    xcb_flush(x->connection);
}

} // namespace tindrel
