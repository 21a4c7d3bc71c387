// What a screen reader finds in a window: roles, names and reading order, taken from the
// window's description. It changes nothing on screen.
#pragma once

class QLabel;

namespace tindrel {

class FormWindow;

// Gives the window's objects their roles and names and puts its controls, in each
// container, in the order they are read on screen. Call once the controls are built.
void MakeReadable(FormWindow& window);

// Call when a label shows new text: a frame is labelled by its lines, and a reader that
// keeps what it has read learns here that they changed. Nothing is spoken for it.
void AnnounceTextChange(QLabel* label);

} // namespace tindrel
