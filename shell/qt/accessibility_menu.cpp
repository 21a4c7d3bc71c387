// The menus of a window's menu bar, to a screen reader.
#include "shell/qt/accessibility_parts.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace tindrel {

namespace {

// A menu of the menu bar. The toolkit's own knows only plain menu items; this one also
// holds check boxes.
class MenuAccessible : public QAccessibleWidget, public Ours {
public:
    explicit MenuAccessible(QMenu* m) : QAccessibleWidget(m, QAccessible::PopupMenu) {}

    // Counts the menu's actions anew on each call, hidden ones and separators included, so the
    // indexes here, in child() and in indexOfChild() all refer to the same list.
    int childCount() const override { return static_cast<int>(menu()->actions().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> actions = menu()->actions();
        return index >= 0 && index < actions.size() ? InterfaceOf(actions[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // An object that is not an action casts to null, which the list does not hold, so the
        // answer is -1 as for a null child.
        return child ? static_cast<int>(menu()->actions().indexOf(qobject_cast<QAction*>(child->object())))
                     : -1;
    }

    // Its parent is its title in the menu bar.
    QAccessibleInterface* parent() const override
    {
        // The action that stands for this menu wherever it is attached; its place among the bar's
        // actions is the index of the title in the bar's interface.
        QAction* title = menu()->menuAction();
        for (QObject* o : title->associatedObjects()) {
            if (auto* bar = qobject_cast<QMenuBar*>(o)) {
                if (QAccessibleInterface* barInterface = InterfaceOf(bar))
                    return barInterface->child(static_cast<int>(bar->actions().indexOf(title)));
            }
        }
        // Reached when the menu hangs on no menu bar, or the bar has no interface.
        return QAccessibleWidget::parent();
    }

private:
    QMenu* menu() const { return static_cast<QMenu*>(widget()); }
};

// An item of a menu; one with a check mark is a check box, with its state.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface, public Ours {
public:
    explicit MenuItemAccessible(QAction* action) : action_(action) {}

    // False once the action is deleted or no menu holds it any more.
    bool isValid() const override { return action_ != nullptr && menu() != nullptr; }
    QObject* object() const override { return action_; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* parent() const override { return InterfaceOf(menu()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name: {
            QString caption = action_->text();
            // Doubled ampersands are set aside first, or the next step would strip them along with
            // the mnemonic marks: "Cut && &Paste" becomes "Cut \x01 &Paste", then "Cut \x01
            // Paste", then "Cut & Paste".
            caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
            caption.remove(QLatin1Char('&'));
            caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
            return caption;
        }
        case QAccessible::Accelerator:
            return action_->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        QMenu* m = menu();
        if (m == nullptr || !m->isVisible())
            return {};
        // The geometry is in the menu's own coordinates, while a screen reader expects screen
        // ones; a closed menu has already returned an empty rectangle.
        const QRect r = m->actionGeometry(action_);
        return QRect(m->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override
    {
        return action_->isCheckable() ? QAccessible::CheckBox : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenu* m = menu();
        // An item of a closed menu counts as invisible even when the action itself is shown.
        s.invisible = m == nullptr || !m->isVisible() || !action_->isVisible();
        s.disabled = !action_->isEnabled();
        s.focusable = !s.disabled;
        s.focused = m != nullptr && m->activeAction() == action_;
        s.checkable = action_->isCheckable();
        s.checked = action_->isChecked();
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        // The result travels as void*, so the cast must pick the action base explicitly; with
        // several bases, its address may differ from that of this.
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        // A check box offers toggle ahead of press; doAction() treats both alike.
        if (action_->isCheckable())
            return {toggleAction(), pressAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        // Goes through the action itself, so whatever is connected to its triggered signal runs as
        // for a click. Other names are ignored.
        if (name == toggleAction() || name == pressAction())
            action_->trigger();
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == pressAction() && !action_->shortcut().isEmpty())
            return {action_->shortcut().toString(QKeySequence::NativeText)};
        return {};
    }

private:
    QMenu* menu() const
    {
        if (action_ == nullptr)
            return nullptr;
        // Looked up at each call instead of stored, so an item taken out of its menu is noticed;
        // the first menu found is used.
        for (QObject* o : action_->associatedObjects()) {
            if (auto* m = qobject_cast<QMenu*>(o))
                return m;
        }
        return nullptr;
    }

    // Becomes null by itself when the action is destroyed, which isValid() and menu() test for.
    QPointer<QAction> action_;
};

} // namespace

// Factory in accessibility.cpp calls this for objects marked Kind::Menu; the toolkit's
// accessibility cache then owns the new interface.
QAccessibleInterface* NewMenuInterface(QMenu* menu) { return new MenuAccessible(menu); }

QAccessibleInterface* NewMenuItemInterface(QAction* item) { return new MenuItemAccessible(item); }

} // namespace tindrel
