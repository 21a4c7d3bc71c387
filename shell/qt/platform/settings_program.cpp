#include "shell/qt/platform/settings_program.h"

#include <algorithm>
#include <cctype>

namespace tindrel {

namespace {

struct Tool {
    std::vector<std::string_view> desktops;  // XDG_CURRENT_DESKTOP entries, upper case
    std::vector<std::string_view> argv;       // program first
};

// In order of preference when the desktop is unknown. Each desk's own tool, as its Debian
// packages ship it (Debian 12 and 13); Xfce has none, and takes GNOME's old system tools
// where they are installed, as LXDE recommends them.
const std::vector<Tool> kTools{
    // GNOME 46 and later take the old panel name to the page inside their System panel.
    Tool{{"GNOME", "UNITY", "POP"}, {"gnome-control-center", "datetime"}},
    // Budgie names GNOME after itself, whose tool it used before it had its own.
    Tool{{"BUDGIE", "BUDGIE-DESKTOP"}, {"budgie-control-center", "datetime"}},
    Tool{{"KDE"}, {"kcmshell6", "kcm_clock"}},
    Tool{{"KDE"}, {"kcmshell5", "clock"}},
    // Plasma's own entry for the page; kcmshell6 is only recommended with Plasma 6.
    Tool{{"KDE"}, {"systemsettings", "kcm_clock"}},
    Tool{{"X-CINNAMON", "CINNAMON"}, {"cinnamon-settings", "calendar"}},
    Tool{{"MATE"}, {"mate-time-admin"}},
    Tool{{"LXQT"}, {"lxqt-admin-time"}},
    Tool{{"XFCE", "LXDE", "MATE"}, {"time-admin"}},
};

std::string Upper(std::string_view s)
{
    std::string r(s);
    std::transform(r.begin(), r.end(), r.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return r;
}

// XDG_CURRENT_DESKTOP is a colon-separated list, most specific first.
std::vector<std::string> DesktopNames(std::string_view value)
{
    std::vector<std::string> names;
    while (!value.empty()) {
        const size_t colon = value.find(':');
        const std::string_view name = value.substr(0, colon);
        if (!name.empty())
            names.push_back(Upper(name));
        value = colon == std::string_view::npos ? std::string_view{} : value.substr(colon + 1);
    }
    return names;
}

std::vector<std::string> Argv(const Tool& tool)
{
    return {tool.argv.begin(), tool.argv.end()};
}

} // namespace

std::vector<std::string> DateTimeSettingsCommand(std::string_view currentDesktop,
                                                 const IsInstalled& installed)
{
    for (const std::string& desktop : DesktopNames(currentDesktop)) {
        for (const Tool& tool : kTools) {
            const bool forDesktop = std::find(tool.desktops.begin(), tool.desktops.end(),
                                              desktop) != tool.desktops.end();
            if (forDesktop && installed(tool.argv.front()))
                return Argv(tool);
        }
    }
    for (const Tool& tool : kTools) {
        if (installed(tool.argv.front()))
            return Argv(tool);
    }
    return {};
}

std::vector<std::string> KnownDateTimeSettingsPrograms()
{
    std::vector<std::string> programs;
    for (const Tool& tool : kTools)
        programs.emplace_back(tool.argv.front());
    return programs;
}

} // namespace tindrel
