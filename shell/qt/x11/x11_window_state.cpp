#include "shell/qt/x11/x11_window_state.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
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
#include <utility>
#include <vector>

namespace tindrel {

namespace {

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

// Watches the root's _NET_ACTIVE_WINDOW for a short while: if the window manager leaves no
// window active, the window asks once more.
class FocusWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    FocusWatch(QWidget* window, X11& x) : QObject(window), window_(window), x_(x)
    {
        qApp->installNativeEventFilter(this);
        // Long enough for a window manager to have chosen; it only bounds the watch.
        QTimer::singleShot(std::chrono::seconds(1), this, &QObject::deleteLater);
    }
    ~FocusWatch() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || window_ == nullptr || done_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t kind = event->response_type & 0x7f;
        if (kind == XCB_KEY_PRESS || kind == XCB_BUTTON_PRESS) {
            // The user acts on a window of ours: the focus has found its place.
            done_ = true;
            deleteLater();
            return false;
        }
        if (kind != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom != x_.ewmh._NET_ACTIVE_WINDOW || notify->window != x_.root())
            return false;
        // The window may be made active first and lose it again when the other one goes;
        // no window active because it is being minimised is another matter.
        xcb_window_t active = XCB_WINDOW_NONE;
        xcb_ewmh_get_active_window_reply(&x_.ewmh, xcb_ewmh_get_active_window(&x_.ewmh, 0), &active, nullptr);
        if (active == XCB_WINDOW_NONE) {
            done_ = true;
            if (!BeingMinimised(static_cast<xcb_window_t>(window_->winId())))
                window_->activateWindow();
            deleteLater();
        }
        return false;
    }

private:
    bool BeingMinimised(xcb_window_t w) const
    {
        xcb_ewmh_get_atoms_reply_t state{};
        if (xcb_ewmh_get_wm_state_reply(&x_.ewmh, xcb_ewmh_get_wm_state(&x_.ewmh, w), &state, nullptr) != 0) {
            const bool hidden = Contains(state, x_.ewmh._NET_WM_STATE_HIDDEN);
            xcb_ewmh_get_atoms_reply_wipe(&state);
            if (hidden)
                return true;
        }
        // WM_STATE is the window manager's own property; the ICCCM library has no reader.
        bool iconic = false;
        xcb_connection_t* c = x_.connection;
        const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, w, x_.wmState, x_.wmState, 0, 1);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
            constexpr uint32_t IconicState = 3;
            if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
                iconic = *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == IconicState;
            std::free(reply);
        }
        return iconic;
    }

    QPointer<QWidget> window_;
    X11& x_;
    bool done_ = false;
};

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

// How long a window manager that centres the frame by the window's gravity may still take
// after it has set the frame, in the same burst of events. One that has not moved the window
// by then does not (KWin under Wayland, most starts): a later move would be seen, within one
// frame of the screen's it is not.
constexpr std::chrono::milliseconds kGravityTime{5};

// Moves the window once so that its frame is centred in `area`, where the window manager,
// once it has mapped the window and set a frame other than `assumed`, leaves the client area
// where it was placed. Ends when the window manager has placed it elsewhere, or the user has.
class Recentring final : public QObject, public QAbstractNativeEventFilter {
public:
    Recentring(QWidget* window, X11& x, const QMargins& assumed, const QRect& placed, const QRect& area)
        : QObject(window), window_(window), x_(x), assumed_(assumed), placed_(placed), area_(area)
    {
        // The server counts in device pixels, Qt's geometry in its own scaled ones.
        const qreal scale = window->devicePixelRatioF();
        put_ = QPoint(qRound(placed.x() * scale), qRound(placed.y() * scale));
        qApp->installNativeEventFilter(this);
    }
    ~Recentring() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || window_ == nullptr || done_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const auto w = static_cast<xcb_window_t>(window_->winId());
        bool look = false;
        switch (event->response_type & 0x7f) {
        case XCB_PROPERTY_NOTIFY: {
            const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            look = notify->window == w && notify->atom == x_.ewmh._NET_FRAME_EXTENTS;
            break;
        }
        case XCB_MAP_NOTIFY:
            look = reinterpret_cast<const xcb_map_notify_event_t*>(event)->window == w;
            break;
        case XCB_CONFIGURE_NOTIFY:
            look = reinterpret_cast<const xcb_configure_notify_event_t*>(event)->window == w;
            break;
        default:
            break;
        }
        // Outside the filter, which must not wait on the server.
        if (look)
            QMetaObject::invokeMethod(this, &Recentring::Look, Qt::QueuedConnection);
        return false;
    }

private:
    // The frame, where the window is on the screen with a frame other than the one assumed.
    std::optional<QMargins> NewFrame() const
    {
        const auto w = static_cast<xcb_window_t>(window_->winId());
        const QMargins frame = FrameExtents(x_, w);
        if (frame.isNull() || frame == assumed_ || !Viewable(x_, w))
            return std::nullopt;
        return frame;
    }

    bool StillWherePut() const
    {
        const std::optional<QPoint> at = ClientPosition(x_, static_cast<xcb_window_t>(window_->winId()));
        return at && (*at - put_).manhattanLength() <= 1;
    }

    void Look()
    {
        if (done_ || window_ == nullptr || !NewFrame())
            return;
        if (!StillWherePut())
            End();
        else if (!waiting_) {
            waiting_ = true;
            QTimer::singleShot(kGravityTime, this, &Recentring::Correct);
        }
    }

    void Correct()
    {
        if (done_ || window_ == nullptr)
            return;
        if (const std::optional<QMargins> frame = NewFrame(); frame && StillWherePut())
            window_->setGeometry(CentredWithFrame(placed_.size(), *frame, area_));
        End();
    }

    void End()
    {
        done_ = true;
        deleteLater();
    }

    QPointer<QWidget> window_;
    X11& x_;
    QMargins assumed_;
    QRect placed_, area_;
    QPoint put_;
    bool waiting_ = false;
    bool done_ = false;
};

const char kFrameAsked[] = "tindrelFrameAsked";

} // namespace

void HandOverFocus(QWidget* to)
{
    to->activateWindow();
    X11* x = Xcb();
    if (x == nullptr)
        return;
    HearRootProperties(*x);
    new FocusWatch(to, *x);
}

QRect CentredWithFrame(const QSize& clientSize, const QMargins& frame, const QRect& area)
{
    const QSize outer = clientSize.grownBy(frame);
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, outer, area).marginsRemoved(frame);
}

void RecentreWhenFrameKnown(QWidget* window, const QMargins& assumed, const QRect& placed,
                            const QRect& area)
{
    if (X11* x = Xcb())
        new Recentring(window, *x, assumed, placed, area);
}

void AskFrameExtents(QWidget* window)
{
    X11* x = Xcb();
    if (x == nullptr || window->property(kFrameAsked).isValid())
        return;
    window->setProperty(kFrameAsked, false);
    const auto w = static_cast<xcb_window_t>(window->winId());
    // A window manager that does not list the request would never answer it.
    xcb_ewmh_get_atoms_reply_t supported{};
    if (xcb_ewmh_get_supported_reply(&x->ewmh, xcb_ewmh_get_supported(&x->ewmh, 0), &supported, nullptr) == 0)
        return;
    const bool listed = Contains(supported, x->ewmh._NET_REQUEST_FRAME_EXTENTS);
    xcb_ewmh_get_atoms_reply_wipe(&supported);
    if (!listed)
        return;
    xcb_ewmh_request_frame_extents(&x->ewmh, 0, w);
    xcb_flush(x->connection);
    window->setProperty(kFrameAsked, true);
}

QMargins KnownFrame(QWidget* window)
{
    AskFrameExtents(window);
    X11* x = Xcb();
    if (x == nullptr || !window->property(kFrameAsked).toBool())
        return {};
    return FrameExtents(*x, static_cast<xcb_window_t>(window->winId()));
}

void ShowFrameCentred(QWidget* window)
{
    X11* x = Xcb();
    if (x == nullptr) {
        window->show();
        return;
    }
    xcb_connection_t* c = x->connection;
    const auto w = static_cast<xcb_window_t>(window->winId());
    // Qt writes WM_NORMAL_HINTS as it maps the window, with a gravity of its own (and the
    // position marked as given, since the window was placed). The server is held from before
    // that until ours have replaced them, so that the window manager reads ours when it takes
    // the window on. They stay until Qt writes them again, as it does before each move it
    // asks for: KWin under Wayland applies the gravity only once it has mapped the window.
    xcb_grab_server(c);
    window->show();
    xcb_size_hints_t hints{};
    if (xcb_icccm_get_wm_normal_hints_reply(c, xcb_icccm_get_wm_normal_hints_unchecked(c, w), &hints,
                                            nullptr) != 0) {
        xcb_icccm_size_hints_set_win_gravity(&hints, XCB_GRAVITY_CENTER);
        xcb_icccm_set_wm_normal_hints(c, w, &hints);
    }
    xcb_ungrab_server(c);
    xcb_flush(c);
}

void MarkSkipTaskbar(QWidget* window)
{
    X11* x = Xcb();
    if (x == nullptr)
        return;
    const auto w = static_cast<xcb_window_t>(window->winId());  // creates the X window, unmapped

    // Qt merges its own states into what the unmapped window already carries when it maps
    // it, so the state set here survives the mapping.
    std::vector<xcb_atom_t> atoms;
    xcb_ewmh_get_atoms_reply_t state{};
    if (xcb_ewmh_get_wm_state_reply(&x->ewmh, xcb_ewmh_get_wm_state(&x->ewmh, w), &state, nullptr) != 0) {
        atoms.assign(state.atoms, state.atoms + state.atoms_len);
        xcb_ewmh_get_atoms_reply_wipe(&state);
    }
    const xcb_atom_t skipTaskbar = x->ewmh._NET_WM_STATE_SKIP_TASKBAR;
    if (std::find(atoms.begin(), atoms.end(), skipTaskbar) != atoms.end())
        return;
    atoms.push_back(skipTaskbar);
    xcb_ewmh_set_wm_state(&x->ewmh, w, static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(x->connection);
}

void MarkNotMinimisable(QWidget* window)
{
    X11* x = Xcb();
    if (x == nullptr)
        return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    // Only KWin needs it. Others honour the Motif hints, and openbox keeps a utility window
    // above the other windows of its program, even above one that is to stay on top.
    if (WindowManagerName(*x) != "KWin")
        return;
    // Qt writes the type when it creates the window and when its flags change, not when it
    // maps it; a new native window gets it again through the window's WinIdChange.
    xcb_ewmh_set_wm_window_type(&x->ewmh, w, 1, &x->ewmh._NET_WM_WINDOW_TYPE_UTILITY);
    xcb_flush(x->connection);
}

void SetIconName(QWidget* window, const QString& name)
{
    X11* x = Xcb();
    if (x == nullptr || window->internalWinId() == 0)
        return;
    // The ICCCM property is Latin-1 text where the name allows it, as its readers expect.
    const bool latin1 = std::all_of(name.begin(), name.end(), [](QChar ch) { return ch.unicode() < 0x100; });
    const QByteArray text = latin1 ? name.toLatin1() : name.toUtf8();
    xcb_icccm_set_wm_icon_name(x->connection, static_cast<xcb_window_t>(window->internalWinId()),
                               latin1 ? xcb_atom_t{XCB_ATOM_STRING} : x->ewmh.UTF8_STRING, 8,
                               static_cast<uint32_t>(text.size()), text.constData());
    xcb_flush(x->connection);
}

namespace {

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

// The change of the property `atom` on `w` that a native event is, or null. (The frame and
// focus watches above ask the same; one watch for all would ask it once.)
const xcb_property_notify_event_t* PropertyChange(const QByteArray& type, void* message,
                                                  xcb_window_t w, xcb_atom_t atom)
{
    if (type != "xcb_generic_event_t" || w == XCB_WINDOW_NONE)
        return nullptr;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
        return nullptr;
    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
    return notify->window == w && notify->atom == atom ? notify : nullptr;
}

// Hands each change of the window's _NET_WM_STATE_ABOVE to `follow`. Only a change counts:
// the window manager rewrites the state for other reasons too (focus, minimising), also
// between the program's request and its answer, when the old state is still there.
class OnTopWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    OnTopWatch(QWidget* window, X11& x, std::function<void(bool)> follow)
        : QObject(window), window_(window), x_(x), follow_(std::move(follow))
    {
        if (const WId w = window->internalWinId())
            above_ = HasState(x_, static_cast<xcb_window_t>(w), x_.ewmh._NET_WM_STATE_ABOVE);
        qApp->installNativeEventFilter(this);
    }
    ~OnTopWatch() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        const auto w = static_cast<xcb_window_t>(window_ != nullptr ? window_->internalWinId() : 0);
        if (PropertyChange(type, message, w, x_.ewmh._NET_WM_STATE) == nullptr)
            return false;
        const bool above = HasState(x_, w, x_.ewmh._NET_WM_STATE_ABOVE);
        if (above == above_)
            return false;
        above_ = above;
        // At once, not queued: a key typed just after the change must find it.
        follow_(above);
        return false;
    }

private:
    QPointer<QWidget> window_;
    X11& x_;
    std::function<void(bool)> follow_;
    bool above_ = false;
};

} // namespace

void WatchOnTop(QWidget* window, std::function<void(bool)> follow)
{
    if (X11* x = Xcb())
        new OnTopWatch(window, *x, std::move(follow));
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
