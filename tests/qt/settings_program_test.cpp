#include "shell/qt/platform/settings_program.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>
#include <vector>

namespace tindrel {
namespace {

using Argv = std::vector<std::string>;

// One machine: its desktop, what is installed there and the command line that must result.
struct Case {
    const char* desktop;             // XDG_CURRENT_DESKTOP
    std::vector<std::string> installed;
    // The program first, then its arguments; empty when there is nothing to start.
    Argv expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.desktop << '"'; }

class DateTimeSettings : public ::testing::TestWithParam<Case> {};

TEST_P(DateTimeSettings, PicksTheDesktopsOwnToolElseTheFirstInstalled)
{
    const Case& c = GetParam();
    std::vector<std::string> asked;
    // Stands in for the search of PATH: a program counts as installed if the case lists it.
    const auto installed = [&](std::string_view program) {
        asked.emplace_back(program);
        return std::find(c.installed.begin(), c.installed.end(), program) != c.installed.end();
    };
    EXPECT_EQ(DateTimeSettingsCommand(c.desktop, installed), c.expected);
}

// Every program the table knows, each shipped by a Debian 12 or 13 package.
const std::vector<std::string> kEverything{"gnome-control-center", "budgie-control-center",
                                           "kcmshell6", "kcmshell5", "systemsettings",
                                           "cinnamon-settings", "mate-time-admin",
                                           "lxqt-admin-time", "time-admin"};

INSTANTIATE_TEST_SUITE_P(
    Desktops, DateTimeSettings,
    ::testing::Values(
        Case{"GNOME", kEverything, {"gnome-control-center", "datetime"}},
        Case{"ubuntu:GNOME", kEverything, {"gnome-control-center", "datetime"}},
        Case{"GNOME-Flashback:GNOME", kEverything, {"gnome-control-center", "datetime"}},
        Case{"Unity", kEverything, {"gnome-control-center", "datetime"}},
        Case{"Budgie:GNOME", kEverything, {"budgie-control-center", "datetime"}},
        // Budgie before its own settings program: GNOME's, the desk it names next.
        Case{"Budgie:GNOME", {"gnome-control-center", "time-admin"}, {"gnome-control-center", "datetime"}},
        Case{"Budgie", {"time-admin", "mate-time-admin"}, {"mate-time-admin"}},
        Case{"KDE", kEverything, {"kcmshell6", "kcm_clock"}},
        Case{"KDE", {"kcmshell5", "gnome-control-center"}, {"kcmshell5", "clock"}},
        // Plasma 6 recommends kcmshell6 only; its System Settings opens the same page.
        Case{"KDE", {"systemsettings", "gnome-control-center"}, {"systemsettings", "kcm_clock"}},
        Case{"X-Cinnamon", kEverything, {"cinnamon-settings", "calendar"}},
        Case{"MATE", kEverything, {"mate-time-admin"}},
        Case{"MATE", {"time-admin", "gnome-control-center"}, {"time-admin"}},
        Case{"LXQt", kEverything, {"lxqt-admin-time"}},
        Case{"LXDE", kEverything, {"time-admin"}},
        // Xfce has no tool of its own: GNOME's old system tools where installed, else
        // the first installed of all.
        Case{"XFCE", kEverything, {"time-admin"}},
        Case{"XFCE", {"mate-time-admin", "gnome-control-center"}, {"gnome-control-center", "datetime"}},
        // The desktop names are matched without regard to case.
        Case{"kde", kEverything, {"kcmshell6", "kcm_clock"}},
        // The desktop's own tool is missing: the first installed of all.
        Case{"GNOME", {"time-admin", "kcmshell5"}, {"kcmshell5", "clock"}},
        // Unknown, empty or odd desktop names: the first installed of all.
        Case{"Enlightenment", {"lxqt-admin-time", "mate-time-admin"}, {"mate-time-admin"}},
        Case{"", {"cinnamon-settings"}, {"cinnamon-settings", "calendar"}},
        Case{"::", {"kcmshell6"}, {"kcmshell6", "kcm_clock"}},
        // Nothing installed: nothing to start.
        Case{"XFCE", {}, {}},
        Case{"", {}, {}}));

TEST(DateTimeSettingsPrograms, EveryChoiceIsKnownForTheMessage)
{
    const std::vector<std::string> known = KnownDateTimeSettingsPrograms();
    for (const std::string& program : kEverything) {
        EXPECT_NE(std::find(known.begin(), known.end(), program), known.end()) << program;
        // With no desktop name and exactly one program installed, the fallback has to reach that
        // program, whatever its place in the order.
        const Argv argv = DateTimeSettingsCommand("", [&](std::string_view p) { return p == program; });
        ASSERT_FALSE(argv.empty()) << program;
        EXPECT_EQ(argv.front(), program);
    }
}

} // namespace
} // namespace tindrel
