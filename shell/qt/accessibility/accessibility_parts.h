// What the accessibility files share: the windows' (accessibility.cpp) and the menus'
// (accessibility_menu.cpp).
#pragma once

#include <QAccessible>

class QAction;
class QMenu;

namespace tindrel {

// Every interface that the factory (accessibility.cpp) makes is one of these too, so that
// an interface the toolkit made for an object before it was registered can be told from
// one of the factory's by one question, and dropped.
class MadeByFactory {
public:
    virtual ~MadeByFactory() = default;
};

inline QAccessibleInterface* InterfaceOf(QObject* o) { return QAccessible::queryAccessibleInterface(o); }

// A menu of the menu bar, which also holds check boxes; an item of it, a check box where
// it has a check mark; a menu's title in the bar.
QAccessibleInterface* NewMenuInterface(QMenu* menu);
QAccessibleInterface* NewMenuItemInterface(QAction* item);
QAccessibleInterface* NewMenuTitleInterface(QAction* title);

} // namespace tindrel
