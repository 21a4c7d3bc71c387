// Which program stands on Linux for the Windows date and time settings.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tindrel {

// Whether a program of that name can be found on PATH.
using IsInstalled = std::function<bool(std::string_view program)>;

// The argument list (program first) that opens the date and time settings of the desktop
// named by XDG_CURRENT_DESKTOP ("GNOME", "ubuntu:GNOME", "KDE", ...), or, when that
// desktop's tool is missing or the desktop is unknown, of the first known desktop whose
// tool is installed. Empty when none is installed.
std::vector<std::string> DateTimeSettingsCommand(std::string_view currentDesktop,
                                                 const IsInstalled& installed);

// Every program the choice above can name, for messages.
std::vector<std::string> KnownDateTimeSettingsPrograms();

} // namespace tindrel
