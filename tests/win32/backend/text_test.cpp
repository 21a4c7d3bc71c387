// Text at the edge of the Win32 layer, shortcuts and the twips and font arithmetic.
#include "about_window/form2.h"
#include "main_window/form1.h"
#include "shell/win32/form_window.h"
#include "shell/win32/launch.h"
#include "shell/win32/text.h"
#include "shell/win32/win32_platform.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tindrel::win32 {
namespace {

TEST(Text, Utf8AndUtf16RoundTrip)
{
    // The samples cover UTF-8 sequences of one to four bytes. U+00E4 takes the two bytes C3 A4,
    // and U+1F55B takes four bytes and, in 16-bit wchar_t, a surrogate pair, so a conversion that
    // works unit by unit fails on it.
    struct Case {
        const char* utf8;
        const wchar_t* utf16;
    };
    for (const Case& c : {Case{"", L""}, Case{"Tindrel", L"Tindrel"},
                          Case{"M\xC3\xA4rz", L"M\u00E4rz"},
                          Case{"\xE6\xB0\xB4\xE6\x9B\x9C\xE6\x97\xA5", L"\u6C34\u66DC\u65E5"},
                          Case{"\xF0\x9F\x95\x9B", L"\U0001F55B"}}) {
        EXPECT_EQ(Widen(c.utf8), c.utf16) << c.utf8;
        EXPECT_EQ(Narrow(c.utf16), c.utf8) << c.utf8;
    }
}

TEST(Text, MenuItemShowsItsShortcutAfterATab)
{
    // The tab is what makes a Windows menu align the shortcut in its own column. Without a
    // shortcut no tab may remain behind the caption.
    EXPECT_EQ(MenuItemText("&Set Date and Time", "Ctrl+S"), L"&Set Date and Time\tCtrl+S");
    EXPECT_EQ(MenuItemText("E&xit", ""), L"E&xit");
}

TEST(Text, ShortcutsBecomeControlKeyAccelerators)
{
    const auto s = AcceleratorFor("Ctrl+S", 101);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(s->fVirt, FCONTROL | FVIRTKEY);
    EXPECT_EQ(s->key, 'S');
    EXPECT_EQ(s->cmd, 101);
    // The form accepted above is "Ctrl+" and one capital letter. A missing key, another modifier,
    // a lower-case letter or a bare letter yields no accelerator.
    for (const char* none : {"", "Alt+X", "Ctrl+", "Ctrl+s", "S"})
        EXPECT_FALSE(AcceleratorFor(none, 1).has_value()) << none;
}

// The layout has always been MulDiv's: every length the windows describe keeps its pixels
// at every dpi they are tested at.
TEST(Geometry, TwipsGiveTheWindowsThePixelsMulDivGives)
{
    for (const WindowDesc* d : {&Form1Description(), &Form2Description()}) {
        // Every dpi in the range is tried, not just the usual steps, because rounding differences
        // show up at odd values.
        for (int dpi = 96; dpi <= 192; ++dpi) {
            for (const int twips : {d->clientWidth, d->clientHeight})
                EXPECT_EQ(TwipsToPixels(twips, dpi), MulDiv(twips, dpi, 1440)) << twips << " at " << dpi;
            for (const ControlDesc& c : d->controls)
                for (const int twips : {c.left, c.top, c.width, c.height})
                    EXPECT_EQ(TwipsToPixels(twips, dpi), MulDiv(twips, dpi, 1440))
                        << c.name << " " << twips << " at " << dpi;
        }
    }
}

TEST(Geometry, FontHeightsFollowTheDpi)
{
    // A point is 1/72 inch: 8.25 * 96 / 72 = 11 exactly, and 8.25 * 120 / 72 = 13.75, which rounds
    // to 14. The minus sign asks GDI for a character height instead of a cell height.
    EXPECT_EQ(FontHeight(8.25, 96), -11);
    EXPECT_EQ(FontHeight(8.25, 120), -14);
}

TEST(Launch, BareProgramNamesComeFromTheSystemFolder)
{
    struct Case {
        const char* line;
        const wchar_t* folder;
        const wchar_t* path;
    };
    // The second folder already ends in a backslash and must not get another one. The third line
    // names a full path, so the folder plays no part. The command line keeps its program name and
    // arguments in each case.
    for (const Case& c : {
             Case{"control.exe timedate.cpl", L"C:\\windows\\system32",
                  L"C:\\windows\\system32\\control.exe"},
             Case{"control.exe timedate.cpl", L"C:\\", L"C:\\control.exe"},
             Case{"C:\\tools\\other.exe x", L"C:\\windows\\system32", L"C:\\tools\\other.exe"},
         }) {
        const LaunchTarget t = ResolveLaunch(c.line, c.folder);
        EXPECT_EQ(t.applicationPath, c.path);
        EXPECT_EQ(t.commandLine, Widen(c.line));
    }
}

TEST(Launch, ProgramInTheCurrentFolderIsNeverStarted)
{
    wchar_t temp[MAX_PATH];
    ASSERT_NE(GetTempPathW(MAX_PATH, temp), 0u);
    const std::wstring folder = std::wstring(temp) + L"tindrel-planted";
    CreateDirectoryW(folder.c_str(), nullptr);
    {
        // Not a program at all: were it found, the start would fail with a format error.
        std::ofstream planted(std::filesystem::path(folder + L"\\tindrel-planted.exe"),
                              std::ios::binary);
        planted << "MZ not a program";
    }
    wchar_t previous[MAX_PATH];
    GetCurrentDirectoryW(MAX_PATH, previous);
    ASSERT_TRUE(SetCurrentDirectoryW(folder.c_str()));
    const DWORD error = StartProgram("tindrel-planted.exe");
    // The old folder is restored before the clean-up, since Windows does not remove a directory
    // that is a process's current one.
    SetCurrentDirectoryW(previous);
    DeleteFileW((folder + L"\\tindrel-planted.exe").c_str());
    RemoveDirectoryW(folder.c_str());
    EXPECT_EQ(error, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(Launch, SystemProgramStartsAndIsNotWaitedFor)
{
    EXPECT_EQ(StartProgram("cmd.exe /c exit 0"), static_cast<DWORD>(ERROR_SUCCESS));
}

TEST(Launch, FailureTextNamesTheProgramAndTheReason)
{
    const std::wstring text = LaunchFailureText("control.exe timedate.cpl", ERROR_FILE_NOT_FOUND);
    // rfind from position 0 can match at the start alone, so this is a "starts with" test.
    EXPECT_EQ(text.rfind(L"Cannot start \"control.exe timedate.cpl\".\n\n", 0), 0u) << Narrow(text);
    // The prefix checked above is 42 characters long, so a length over 45 means that some reason
    // text follows it.
    EXPECT_GT(text.size(), 45u) << "no system text: " << Narrow(text);
}

} // namespace
} // namespace tindrel::win32
