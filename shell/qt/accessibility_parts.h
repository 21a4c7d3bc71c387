// What the accessibility files share: the windows' (accessibility.cpp) and the menus'
// (accessibility_menu.cpp).
#pragma once

#include <QAccessible>

class QAction;
class QMenu;

namespace tindrel {

// Every interface of ours is one of these too, so that one the toolkit made can be told
// from ours by one question.
class Ours {
public:
    virtual ~Ours() = default;
};

inline QAccessibleInterface* InterfaceOf(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

// A menu of the menu bar, which also holds check boxes; an item of it, a check box where
// it has a check mark; a menu's title in the bar.
QAccessibleInterface* NewMenuInterface(QMenu* menu);
QAccessibleInterface* NewMenuItemInterface(QAction* item);
QAccessibleInterface* NewMenuTitleInterface(QAction* title);

} // namespace tindrel
