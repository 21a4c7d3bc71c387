/*
 * Checks which program and arguments are chosen to open a desktop's date and time settings.
 * DateTimeSettingsCommand gets the desktop name and a function that tells whether a program is
 * installed, so the tests supply made-up machines and depend on nothing installed. A table of
 * cases covers the desktop's own tool, the fallback to others and the empty result. A last test
 * ties the choices to the list of known programs, so that none can be chosen and yet be absent
 * from that list.
 */
#include "shell/qt/settings_program.h"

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

// Every program that may be chosen. The last test walks this list, so a new choice belongs here as
// well.
const std::vector<std::string> kEverything{"gnome-control-center", "kcmshell6", "kcmshell5",
                                           "xfce4-datetime-settings", "cinnamon-settings",
                                           "time-admin"};

// The order of preference is the function's own, not that of the installed list: GNOME with
// time-admin and kcmshell5 gives kcmshell5. A desktop may have several tools: KDE without
// kcmshell6 takes kcmshell5, with the argument "clock" instead of "kcm_clock", and prefers it to
// an installed gnome-control-center.
INSTANTIATE_TEST_SUITE_P(
    Desktops, DateTimeSettings,
    ::testing::Values(
        Case{"GNOME", kEverything, {"gnome-control-center", "datetime"}},
        Case{"ubuntu:GNOME", kEverything, {"gnome-control-center", "datetime"}},
        Case{"Unity", kEverything, {"gnome-control-center", "datetime"}},
        Case{"Budgie:GNOME", kEverything, {"gnome-control-center", "datetime"}},
        Case{"KDE", kEverything, {"kcmshell6", "kcm_clock"}},
        Case{"KDE", {"kcmshell5", "gnome-control-center"}, {"kcmshell5", "clock"}},
        Case{"XFCE", kEverything, {"xfce4-datetime-settings"}},
        Case{"XFCE", {"time-admin", "gnome-control-center"}, {"time-admin"}},
        Case{"X-Cinnamon", kEverything, {"cinnamon-settings", "calendar"}},
        Case{"MATE", kEverything, {"time-admin"}},
        // The desktop names are matched without regard to case.
        Case{"kde", kEverything, {"kcmshell6", "kcm_clock"}},
        // The desktop's own tool is missing: the first installed of all.
        Case{"GNOME", {"time-admin", "kcmshell5"}, {"kcmshell5", "clock"}},
        // Unknown, empty or odd desktop names: the first installed of all.
        Case{"LXQt", {"xfce4-datetime-settings", "time-admin"}, {"xfce4-datetime-settings"}},
        Case{"", {"cinnamon-settings"}, {"cinnamon-settings", "calendar"}},
        Case{"::", {"kcmshell6"}, {"kcmshell6", "kcm_clock"}},
        // Nothing installed: nothing to start.
        Case{"GNOME", {}, {}},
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
