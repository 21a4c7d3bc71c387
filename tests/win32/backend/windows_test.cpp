// The two windows built by the Win32 platform: frames, layout, fonts, menu, keys and
// lifetime. Needs a display (the test runs in its own X server).
#include "about_window/form2.h"
#include "main_window/form1.h"
#include "shell/win32/form_window.h"
#include "shell/win32/resource_ids.h"
#include "shell/win32/text.h"
#include "shell/win32/win32_platform.h"
#include "tests/layout_at_96dpi.h"

#include <gtest/gtest.h>
#include <oleacc.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tindrel::win32 {
namespace {

// Exit codes handed to RecordEnd, in order. The fixture gives RecordEnd to the platform as its way
// to end the program; because it merely records and returns, a test carries on after an exit and
// can inspect what is left.
std::vector<UINT> endedWith;
void WINAPI RecordEnd(UINT exitCode) { endedWith.push_back(exitCode); }

// The text of a window, cut at 255 characters. The buffer starts zeroed, so a failed call gives an
// empty string.
std::wstring TextOf(HWND hwnd)
{
    wchar_t text[256] = {};
    GetWindowTextW(hwnd, text, 256);
    return text;
}

// A client rectangle starts at 0,0, so its right and bottom edges are the width and height.
SIZE ClientSize(HWND hwnd)
{
    RECT r;
    GetClientRect(hwnd, &r);
    return {r.right, r.bottom};
}

// The control's outer rectangle in its parent's client coordinates.
RECT PlaceOf(HWND control)
{
    RECT r;
    GetWindowRect(control, &r);
    // A RECT is passed as two points, its top-left and bottom-right corners. The null source
    // window stands for screen coordinates, which is what GetWindowRect returned.
    MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

LOGFONTW FontOf(HWND control)
{
    // Zeroed first, so that a control without a font of its own gives an empty LOGFONTW and fails
    // the comparisons instead of reading stray memory.
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font,
               &font);
    return font;
}

std::wstring MenuText(HMENU menu, UINT position)
{
    // The text comes back as stored, with the "&" of the access key and the tab before the
    // shortcut.
    wchar_t text[128] = {};
    GetMenuStringW(menu, position, text, 128, MF_BYPOSITION);
    return text;
}

// Takes a pending WM_QUIT off this thread's queue and tells whether there was one. Asking changes
// the answer: a second call returns false unless another quit has been posted.
bool QuitPosted()
{
    MSG msg;
    return PeekMessageW(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != 0;
}

// Gives each test a platform of its own, which has been built but not started. Tests call Start
// themselves, so they can also look at the state before it. Messages are handled when a test calls
// Pump or sends them directly; between those points no timer tick reaches the windows.
class Windows : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list is a global shared by the tests, so codes left by an earlier one must go before
        // the platform can add new ones.
        endedWith.clear();
        platform = std::make_unique<Win32Platform>(GetModuleHandleW(nullptr), &RecordEnd);
    }
    void TearDown() override
    {
        platform.reset();
        Pump([] { return false; }, 50);
        // Called for its side effect: a quit message left on the thread's queue would be seen by
        // the next test as its own.
        QuitPosted();
    }

    // Looked up on each call and not kept, because a window that is closed and shown again gets a
    // new handle, and a closed one must read as null.
    HWND Form1() const { return platform->WindowHandle(WindowId::Form1); }
    HWND Form2() const { return platform->WindowHandle(WindowId::Form2); }
    HWND Control(ControlId id) const { return platform->ControlHandle(id); }

    // Runs the message loop until the condition holds or the deadline passes.
    template <class Condition>
    bool Pump(Condition done, DWORD deadlineMs = 5000)
    {
        const ULONGLONG end = GetTickCount64() + deadlineMs;
        // The condition is tested before the first message is taken, so one that already holds
        // returns at once. The deadline is checked between batches of messages, not within a
        // batch.
        while (!done()) {
            if (GetTickCount64() > end)
                return false;
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    // Puts the quit message back after taking it out, so that QuitPosted can still
                    // find it. The result is the condition's own, as the quit may have come
                    // together with what the test waits for.
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    return done();
                }
                // The platform sees each message first, as accelerators and dialog keys are
                // consumed there. A message it has handled must not be dispatched a second time.
                if (!platform->PreTranslate(msg)) {
                    TranslateMessage(&msg);
                    DispatchMessageW(&msg);
                }
            }
            // Sleeps until a message arrives, but for 20 ms at most, so that conditions which
            // change without a message, such as the foreground window, are looked at again.
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
        }
        return true;
    }

    // Carries out a menu item or button as if the user had chosen it. The message is sent and not
    // posted, so its effects are complete on return. A failed ASSERT here leaves this helper but
    // not the test that called it.
    void Command(ControlId item)
    {
        const UINT id = platform->CommandId(item);
        ASSERT_NE(id, 0u) << item.name;
        // A button is a window, and its top-level window gets the command. An item without a
        // window, as in a menu, falls back to the main window. The zero high word suits both: it
        // is the code of a menu choice and also of BN_CLICKED.
        SendMessageW(GetAncestor(Control(item) ? Control(item) : Form1(), GA_ROOT), WM_COMMAND,
                     MAKEWPARAM(id, 0), 0);
    }

    std::unique_ptr<Win32Platform> platform;
};

// The vertical dpi of the screen, from which the tests work out expected pixels, so that they hold
// on displays not set to 96.
int ScreenDpi()
{
    HDC screen = GetDC(nullptr);
    const int dpi = GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
    return dpi;
}

TEST_F(Windows, MainWindowHasAFixedFrameAroundItsDescribedClientArea)
{
    platform->Start();
    HWND form = Form1();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(IsWindowVisible(form));
    EXPECT_EQ(TextOf(form), L"Tindrel");

    const LONG style = GetWindowLongW(form, GWL_STYLE);
    EXPECT_TRUE(style & WS_CAPTION);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_TRUE(style & WS_MINIMIZEBOX);
    // No maximise box and no sizing border: together they keep the user from changing the client
    // area that the layout was made for.
    EXPECT_FALSE(style & WS_MAXIMIZEBOX);
    EXPECT_FALSE(style & WS_THICKFRAME);
    EXPECT_FALSE(GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_TOPMOST);

    const SIZE client = ClientSize(form);
    // At 96 dpi, 4215 twips are 4215 * 96 / 1440 = 281 pixels and 1890 twips are 126. This is the
    // area inside the frame, so the window itself is larger.
    EXPECT_EQ(client.cx, TwipsToPixels(4215, ScreenDpi()));
    EXPECT_EQ(client.cy, TwipsToPixels(1890, ScreenDpi()));

    // Centred in the work area, frame and all.
    RECT frame, area;
    GetWindowRect(form, &frame);
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Adding the two edges gives twice the centre, which avoids halving. The tolerance of 1 is
    // thus half a pixel, what remains when an odd difference in size is split in two.
    EXPECT_NEAR(frame.left + frame.right, area.left + area.right, 1);
    EXPECT_NEAR(frame.top + frame.bottom, area.top + area.bottom, 1);
}

TEST_F(Windows, LoadFillsTheClockLinesAndKeepsTheTitle)
{
    platform->Start();
    // The lines depend on the time of the run, so their fixed parts are checked: the separator
    // between date and time here, the opening words below.
    EXPECT_NE(TextOf(Control(Form1::Label1)).find(L"  -  "), std::wstring::npos);
    EXPECT_EQ(TextOf(Control(Form1::Label4)).rfind(L"Time", 0), 0u);
    EXPECT_EQ(TextOf(Control(Form1::Label2)).rfind(L"Days: ", 0), 0u);
    EXPECT_EQ(TextOf(Control(Form1::Label3)), L"Current Date and Time:");
    EXPECT_EQ(TextOf(Form1()), L"Tindrel");
}

TEST_F(Windows, ControlsSitWhereTheDescriptionPutsThem)
{
    // The expected places are whole pixels worked out for one dpi; at another, rounding and
    // scaling would make each of them differ.
    if (ScreenDpi() != 96)
        GTEST_SKIP() << "pixel table is for 96 dpi";
    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    for (const PlaceAt96& p : kPlacesAt96) {
        HWND control = Control(p.control);
        ASSERT_NE(control, nullptr) << p.control.name;
        const RECT r = PlaceOf(control);
        EXPECT_EQ(r.left, p.left) << p.control.name;
        EXPECT_EQ(r.top, p.top) << p.control.name;
        // The right and bottom edges of a RECT lie just outside it, so they equal position plus
        // size with no 1 to subtract.
        EXPECT_EQ(r.right, p.left + p.width) << p.control.name;
        EXPECT_EQ(r.bottom, p.top + p.height) << p.control.name;
    }
    // Picture boxes: sunken 2-pixel edge, children clipped; labels measured inside it.
    for (ControlId box : {Form1::Picture1, Form2::Picture1, Form2::Picture2}) {
        EXPECT_TRUE(GetWindowLongW(Control(box), GWL_EXSTYLE) & WS_EX_CLIENTEDGE) << box.name;
        EXPECT_TRUE(GetWindowLongW(Control(box), GWL_STYLE) & WS_CLIPCHILDREN) << box.name;
    }
    // The sunken edge takes 2 pixels on each side, which leaves 261 of the 265 for the labels.
    EXPECT_EQ(ClientSize(Control(Form1::Picture1)).cx, 265 - 4);
    EXPECT_EQ(ClientSize(Form2()).cx, kForm2ClientAt96.width);
    EXPECT_EQ(ClientSize(Form2()).cy, kForm2ClientAt96.height);
}

TEST_F(Windows, LabelsUseTheirDescribedFonts)
{
    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    struct Case {
        ControlId control;
        const wchar_t* face;
        LONG weight;
        bool italic;
    };
    const Case cases[] = {
        {Form1::Label3, L"MS Sans Serif", FW_BOLD, false},
        {Form1::Label4, L"MS Sans Serif", FW_BOLD, false},
        {Form1::Label1, L"MS Sans Serif", FW_NORMAL, false},
        {Form1::Label5, L"MS Sans Serif", FW_NORMAL, false},
        {Form2::Label1, L"MS Sans Serif", FW_BOLD, false},
        {Form2::Label3, L"MS Sans Serif", FW_NORMAL, false},
        {Form2::Label9, L"Lucida Sans", FW_NORMAL, true},
        {Form2::Command1, L"MS Sans Serif", FW_NORMAL, false},
    };
    for (const Case& c : cases) {
        const LOGFONTW font = FontOf(Control(c.control));
        EXPECT_STREQ(font.lfFaceName, c.face) << c.control.name;
        EXPECT_EQ(font.lfWeight, c.weight) << c.control.name;
        EXPECT_EQ(font.lfItalic != 0, c.italic) << c.control.name;
        // At 96 dpi this is -11. The size is the same for the labels and the button; they differ
        // in face, weight and slant.
        EXPECT_EQ(font.lfHeight, FontHeight(8.25, ScreenDpi())) << c.control.name;
        EXPECT_EQ(font.lfCharSet, ANSI_CHARSET) << c.control.name;
        EXPECT_FALSE(font.lfUnderline || font.lfStrikeOut) << c.control.name;
    }
    // Labels wrap and never show "&" as an access key.
    const LONG label = GetWindowLongW(Control(Form1::Label2), GWL_STYLE);
    // SS_LEFT is zero, so it cannot be tested as a bit. The mask isolates the type field, which
    // has to be compared as a whole.
    EXPECT_EQ(label & SS_TYPEMASK, SS_LEFT);
    EXPECT_TRUE(label & SS_NOPREFIX);
}

// The width and height of a text in the control's own font.
SIZE TextExtent(HWND control, const std::wstring& text)
{
    HDC dc = GetDC(control);
    // A DC fetched from a window starts with the system font, not the control's, so measuring
    // without this step would give the wrong size. The old font goes back before the DC is
    // released.
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    SIZE size{};
    GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return size;
}

// 32-bit pixels, top-down, of a bitmap selected into the DC.
std::vector<DWORD> Pixels(HDC dc, HBITMAP bitmap, int width, int height)
{
    BITMAPINFO info{};
    // The negative height asks for the top row first. Both pixel sources go through this function,
    // so their rows come in the same order whatever way the bitmap is stored.
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(static_cast<size_t>(width * height));
    GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), pixels.data(), &info, DIB_RGB_COLORS);
    // The top byte of a 32-bit BI_RGB pixel carries no colour and its content is not defined, so
    // it is cleared before pixels are compared.
    for (DWORD& p : pixels)
        p &= 0xFFFFFF;
    return pixels;
}

// What the control shows inside its border.
std::vector<DWORD> Shown(HWND control)
{
    // Size and DC both belong to the client area, so the sunken edge is left out and the result
    // can be compared with a bare bitmap.
    const SIZE size = ClientSize(control);
    HDC dc = GetDC(control);
    HDC copy = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, size.cx, size.cy);
    HGDIOBJ old = SelectObject(copy, bitmap);
    BitBlt(copy, 0, 0, size.cx, size.cy, dc, 0, 0, SRCCOPY);
    // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out before its
    // pixels are read.
    SelectObject(copy, old);
    std::vector<DWORD> pixels = Pixels(copy, bitmap, size.cx, size.cy);
    DeleteObject(bitmap);
    DeleteDC(copy);
    ReleaseDC(control, dc);
    return pixels;
}

// A bitmap of the program's resources, as it is stored.
std::vector<DWORD> Resource(int id)
{
    // LR_CREATEDIBSECTION keeps the stored colours instead of converting them to the display's
    // format, and the two zeros keep the stored size. The bitmaps must be linked into the test
    // program itself, since its own module is searched.
    auto bitmap = static_cast<HBITMAP>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(id),
                                                  IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION));
    BITMAP size{};
    GetObjectW(bitmap, sizeof size, &size);
    HDC dc = CreateCompatibleDC(nullptr);
    std::vector<DWORD> pixels = Pixels(dc, bitmap, size.bmWidth, size.bmHeight);
    DeleteDC(dc);
    DeleteObject(bitmap);
    return pixels;
}

// The height of the text broken into lines as a label of that width breaks it.
int WrappedHeight(HWND control, const std::wstring& text)
{
    HDC dc = GetDC(control);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(SendMessageW(control, WM_GETFONT, 0, 0)));
    // The width is fixed to the label's and the height starts at zero. With DT_CALCRECT, DrawTextW
    // draws nothing and moves the bottom edge down to fit the lines.
    RECT r{0, 0, ClientSize(control).cx, 0};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r,
              DT_CALCRECT | DT_WORDBREAK | DT_EXPANDTABS | DT_NOPREFIX);
    SelectObject(dc, old);
    ReleaseDC(control, dc);
    return r.bottom;
}

// A move to a monitor of another dpi, as the system tells a per-monitor-aware window: the new
// dpi and a rectangle for the window there, here its old one scaled from where it is.
RECT SendDpiChanged(HWND form, int from, int to)
{
    RECT suggested;
    GetWindowRect(form, &suggested);
    // The corner stays and the size grows with the dpi: a frame 288 pixels wide at 96 dpi is
    // suggested as 360 at 120. The suggestion scales the whole frame, while the tests demand an
    // exact client area, so the final size may differ from it.
    suggested.right = suggested.left + MulDiv(suggested.right - suggested.left, to, from);
    suggested.bottom = suggested.top + MulDiv(suggested.bottom - suggested.top, to, from);
    // The message carries the dpi twice, for x and y, and a pointer to the rectangle. Sending it
    // keeps the local variable alive until the window has finished with it.
    SendMessageW(form, WM_DPICHANGED, MAKEWPARAM(to, to), reinterpret_cast<LPARAM>(&suggested));
    return suggested;
}

// The sizes a window is given, recorded by a procedure put in front of its own.
std::vector<SIZE> resizes;
// The window's own procedure, to which RecordResizes passes messages on. There is room for one, so
// a single window can be watched at a time, and this must be set back on the window before the
// next is hooked.
WNDPROC resizedProc = nullptr;

LRESULT CALLBACK RecordResizes(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_WINDOWPOSCHANGED) {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        // Moves and z-order changes arrive through the same message, with SWP_NOSIZE set, and are
        // not counted. The recorded sizes include the frame.
        if (!(pos->flags & SWP_NOSIZE))
            resizes.push_back({pos->cx, pos->cy});
    }
    // The message goes on to the window in every case; dropping it would stop the layout that is
    // being measured.
    return CallWindowProcW(resizedProc, hwnd, message, wParam, lParam);
}

TEST_F(Windows, DpiChangeLaysBothWindowsOutAgainAndEveryTextStaysWhole)
{
    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    // The widest lines the clock shows until 2099, en-US, and the fixed texts.
    const std::wstring widestCount = L"Days: 36524   Hours: 23   Minutes: 59   Seconds: 59";
    const std::wstring widestDate = L"Wednesday, Sep 29 2027  -  12:59:59 PM";
    // The dpi the windows are laid out for at this point. It starts at the screen's and follows
    // each step, because the suggested rectangle is scaled from the old dpi to the new one.
    int dpi = ScreenDpi();
    // Three steps up and one back down to 96, so that shrinking is tried too, and sizes that pile
    // up rounding errors from step to step would show.
    for (const int to : {120, 144, 192, 96}) {
        SCOPED_TRACE(to);
        for (const WindowDesc* d : {&Form1Description(), &Form2Description()}) {
            HWND form = platform->WindowHandle(d->id);
            resizes.clear();
            // SetWindowLongPtrW returns the procedure it replaces, which RecordResizes needs for
            // the messages that follow.
            resizedProc = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(
                form, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&RecordResizes)));
            const RECT suggested = SendDpiChanged(form, dpi, to);
            // Unhooked right after the change, so that the list holds the resizes of this one
            // message and the other window can be hooked next.
            SetWindowLongPtrW(form, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(resizedProc));
            // Resized once: a second resize can cross the window manager's answer to the
            // first, which Wine then takes for the window manager's own.
            EXPECT_EQ(resizes.size(), 1u) << d->name;
            RECT frame;
            GetWindowRect(form, &frame);
            // The corner must be the suggested one. A window that picks its own place could land
            // back on the old monitor and receive another dpi change.
            EXPECT_EQ(frame.left, suggested.left) << d->name;
            EXPECT_EQ(frame.top, suggested.top) << d->name;
            const SIZE client = ClientSize(form);
            EXPECT_EQ(client.cx, TwipsToPixels(d->clientWidth, to)) << d->name;
            EXPECT_EQ(client.cy, TwipsToPixels(d->clientHeight, to)) << d->name;

            for (const ControlDesc& c : d->controls) {
                // A timer is described like a control but has no window to measure.
                if (c.kind == ControlKind::PeriodicTimer)
                    continue;
                SCOPED_TRACE(c.name);
                HWND control = Control({d->id, c.name});
                const RECT r = PlaceOf(control);
                EXPECT_EQ(r.left, TwipsToPixels(c.left, to));
                EXPECT_EQ(r.top, TwipsToPixels(c.top, to));
                // The logo takes its size from the picture, not from its described width and
                // height. At 120 dpi 66 * 120 / 96 = 82.5, which MulDiv rounds to 83, and 114
                // becomes 143. The border stays at 2 pixels a side, hence the 4 at each dpi.
                if (c.picture == Picture::Logo) {
                    // The 66 x 114 logo at this dpi, in its 2-pixel sunken border.
                    EXPECT_EQ(ClientSize(control).cx, MulDiv(66, to, 96));
                    EXPECT_EQ(ClientSize(control).cy, MulDiv(114, to, 96));
                    EXPECT_EQ(r.right - r.left, MulDiv(66, to, 96) + 4);
                    EXPECT_EQ(r.bottom - r.top, MulDiv(114, to, 96) + 4);
                    // At 96 and 192 dpi, exactly the picture drawn for that size.
                    if (to == 96 || to == 192) {
                        // Makes the control paint now. Its repaint is otherwise still waiting in
                        // the queue, and the copy would show the old pixels.
                        UpdateWindow(control);
                        const int id = to == 96 ? TINDREL_LOGO_BITMAP : TINDREL_LOGO_BITMAP_2X;
                        EXPECT_TRUE(Shown(control) == Resource(id)) << "not bitmap " << id;
                    }
                    continue;
                }
                EXPECT_EQ(r.right - r.left, TwipsToPixels(c.width, to));
                EXPECT_EQ(r.bottom - r.top, TwipsToPixels(c.height, to));
                if (c.kind != ControlKind::Label && c.kind != ControlKind::CommandButton)
                    continue;
                const LOGFONTW font = FontOf(control);
                // Font heights are negative, so a greater value is a smaller font: at 120 dpi the
                // regular height is -14 and -13 would pass. A control with widest set may shrink
                // its font to fit that text; the others must have the regular size exactly.
                if (!c.widest)
                    EXPECT_EQ(font.lfHeight, FontHeight(8.25, to));
                else
                    EXPECT_GE(font.lfHeight, FontHeight(8.25, to));  // a size smaller at most
                if (c.kind != ControlKind::Label)
                    continue;
                // 255 twips are 17 pixels at 96 dpi, the height of a single line. A taller label
                // holds several lines and is measured as wrapped text instead.
                if (c.height > 255) {
                    // The tagline: broken into lines by the label, all of them above the
                    // frame's edge, which cuts off the rest of the label.
                    EXPECT_LE(WrappedHeight(control, TextOf(control)),
                              ClientSize(GetParent(control)).cy - r.top);
                    continue;
                }
                // One line of the label holds every text it shows.
                std::vector<std::wstring> texts{TextOf(control)};
                // These two lines change with the clock, so the text of this moment proves little;
                // the widest one is measured as well.
                if (d->id == WindowId::Form1 && c.name == "Label2")
                    texts.push_back(widestCount);
                if (d->id == WindowId::Form1 && c.name == "Label1")
                    texts.push_back(widestDate);
                for (const std::wstring& text : texts) {
                    const SIZE extent = TextExtent(control, text);
                    EXPECT_LE(extent.cx, ClientSize(control).cx) << Narrow(text);
                    EXPECT_LE(extent.cy, ClientSize(control).cy) << Narrow(text);
                }
            }
        }
        // Both windows have moved by now, so the next step starts from this dpi.
        dpi = to;
    }
}

TEST_F(Windows, MenuShowsCaptionsAndShortcuts)
{
    platform->Start();
    HMENU bar = GetMenu(Form1());
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(GetMenuItemCount(bar), 2);
    EXPECT_EQ(MenuText(bar, 0), L"&Options");
    EXPECT_EQ(MenuText(bar, 1), L"&Help");
    HMENU options = GetSubMenu(bar, 0);
    // Items are addressed by position, so their order in the menu is checked along with their
    // text.
    EXPECT_EQ(MenuText(options, 0), L"&Set Date and Time\tCtrl+S");
    EXPECT_EQ(MenuText(options, 1), L"&Always on top\tCtrl+A");
    EXPECT_EQ(MenuText(options, 2), L"E&xit");
    EXPECT_EQ(MenuText(GetSubMenu(bar, 1), 0), L"&About");
    EXPECT_FALSE(platform->IsItemChecked(Form1::AlwaysOnTop));
}

TEST_F(Windows, AlwaysOnTopMarksTheItemAndMovesTheWindowBetweenBands)
{
    platform->Start();
    HWND form = Form1();
    RECT before;
    GetWindowRect(form, &before);
    // The same command is given twice: the first must set the mark and the topmost style, the
    // second must clear both.
    for (const bool on : {true, false}) {
        Command(Form1::AlwaysOnTop);
        EXPECT_EQ(platform->IsItemChecked(Form1::AlwaysOnTop), on);
        EXPECT_EQ((GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0, on);
        RECT after;
        GetWindowRect(form, &after);
        // Changing bands is a change of z-order alone; the window must not move or resize.
        EXPECT_TRUE(EqualRect(&before, &after));
    }
}

TEST_F(Windows, CtrlAFromTheKeyboardTogglesAlwaysOnTop)
{
    platform->Start();
    SetForegroundWindow(Form1());
    // Injected keys go to whichever window is in front, and coming to the front may take some
    // messages, so the test waits for it before typing.
    ASSERT_TRUE(Pump([&] { return GetForegroundWindow() == Form1(); }));
    INPUT keys[4] = {};
    // Ctrl goes down before A and comes up after it, so that Ctrl is held when A arrives. The
    // first two entries are presses and the last two releases.
    const WORD codes[4] = {VK_CONTROL, 'A', 'A', VK_CONTROL};
    for (int i = 0; i < 4; ++i) {
        keys[i].type = INPUT_KEYBOARD;
        keys[i].ki.wVk = codes[i];
        keys[i].ki.dwFlags = i < 2 ? 0 : KEYEVENTF_KEYUP;
    }
    // SendInput returns how many events it inserted; fewer than four means that the keys were
    // blocked.
    ASSERT_EQ(SendInput(4, keys, sizeof(INPUT)), 4u);
    // The keys come back through the message queue, where Pump offers them to PreTranslate. The
    // command therefore runs some time after SendInput has returned.
    EXPECT_TRUE(Pump([&] { return platform->IsItemChecked(Form1::AlwaysOnTop); }));
}

TEST_F(Windows, TicksShowTheCompactCountWhileMinimised)
{
    platform->Start();
    ShowWindow(Form1(), SW_MINIMIZE);
    EXPECT_TRUE(platform->IsMinimised(WindowId::Form1));
    // The title is changed by a timer tick, not by minimising itself, so the loop has to run until
    // one arrives. The same holds for the way back after restoring.
    EXPECT_TRUE(Pump([&] { return TextOf(Form1()).rfind(L"D:", 0) == 0; }));
    ShowWindow(Form1(), SW_RESTORE);
    EXPECT_FALSE(platform->IsMinimised(WindowId::Form1));
    EXPECT_TRUE(Pump([&] { return TextOf(Form1()) == L"Tindrel"; }));
}

TEST_F(Windows, AboutWindowIsOneUnownedByTheMainWindowAndOffTheTaskbar)
{
    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    HWND about = Form2();
    ASSERT_NE(about, nullptr);
    EXPECT_TRUE(IsWindowVisible(about));
    EXPECT_EQ(TextOf(about), L"About Tindrel");
    // Showing it again while it is open must give the same window, not a second one.
    platform->ShowModeless(WindowId::Form2);
    EXPECT_EQ(Form2(), about);
    // The search goes on from the known window, so that one is passed over and null means that no
    // other follows it.
    EXPECT_EQ(FindWindowExW(nullptr, about, L"TindrelForm", L"About Tindrel"), nullptr);

    // Owned (so no taskbar button), but not by the main window, which would keep the
    // About window above it.
    HWND owner = GetWindow(about, GW_OWNER);
    // An owner keeps the window off the taskbar. It is a separate hidden window, so the two
    // visible ones can be raised above each other freely.
    EXPECT_NE(owner, nullptr);
    EXPECT_NE(owner, Form1());
    EXPECT_FALSE(IsWindowVisible(owner));
    const LONG exStyle = GetWindowLongW(about, GWL_EXSTYLE);
    EXPECT_FALSE(exStyle & (WS_EX_APPWINDOW | WS_EX_TOPMOST | WS_EX_TOOLWINDOW));
    const LONG style = GetWindowLongW(about, GWL_STYLE);
    EXPECT_TRUE(style & WS_SYSMENU);
    EXPECT_FALSE(style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME));
    EXPECT_EQ(GetMenu(about), nullptr);

    HWND exit = Control(Form2::Command1);
    EXPECT_EQ(GetWindowLongW(exit, GWL_STYLE) & BS_TYPEMASK, BS_DEFPUSHBUTTON);
    EXPECT_EQ(TextOf(exit), L"E&xit");
    // The dialog manager asks this to learn which button Enter presses. The high word says that
    // there is a default button and the low word gives its id.
    const LRESULT def = SendMessageW(about, DM_GETDEFID, 0, 0);
    EXPECT_EQ(HIWORD(def), DC_HASDEFID);
    EXPECT_EQ(LOWORD(def), GetDlgCtrlID(exit));
}

TEST_F(Windows, AboutWindowFocusStartsOnTheFrameAndTabsInOrder)
{
    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    HWND about = Form2();
    HWND frame = Control(Form2::Picture1);
    // The test waits for the focus with Pump, so it may arrive with a later message and need not
    // be set when ShowModeless returns.
    EXPECT_TRUE(Pump([&] { return GetFocus() == frame; })) << "focus on " << GetFocus();
    // The first stop stands at the end again, so the last step checks that Tab wraps round from
    // the button to the frame.
    HWND order[] = {frame, Control(Form2::Picture2), Control(Form2::Command1), frame};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GetNextDlgTabItem(about, order[i], FALSE), order[i + 1]) << i;
    for (ControlId label : {Form2::Label1, Form2::Label3, Form2::Label4, Form2::Label9})
        EXPECT_FALSE(GetWindowLongW(Control(label), GWL_STYLE) & WS_TABSTOP) << label.name;
}

TEST_F(Windows, AboutWindowKeysEnterAndAltXCloseEscapeDoesNot)
{
    struct Case {
        const char* key;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool closes;
    };
    // In lParam the low word is the repeat count, 1 here. Bit 24 marks an extended key, which
    // tells the keypad's Enter from the main one, and bit 29 says that Alt is held.
    const Case cases[] = {
        {"Enter", WM_KEYDOWN, VK_RETURN, 1, true},
        {"Keypad Enter", WM_KEYDOWN, VK_RETURN, 1 | (1 << 24), true},
        {"Escape", WM_KEYDOWN, VK_ESCAPE, 1, false},
        {"Alt+X", WM_SYSCHAR, 'x', 1 | (1 << 29), true},
    };
    platform->Start();
    for (const Case& c : cases) {
        platform->ShowModeless(WindowId::Form2);
        HWND frame = Control(Form2::Picture1);
        // Built by hand and given straight to PreTranslate, so neither the keyboard focus nor the
        // queue plays a part. It is addressed to the frame, a child, as a key press would be with
        // the focus there.
        MSG msg{frame, c.message, c.wParam, c.lParam, 0, {}};
        // True for Escape too: the key is consumed although it leaves the window open.
        EXPECT_TRUE(platform->PreTranslate(msg)) << c.key;
        EXPECT_EQ(Form2() == nullptr, c.closes) << c.key;
        EXPECT_NE(Form1(), nullptr) << c.key;
        // Closes the window that Escape left open. After the other keys it is already gone and the
        // call does nothing, so each case starts with a fresh window.
        platform->UnloadWindow(WindowId::Form2);
    }
    EXPECT_FALSE(QuitPosted());
}

TEST_F(Windows, ProgramEndsWhenTheLastWindowIsGone)
{
    platform->UnloadWindow(WindowId::Form2);  // absent: nothing happens
    EXPECT_FALSE(QuitPosted());

    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    // Closing the main window first shows that it is not special: the program runs on for as long
    // as the other window is there.
    SendMessageW(Form1(), WM_CLOSE, 0, 0);
    EXPECT_EQ(Form1(), nullptr);
    EXPECT_NE(Form2(), nullptr);
    EXPECT_FALSE(QuitPosted());
    SendMessageW(Form2(), WM_CLOSE, 0, 0);
    EXPECT_EQ(Form2(), nullptr);
    EXPECT_TRUE(QuitPosted());
    // This way of ending goes through the quit message and the message loop. The end function
    // given to the platform is not used for it.
    EXPECT_TRUE(endedWith.empty());
}

TEST_F(Windows, ClosedAboutWindowIsBuiltAfreshAndTheClockRunsOn)
{
    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    // Presses the button on the About window. That closes its own window, unlike the Exit item of
    // the main window's menu.
    Command(Form2::Command1);
    EXPECT_EQ(Form2(), nullptr);
    EXPECT_NE(Form1(), nullptr);
    EXPECT_FALSE(QuitPosted());
    platform->ShowModeless(WindowId::Form2);
    ASSERT_NE(Form2(), nullptr);
    // The second window must carry its described text again, which shows that its controls were
    // made anew with their content.
    EXPECT_EQ(TextOf(Control(Form2::Label9)),
              L"The Millennium is almost here...          Are your computers ready?");
}

TEST_F(Windows, ExitDestroysBothWindowsAndEndsAtOnce)
{
    // The platform is started twice, so it must also be fit for a new start after an exit. The
    // loop can go on because RecordEnd returns instead of ending the process.
    for (const bool aboutOpen : {false, true}) {
        endedWith.clear();
        platform->Start();
        if (aboutOpen)
            platform->ShowModeless(WindowId::Form2);
        Command(Form1::ExitButton);
        EXPECT_EQ(Form1(), nullptr);
        EXPECT_EQ(Form2(), nullptr) << "About open: " << aboutOpen;
        // Comparing the whole list checks that the end function was called once and with code 0; a
        // second call would make it longer.
        EXPECT_EQ(endedWith, std::vector<UINT>{0});
        // Drops a quit message if the exit left one, so that the next round does not begin with
        // it.
        QuitPosted();
    }
}

// Siblings in z-order: the order in which screen readers list them and the dialog manager
// tabs through them.
std::vector<HWND> ChildrenOf(HWND parent)
{
    std::vector<HWND> children;
    // GW_CHILD gives the child at the top of the z-order and GW_HWNDNEXT the one below it.
    // Grandchildren are not visited, so the labels in a picture box are listed under that box.
    for (HWND c = GetWindow(parent, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        children.push_back(c);
    return children;
}

TEST_F(Windows, ControlsAreOrderedAsTheyAreRead)
{
    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    struct Case {
        HWND container;
        std::vector<ControlId> children;
    };
    const Case cases[] = {
        {Form1(), {Form1::Picture1, Form1::Label5}},
        {Control(Form1::Picture1), {Form1::Label3, Form1::Label1, Form1::Label4, Form1::Label2}},
        // The frame comes before the logo beside it: the tab order starts on the frame.
        {Form2(), {Form2::Picture1, Form2::Picture2, Form2::Label4, Form2::Command1}},
        {Control(Form2::Picture1),
         {Form2::Label1, Form2::Label3, Form2::Label7, Form2::Label5, Form2::Label9}},
    };
    for (const Case& c : cases) {
        std::vector<HWND> expected;
        for (ControlId id : c.children)
            expected.push_back(Control(id));
        // Whole lists are compared, so a child window too many fails as well as one out of place.
        EXPECT_EQ(ChildrenOf(c.container), expected) << c.children.front().name;
    }
}

// What a screen reader is told of each window and control through MSAA, asked in-process
// as it asks when the focus arrives: the window's client object.
class Msaa : public Windows {
protected:
    void SetUp() override
    {
        Windows::SetUp();
        // MSAA hands out COM objects, so COM is needed on the thread that owns the windows and
        // also reads them.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    }
    void TearDown() override
    {
        // The windows go first, so that accessible objects they still hold are released while COM
        // is running.
        Windows::TearDown();
        CoUninitialize();
    }

    // The zero roles and empty strings stand for "not answered", so a property that cannot be read
    // fails its comparison.
    struct Read {
        long role = 0;
        std::wstring name, description;
        long state = 0;
    };

    static Read ReadClient(HWND hwnd)
    {
        Read read;
        IAccessible* object = nullptr;
        const HRESULT hr = AccessibleObjectFromWindow(hwnd, static_cast<DWORD>(OBJID_CLIENT),
                                                      __uuidof(IAccessible),
                                                      reinterpret_cast<void**>(&object));
        EXPECT_TRUE(SUCCEEDED(hr) && object) << std::hex << hr;
        if (!object)
            return read;
        VARIANT self;
        VariantInit(&self);
        // CHILDID_SELF asks about the object itself and not about one of its numbered children.
        self.vt = VT_I4;
        self.lVal = CHILDID_SELF;
        VARIANT v;
        VariantInit(&v);
        // A role may also come as a string, so the number is read only if the variant says that it
        // holds one.
        if (SUCCEEDED(object->get_accRole(self, &v)) && v.vt == VT_I4)
            read.role = v.lVal;
        VariantClear(&v);
        if (SUCCEEDED(object->get_accState(self, &v)) && v.vt == VT_I4)
            read.state = v.lVal;
        VariantClear(&v);
        BSTR text = nullptr;
        // Compared with S_OK and not tested by SUCCEEDED, because S_FALSE is a success code that
        // means there is no name.
        if (object->get_accName(self, &text) == S_OK && text)
            read.name = text;
        // Freeing a null string is allowed, so this needs no test. The pointer is then cleared, or
        // a failed second call would leave it on freed memory.
        SysFreeString(text);
        text = nullptr;
        if (object->get_accDescription(self, &text) == S_OK && text)
            read.description = text;
        SysFreeString(text);
        object->Release();
        return read;
    }

    std::wstring Lines(std::initializer_list<ControlId> labels) const
    {
        std::wstring lines;
        for (ControlId label : labels)
            lines += (lines.empty() ? L"" : L"\n") + TextOf(Control(label));
        return lines;
    }
};

TEST_F(Msaa, WindowsAndControlsHaveTheirRolesNamesAndDescriptions)
{
    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    // The expected text is taken from the labels as they are now. This test pumps no messages
    // until the cases are done, so no timer tick is dispatched by it in between.
    const std::wstring clock =
        Lines({Form1::Label3, Form1::Label1, Form1::Label4, Form1::Label2});
    const std::wstring details =
        Lines({Form2::Label1, Form2::Label3, Form2::Label7, Form2::Label5, Form2::Label9});
    struct Case {
        const char* what;
        HWND hwnd;
        long role;  // 0: the system's (Wine 8 calls labels and buttons "client" too)
        std::wstring name, description;
    };
    const Case cases[] = {
        // The main window keeps the system's client object, named by its title.
        {"Form1", Form1(), ROLE_SYSTEM_CLIENT, L"Tindrel", L""},
        {"Form1.Picture1", Control(Form1::Picture1), ROLE_SYSTEM_GROUPING, L"Clock", clock},
        {"Form1.Label1", Control(Form1::Label1), 0,
         TextOf(Control(Form1::Label1)), L""},
        {"Form2", Form2(), ROLE_SYSTEM_DIALOG, L"About Tindrel",
         details + L"\n" + TextOf(Control(Form2::Label4))},
        {"Form2.Picture1", Control(Form2::Picture1), ROLE_SYSTEM_GROUPING, L"Product details",
         details},
        {"Form2.Picture2", Control(Form2::Picture2), ROLE_SYSTEM_GRAPHIC, L"Tindrel", L""},
        {"Form2.Command1", Control(Form2::Command1), 0, L"Exit", L""},
    };
    for (const Case& c : cases) {
        const Read read = ReadClient(c.hwnd);
        if (c.role != 0) {
            EXPECT_EQ(read.role, c.role) << c.what;
        }
        EXPECT_EQ(read.name, c.name) << c.what;
        EXPECT_EQ(read.description, c.description) << c.what;
    }
    HWND frame = Control(Form2::Picture1);
    // The focus may need some messages to arrive; the focused state is asked for after that.
    ASSERT_TRUE(Pump([&] { return GetFocus() == frame; }));
    EXPECT_TRUE(ReadClient(frame).state & STATE_SYSTEM_FOCUSED);
}

TEST_F(Msaa, ThePanelIsReadAsItShowsWhenAsked)
{
    platform->Start();
    HWND panel = Control(Form1::Picture1);
    // The texts are set directly and read back without pumping, so a tick does not replace them. A
    // description stored when the window was built would still hold the old lines.
    platform->SetLabelText(Form1::Label1, "Friday, Dec 31 1999  -  11:59:59 PM");
    platform->SetLabelText(Form1::Label2, "Days: 0   Hours: 0   Minutes: 0   Seconds: 1");
    EXPECT_EQ(ReadClient(panel).description,
              L"Current Date and Time:\nFriday, Dec 31 1999  -  11:59:59 PM\n" +
                  TextOf(Control(Form1::Label4)) +
                  L"\nDays: 0   Hours: 0   Minutes: 0   Seconds: 1");
}

// COM's identity rules on what a screen reader is handed: whichever interface of the object
// it asks from, IUnknown is the object itself and IAccessible reads as we dress it, also on
// a copy of its list of children.
TEST_F(Msaa, EveryInterfaceLeadsBackToTheDressedObject)
{
    platform->Start();
    platform->ShowModeless(WindowId::Form2);
    // The role as seen from any interface of an object. It gives 0 if there is no way to
    // IAccessible or the role is not a number, which matches none of the expected roles.
    auto roleOf = [](IUnknown* from) {
        IAccessible* object = nullptr;
        long role = 0;
        if (SUCCEEDED(from->QueryInterface(__uuidof(IAccessible),
                                           reinterpret_cast<void**>(&object)))) {
            VARIANT self{}, v{};
            self.vt = VT_I4;
            self.lVal = CHILDID_SELF;
            if (SUCCEEDED(object->get_accRole(self, &v)) && v.vt == VT_I4)
                role = v.lVal;
            object->Release();
        }
        return role;
    };
    // COM identifies an object by the pointer it returns for IUnknown, so two interfaces belong to
    // one object if these addresses are equal. The result is no longer a counted reference and
    // must not be called through.
    auto identityOf = [](IUnknown* from) {
        IUnknown* identity = nullptr;
        from->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&identity));
        if (identity)
            identity->Release();  // compared as an address only
        return identity;
    };
    struct Case {
        const char* what;
        HWND hwnd;
        long role;
    };
    const Case cases[] = {
        {"Form2", Form2(), ROLE_SYSTEM_DIALOG},
        {"Form1.Picture1", Control(Form1::Picture1), ROLE_SYSTEM_GROUPING},
        {"Form2.Picture2", Control(Form2::Picture2), ROLE_SYSTEM_GRAPHIC},
    };
    // What the system's own objects offer besides IAccessible, and what clients ask for;
    // the last is IAccIdentity, which MinGW-w64 gives no __uuidof.
    const IID asked[] = {
        __uuidof(IUnknown),     __uuidof(IDispatch),  __uuidof(IAccessible),
        __uuidof(IEnumVARIANT), __uuidof(IOleWindow), __uuidof(IServiceProvider),
        {0x7852b78d, 0x1cfd, 0x41c1, {0xa6, 0x15, 0x9c, 0x0c, 0x85, 0x96, 0x0b, 0x5f}},
    };
    for (const Case& c : cases) {
        IAccessible* object = nullptr;
        ASSERT_TRUE(SUCCEEDED(AccessibleObjectFromWindow(c.hwnd, static_cast<DWORD>(OBJID_CLIENT),
                                                         __uuidof(IAccessible),
                                                         reinterpret_cast<void**>(&object))) &&
                    object)
            << c.what;
        IUnknown* identity = identityOf(object);
        ASSERT_EQ(roleOf(object), c.role) << c.what;
        for (const IID& iid : asked) {
            void* handed = nullptr;
            // Not each object offers each interface; a refused one is passed over, as the rule
            // concerns those that are handed out.
            if (FAILED(object->QueryInterface(iid, &handed)))
                continue;
            // Every COM interface begins with the methods of IUnknown, so the untyped pointer can
            // be used as one whatever was asked for.
            auto* unknown = static_cast<IUnknown*>(handed);
            // The inner brackets build a std::string first, to which the plain character pointer
            // can then be joined. The difference of the addresses is the position in the list
            // above.
            const std::string which = c.what + (", interface " + std::to_string(&iid - asked));
            EXPECT_EQ(identityOf(unknown), identity) << which;
            EXPECT_EQ(roleOf(unknown), c.role) << which;
            IEnumVARIANT* copy = nullptr;
            // Clone makes a new object, so its identity is not compared; it must still lead to the
            // same role. The interface test comes first because the cast is valid for an
            // IEnumVARIANT alone.
            if (IsEqualIID(iid, __uuidof(IEnumVARIANT)) &&
                SUCCEEDED(static_cast<IEnumVARIANT*>(handed)->Clone(&copy)) && copy) {
                EXPECT_EQ(roleOf(copy), c.role) << which << ", a copy of its list of children";
                copy->Release();
            }
            unknown->Release();
        }
        object->Release();
    }
}

TEST_F(Windows, NativeHandleIsTheMainWindow)
{
    // There is no window before Start, and the handle reads as 0.
    EXPECT_EQ(platform->GetNativeHandle(WindowId::Form1), 0u);
    platform->Start();
    EXPECT_EQ(platform->GetNativeHandle(WindowId::Form1), reinterpret_cast<NativeHandle>(Form1()));
    platform->SetWindowPos(platform->GetNativeHandle(WindowId::Form1), HwndTopmost, 0, 0, 0, 0,
                           SwpNoMove | SwpNoSize);
    EXPECT_TRUE(GetWindowLongW(Form1(), GWL_EXSTYLE) & WS_EX_TOPMOST);
}

// Another program (a tool that keeps windows on top) moves the window between the bands
// itself: the mark follows, and the next command flips the band the window is in.
TEST_F(Windows, AlwaysOnTopMarkFollowsAPlacementFromOutside)
{
    platform->Start();
    HWND form = Form1();
    const auto topmost = [&] { return (GetWindowLongW(form, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0; };
    // Reads the mark from the menu itself, apart from what IsItemChecked reports. GetMenuState
    // returns -1 for an unknown item, which has all bits set and would look checked, so it is
    // ruled out first.
    const auto marked = [&] {
        const UINT state = GetMenuState(GetMenu(form), platform->CommandId(Form1::AlwaysOnTop),
                                        MF_BYCOMMAND);
        return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
    };
    RECT before;
    GetWindowRect(form, &before);
    const struct {
        const char* what;
        HWND insertAfter;
        bool on;
    } cases[] = {{"put on top", HWND_TOPMOST, true}, {"taken off", HWND_NOTOPMOST, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Brings the window into the opposite band first, so that the placement below is a real
        // change. The first case needs no command; for "taken off" the window is in the normal
        // band after the first round, so a command raises it.
        if (topmost() == c.on)
            Command(Form1::AlwaysOnTop);
        ASSERT_NE(topmost(), c.on);
        ::SetWindowPos(form, c.insertAfter, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
        EXPECT_EQ(topmost(), c.on);
        EXPECT_EQ(marked(), c.on);
        EXPECT_EQ(platform->IsItemChecked(Form1::AlwaysOnTop), c.on);
        // The command must go by the band the window is in now: after "put on top" it takes the
        // window down, and after "taken off" it raises it.
        Command(Form1::AlwaysOnTop);
        EXPECT_EQ(topmost(), !c.on);
        EXPECT_EQ(marked(), !c.on);
        RECT after;
        GetWindowRect(form, &after);
        EXPECT_TRUE(EqualRect(&before, &after));
    }
}

TEST_F(Windows, FailedLaunchShowsTheSystemMessageWhileTheClockRunsOn)
{
    platform->Start();
    HWND label = Control(Form1::Label1);
    std::wstring message;
    bool ticked = false;
    // The message box is modal: a second thread reads it, watches the clock and closes it.
    std::thread reader([&] {
        // One deadline of 10 seconds for both waits, so that the thread ends, and join returns,
        // even if no box appears.
        const ULONGLONG end = GetTickCount64() + 10000;
        HWND box = nullptr;
        while (!box && GetTickCount64() < end) {
            // #32770 is the window class that Windows gives to dialogs, message boxes included.
            box = FindWindowW(L"#32770", L"Tindrel");
            Sleep(20);
        }
        if (!box)
            return;
        // The texts of the buttons, icon and message are joined, because the order of the box's
        // children is not relied on.
        for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
            message += TextOf(child) + L"|";
        // The label belongs to the main thread, which has to answer the request for its text. It
        // can, as the message box runs a message loop there.
        const std::wstring first = TextOf(label);
        while (!ticked && GetTickCount64() < end) {
            ticked = TextOf(label) != first;
            Sleep(50);
        }
        // Posted, so this thread does not wait for the box to close. It is sent even if no tick
        // was seen, since LaunchProgram would otherwise not return.
        PostMessageW(box, WM_COMMAND, IDOK, 0);
    });
    // Does not return until the box is closed, which is why the reader is started before this
    // call.
    platform->LaunchProgram("tindrel-missing.exe");
    // After the join the main thread may read message and ticked, which have no lock of their own.
    reader.join();
    EXPECT_NE(message.find(L"Cannot start \"tindrel-missing.exe\"."), std::wstring::npos)
        << Narrow(message);
    // The system's reason is looked up here as well, so the test does not depend on the language
    // of Windows.
    EXPECT_NE(message.find(SystemMessage(ERROR_FILE_NOT_FOUND)), std::wstring::npos)
        << Narrow(message);
    EXPECT_TRUE(ticked) << "no tick while the message was shown";
    EXPECT_NE(Form1(), nullptr);
    EXPECT_TRUE(endedWith.empty());
    EXPECT_FALSE(QuitPosted());
}

} // namespace
} // namespace tindrel::win32
