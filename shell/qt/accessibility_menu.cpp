// The menus of a window's menu bar, to a screen reader.
#include "shell/qt/accessibility_parts.h"

#include <QAccessibleWidget>
#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace tindrel {

namespace {

// The menu or menu bar that shows `action`.
template <typename Holder>
Holder* HolderOf(QAction* action)
{
    if (action == nullptr)
        return nullptr;
    for (QObject* o : action->associatedObjects()) {
        if (auto* holder = qobject_cast<Holder*>(o))
            return holder;
    }
    return nullptr;
}

// Where `holder` shows `action` on the screen; nothing while it is hidden.
template <typename Holder>
QRect ScreenRect(Holder* holder, QAction* action)
{
    if (holder == nullptr || !holder->isVisible())
        return {};
    const QRect r = holder->actionGeometry(action);
    return QRect(holder->mapToGlobal(r.topLeft()), r.size());
}

// A menu of the menu bar. The toolkit's own knows only plain menu items; this one also
// holds check boxes.
class MenuAccessible : public QAccessibleWidget, public MadeByFactory {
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
        QAction* title = menu()->menuAction();
        if (HolderOf<QMenuBar>(title) != nullptr)
            return InterfaceOf(title);
        return QAccessibleWidget::parent();
    }

private:
    QMenu* menu() const { return static_cast<QMenu*>(widget()); }
};

// A caption as it is read: without the "&" that marks its access key.
QString Caption(const QAction& action)
{
    QString caption = action.text();
    caption.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    caption.remove(QLatin1Char('&'));
    caption.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return caption;
}

// A menu's title in the menu bar, with its menu below it. The toolkit keeps one interface
// for each action, made for whichever widget asked first: where the bar's overflow menu
// held the title for a moment while the window was laid out (the GTK theme's wider menu
// font on Qt 6.8), the title stayed that hidden menu's, unseen and with no menu below it,
// and a screen reader dropped the menu as coming from nowhere.
class MenuTitleAccessible : public QAccessibleInterface, public QAccessibleActionInterface, public MadeByFactory {
public:
    explicit MenuTitleAccessible(QAction* title) : title_(title) {}

    bool isValid() const override { return title_ != nullptr && bar() != nullptr; }
    QObject* object() const override { return title_; }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* m = child(0);
        return m != nullptr && m->rect().contains(x, y) ? m : nullptr;
    }
    QAccessibleInterface* parent() const override { return InterfaceOf(bar()); }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && menu() != nullptr ? InterfaceOf(menu()) : nullptr;
    }
    int childCount() const override { return menu() != nullptr ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr && menu() != nullptr && child->object() == menu() ? 0 : -1;
    }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return Caption(*title_);
        case QAccessible::Accelerator: {
            // Alt and the access key, as the menu bar takes it.
            const QString text = title_->text();
            for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < text.size();
                 i = text.indexOf(QLatin1Char('&'), i + 2)) {
                if (text.at(i + 1) != QLatin1Char('&'))
                    return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text.at(i + 1);
            }
            return {};
        }
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override { return ScreenRect(bar(), title_.data()); }

    QAccessible::Role role() const override { return QAccessible::MenuItem; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenuBar* b = bar();
        s.invisible = b == nullptr || !b->isVisible() || !title_->isVisible();
        s.disabled = !title_->isEnabled();
        s.focused = b != nullptr && b->activeAction() == title_;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override
    {
        if (!title_->isEnabled())
            return {};
        return {pressAction(), showMenuAction()};
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction() && name != showMenuAction())
            return;
        if (QMenu* m = menu(); m != nullptr && m->isVisible())
            m->hide();
        else if (QMenuBar* b = bar())
            b->setActiveAction(title_);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QMenuBar* bar() const { return HolderOf<QMenuBar>(title_); }
    QMenu* menu() const { return title_ != nullptr ? title_->menu<QMenu*>() : nullptr; }

    QPointer<QAction> title_;
};

// An item of a menu; one with a check mark is a check box, with its state.
class MenuItemAccessible : public QAccessibleInterface, public QAccessibleActionInterface, public MadeByFactory {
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
        case QAccessible::Name:
            return Caption(*action_);
        case QAccessible::Accelerator:
            return action_->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override { return ScreenRect(menu(), action_.data()); }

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
    QMenu* menu() const { return HolderOf<QMenu>(action_); }

    // Becomes null by itself when the action is destroyed, which isValid() and menu() test for.
    QPointer<QAction> action_;
};

} // namespace

// Factory in accessibility.cpp calls this for objects marked Kind::Menu; the toolkit's
// accessibility cache then owns the new interface.
QAccessibleInterface* NewMenuInterface(QMenu* menu) { return new MenuAccessible(menu); }

QAccessibleInterface* NewMenuItemInterface(QAction* item) { return new MenuItemAccessible(item); }

QAccessibleInterface* NewMenuTitleInterface(QAction* title) { return new MenuTitleAccessible(title); }

} // namespace tindrel
