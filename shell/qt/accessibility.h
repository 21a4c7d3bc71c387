// What a screen reader finds in a window: roles, names and reading order, taken from the
// window's description. It changes nothing on screen.
#pragma once

class QAction;

namespace tindrel {

class FormWindow;

// Gives the window's objects their roles and names and puts its controls, in each
// container, in the order they are read on screen. Call once the controls are built.
void MakeReadable(FormWindow& window);

// Tells readers that the check item's mark has changed, as the toolkit tells it of its own
// check boxes (it tells nothing of an item's).
void TellChecked(QAction* item);

} // namespace tindrel
