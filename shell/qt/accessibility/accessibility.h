// What a screen reader finds in a window: roles, names and reading order, taken from the
// window's description. It changes nothing on screen.
#pragma once

#include "shell/description.h"

#include <vector>

class QAction;
class QMenuBar;
class QWidget;

namespace tindrel {

// What a window built, handed over as it builds: each control with the description it
// came from.
struct BuiltControl {
    const ControlDesc* desc = nullptr;
    QWidget* widget = nullptr;
    QWidget* inside = nullptr;  // a picture box's: the widget inside its border, which holds its children
};

struct BuiltWindow {
    const WindowDesc* desc = nullptr;
    QWidget* window = nullptr;
    QWidget* client = nullptr;     // the area the description measures
    QMenuBar* menuBar = nullptr;   // none without menus
    std::vector<BuiltControl> controls{};  // in creation order; timers have no widget and are left out
};

// Gives the window's objects their roles and names and puts its controls, in each
// container, in the order they are read on screen. Call once the window is built.
void MakeReadable(const BuiltWindow& window);

// Tells readers that the check item's mark has changed, as the toolkit tells it of its own
// check boxes (it tells nothing of an item's).
void TellChecked(QAction* item);

} // namespace tindrel
