#include "shell/qt/x11_window_state.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QStyle>
#include <QTimer>
#include <QWidget>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace tindrel {

namespace {

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name);
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(c, cookie, nullptr);
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return atom;
}

// The connection of Qt's xcb platform, or nullptr on any other platform. (The offscreen
// platform answers to the X11 interface too, without a connection.)
xcb_connection_t* XcbConnection()
{
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || x11 == nullptr)
        return nullptr;
    return x11->connection();
}

xcb_window_t Root(xcb_connection_t* c) { return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root; }

std::vector<xcb_atom_t> AtomList(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property)
{
    std::vector<xcb_atom_t> atoms;
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, w, property, XCB_ATOM_ATOM, 0, 4096);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
            const auto* data = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            atoms.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
    }
    return atoms;
}

bool Contains(const std::vector<xcb_atom_t>& atoms, xcb_atom_t atom)
{
    return std::find(atoms.begin(), atoms.end(), atom) != atoms.end();
}

// _NET_FRAME_EXTENTS as margins; empty while the window manager has set none.
QMargins FrameExtents(xcb_connection_t* c, xcb_window_t w, xcb_atom_t extents)
{
    QMargins margins;
    const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
            const auto* v = static_cast<const uint32_t*>(xcb_get_property_value(reply));
            margins = QMargins(static_cast<int>(v[0]), static_cast<int>(v[2]),
                               static_cast<int>(v[1]), static_cast<int>(v[3]));
        }
        std::free(reply);
    }
    return margins;
}

// The name the running window manager gives itself (_NET_SUPPORTING_WM_CHECK).
QByteArray WindowManagerName(xcb_connection_t* c)
{
    xcb_window_t check = XCB_WINDOW_NONE;
    const xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, Root(c), Atom(c, "_NET_SUPPORTING_WM_CHECK"), XCB_ATOM_WINDOW, 0, 1);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        if (reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            check = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        std::free(reply);
    }
    QByteArray name;
    if (check == XCB_WINDOW_NONE)
        return name;
    const xcb_get_property_cookie_t nameCookie =
        xcb_get_property(c, 0, check, Atom(c, "_NET_WM_NAME"), Atom(c, "UTF8_STRING"), 0, 256);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, nameCookie, nullptr)) {
        if (reply->format == 8)
            name = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                              xcb_get_property_value_length(reply));
        std::free(reply);
    }
    return name;
}

// Lives as long as its window or until the window has been centred with its real frame.
class FrameWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    FrameWatch(QWidget* window, xcb_connection_t* c, xcb_atom_t extents, const QMargins& assumed,
               const QRect& placed, const QRect& area)
        : QObject(window), window_(window), connection_(c), extents_(extents), assumed_(assumed),
          placed_(placed), area_(area)
    {
        qApp->installNativeEventFilter(this);
    }
    ~FrameWatch() override { qApp->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t" || window_ == nullptr || done_)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (notify->atom != extents_ || notify->window != static_cast<xcb_window_t>(window_->winId()))
            return false;
        const QMargins frame = FrameExtents(connection_, notify->window, extents_);
        if (frame.isNull() || frame == assumed_)
            return false;
        // One correction at most, and none for a window the user has already placed.
        done_ = true;
        if (window_->geometry() == placed_)
            window_->setGeometry(CentredWithFrame(placed_.size(), frame, area_));
        deleteLater();
        return false;
    }

private:
    QPointer<QWidget> window_;
    xcb_connection_t* connection_;
    xcb_atom_t extents_;
    QMargins assumed_;
    QRect placed_;
    QRect area_;
    bool done_ = false;
};

// Watches the root's _NET_ACTIVE_WINDOW for a short while: if the window manager leaves no
// window active, the window asks once more.
class FocusWatch final : public QObject, public QAbstractNativeEventFilter {
public:
    FocusWatch(QWidget* window, xcb_connection_t* c, xcb_atom_t active)
        : QObject(window), window_(window), connection_(c), active_(active)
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
        if (notify->atom != active_ || notify->window != Root(connection_))
            return false;
        // The window may be made active first and lose it again when the other one goes;
        // no window active because it is being minimised is another matter.
        if (ActiveWindow(connection_, active_) == XCB_WINDOW_NONE) {
            done_ = true;
            if (!BeingMinimised(connection_, static_cast<xcb_window_t>(window_->winId())))
                window_->activateWindow();
            deleteLater();
        }
        return false;
    }

private:
    static xcb_window_t ActiveWindow(xcb_connection_t* c, xcb_atom_t active)
    {
        xcb_window_t w = XCB_WINDOW_NONE;
        const xcb_get_property_cookie_t cookie =
            xcb_get_property(c, 0, Root(c), active, XCB_ATOM_WINDOW, 0, 1);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
            if (reply->format == 32 && xcb_get_property_value_length(reply) == 4)
                w = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
            std::free(reply);
        }
        return w;
    }

    static bool BeingMinimised(xcb_connection_t* c, xcb_window_t w)
    {
        if (Contains(AtomList(c, w, Atom(c, "_NET_WM_STATE")), Atom(c, "_NET_WM_STATE_HIDDEN")))
            return true;
        bool iconic = false;
        const xcb_atom_t wmState = Atom(c, "WM_STATE");
        const xcb_get_property_cookie_t cookie = xcb_get_property(c, 0, w, wmState, wmState, 0, 1);
        if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
            constexpr uint32_t IconicState = 3;
            if (reply->format == 32 && xcb_get_property_value_length(reply) >= 4)
                iconic = *static_cast<const uint32_t*>(xcb_get_property_value(reply)) == IconicState;
            std::free(reply);
        }
        return iconic;
    }

    QPointer<QWidget> window_;
    xcb_connection_t* connection_;
    xcb_atom_t active_;
    bool done_ = false;
};

// Adds property changes of the root window to what this connection hears from it.
void HearRootProperties(xcb_connection_t* c)
{
    const xcb_window_t root = Root(c);
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, root), nullptr);
    if (attributes == nullptr)
        return;
    const uint32_t mask = attributes->your_event_mask;
    std::free(attributes);
    if ((mask & XCB_EVENT_MASK_PROPERTY_CHANGE) == 0) {
        const uint32_t wanted = mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(c, root, XCB_CW_EVENT_MASK, &wanted);
    }
}

} // namespace

void HandOverFocus(QWidget* to)
{
    to->activateWindow();
    xcb_connection_t* c = XcbConnection();
    if (c == nullptr)
        return;
    const xcb_atom_t active = Atom(c, "_NET_ACTIVE_WINDOW");
    if (active == XCB_ATOM_NONE)
        return;
    HearRootProperties(c);
    new FocusWatch(to, c, active);
}

QRect CentredWithFrame(const QSize& clientSize, const QMargins& frame, const QRect& area)
{
    const QSize outer = clientSize.grownBy(frame);
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, outer, area).marginsRemoved(frame);
}

void RecentreWhenFrameKnown(QWidget* window, const QMargins& assumed, const QRect& placed,
                            const QRect& area)
{
    xcb_connection_t* c = XcbConnection();
    if (c == nullptr)
        return;
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    if (extents != XCB_ATOM_NONE)
        new FrameWatch(window, c, extents, assumed, placed, area);
}

namespace {

const char kFrameAsked[] = "tindrelFrameAsked";

} // namespace

void AskFrameExtents(QWidget* window)
{
    xcb_connection_t* c = XcbConnection();
    if (c == nullptr || window->property(kFrameAsked).isValid())
        return;
    window->setProperty(kFrameAsked, false);
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t request = Atom(c, "_NET_REQUEST_FRAME_EXTENTS");
    if (request == XCB_ATOM_NONE)
        return;
    // A window manager that does not list the request would leave us waiting for nothing.
    if (!Contains(AtomList(c, Root(c), Atom(c, "_NET_SUPPORTED")), request))
        return;

    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = w;
    event.type = request;
    xcb_send_event(c, 0, Root(c),
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    window->setProperty(kFrameAsked, true);
}

QMargins ExpectedFrameMargins(QWidget* window)
{
    AskFrameExtents(window);
    xcb_connection_t* c = XcbConnection();
    if (c == nullptr || !window->property(kFrameAsked).toBool())
        return {};
    const auto w = static_cast<xcb_window_t>(window->winId());
    const xcb_atom_t extents = Atom(c, "_NET_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE)
        return {};

    // A window manager answers at once; without one nothing comes, so the wait is short.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    for (;;) {
        const QMargins margins = FrameExtents(c, w, extents);
        if (!margins.isNull())
            return margins;
        if (std::chrono::steady_clock::now() >= deadline)
            return {};
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void MarkSkipTaskbar(QWidget* window)
{
    xcb_connection_t* c = XcbConnection();
    if (c == nullptr)
        return;
    const auto w = static_cast<xcb_window_t>(window->winId());  // creates the X window, unmapped
    const xcb_atom_t state = Atom(c, "_NET_WM_STATE");
    const xcb_atom_t skipTaskbar = Atom(c, "_NET_WM_STATE_SKIP_TASKBAR");
    if (state == XCB_ATOM_NONE || skipTaskbar == XCB_ATOM_NONE)
        return;

    // Qt merges its own states into what the unmapped window already carries when it maps
    // it, so the state set here survives the mapping.
    std::vector<xcb_atom_t> atoms = AtomList(c, w, state);
    if (Contains(atoms, skipTaskbar))
        return;
    atoms.push_back(skipTaskbar);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, state, XCB_ATOM_ATOM, 32,
                        static_cast<uint32_t>(atoms.size()), atoms.data());
    xcb_flush(c);
}

void MarkNotMinimisable(QWidget* window)
{
    xcb_connection_t* c = XcbConnection();
    if (c == nullptr)
        return;
    const auto w = static_cast<xcb_window_t>(window->winId());
    // Only KWin needs it. Others honour the Motif hints, and openbox keeps a utility window
    // above the other windows of its program, even above one that is to stay on top.
    if (WindowManagerName(c) != "KWin")
        return;
    const xcb_atom_t type = Atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t utility = Atom(c, "_NET_WM_WINDOW_TYPE_UTILITY");
    if (type == XCB_ATOM_NONE || utility == XCB_ATOM_NONE)
        return;
    // Qt writes the type when it creates the window and when its flags change, not when it
    // maps it; a new native window gets it again through the window's WinIdChange.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, type, XCB_ATOM_ATOM, 32, 1, &utility);
    xcb_flush(c);
}

void SetIconName(QWidget* window, const QString& name)
{
    xcb_connection_t* c = XcbConnection();
    if (c == nullptr || window->internalWinId() == 0)
        return;
    const auto w = static_cast<xcb_window_t>(window->internalWinId());
    const QByteArray utf8 = name.toUtf8();
    const xcb_atom_t utf8String = Atom(c, "UTF8_STRING");
    if (const xcb_atom_t netIconName = Atom(c, "_NET_WM_ICON_NAME"); netIconName != XCB_ATOM_NONE)
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, netIconName, utf8String, 8,
                            static_cast<uint32_t>(utf8.size()), utf8.constData());
    // The ICCCM property is Latin-1 text where the name allows it, as its readers expect.
    bool latin1 = true;
    for (const QChar ch : name)
        latin1 = latin1 && ch.unicode() < 0x100;
    const QByteArray text = latin1 ? name.toLatin1() : utf8;
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_ICON_NAME,
                        latin1 ? xcb_atom_t{XCB_ATOM_STRING} : utf8String, 8,
                        static_cast<uint32_t>(text.size()), text.constData());
    xcb_flush(c);
}

} // namespace tindrel
