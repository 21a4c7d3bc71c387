// GTK, which Qt's GTK3 platform theme brings in on GNOME-family desks, hears of a theme
// chosen on the desk through GLib's default main context. The clock runs Qt's own event
// loop rather than GLib's (QT_NO_GLIB, start_up.cpp: GLib's kept memory on every tick while
// minimised), so nothing would run that context and the theme's change would never arrive.
#pragma once

class QObject;

namespace tindrel {

// Runs GLib's default context from Qt's event loop whenever one of its descriptors is
// ready, or its next timeout is due; where GTK is not in the process, does nothing.
void FollowGtkSettings(QObject* parent);

} // namespace tindrel
