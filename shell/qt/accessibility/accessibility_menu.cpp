// The menus of a window's menu bar, to a screen reader.
#include "shell/qt/accessibility/accessibility_parts.h"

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

    int childCount() const override { return static_cast<int>(menu()->actions().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QAction*> actions = menu()->actions();
        return index >= 0 && index < actions.size() ? InterfaceOf(actions[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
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

// An action as a screen reader finds it where `Holder` (a menu, the menu bar) shows it: its
// caption, its place, its state there, and the actions a reader may ask of it. What it
// holds, its access key, its role and what the reader's actions do are its kind's own.
template <typename Holder>
class ActionAccessible : public QAccessibleInterface, public QAccessibleActionInterface, public MadeByFactory {
public:
    explicit ActionAccessible(QAction* action) : action_(action) {}

    bool isValid() const override { return action_ != nullptr && holder() != nullptr; }
    QObject* object() const override { return action_; }
    QAccessibleInterface* parent() const override { return InterfaceOf(holder()); }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return Caption(*action_);
        case QAccessible::Accelerator:
            return accelerator();
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override { return ScreenRect(holder(), action()); }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        Holder* h = holder();
        s.invisible = h == nullptr || !h->isVisible() || !action_->isVisible();
        s.disabled = !action_->isEnabled();
        s.focused = h != nullptr && h->activeAction() == action_;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

protected:
    virtual QString accelerator() const = 0;

    QAction* action() const { return action_.data(); }
    Holder* holder() const { return HolderOf<Holder>(action()); }

private:
    QPointer<QAction> action_;
};

// A menu's title in the menu bar, with its menu below it. The toolkit keeps one interface
// for each action, made for whichever widget asked first: where the bar's overflow menu
// held the title for a moment while the window was laid out (the GTK theme's wider menu
// font on Qt 6.8), the title stayed that hidden menu's, unseen and with no menu below it,
// and a screen reader dropped the menu as coming from nowhere.
class MenuTitleAccessible : public ActionAccessible<QMenuBar> {
public:
    using ActionAccessible::ActionAccessible;

    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAccessibleInterface* m = child(0);
        return m != nullptr && m->rect().contains(x, y) ? m : nullptr;
    }
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 && menu() != nullptr ? InterfaceOf(menu()) : nullptr;
    }
    int childCount() const override { return menu() != nullptr ? 1 : 0; }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child != nullptr && menu() != nullptr && child->object() == menu() ? 0 : -1;
    }

    QAccessible::Role role() const override { return QAccessible::MenuItem; }

    QStringList actionNames() const override
    {
        if (!action()->isEnabled())
            return {};
        return {pressAction(), showMenuAction()};
    }
    void doAction(const QString& name) override
    {
        if (name != pressAction() && name != showMenuAction())
            return;
        if (QMenu* m = menu(); m != nullptr && m->isVisible())
            m->hide();
        else if (QMenuBar* b = holder())
            b->setActiveAction(action());
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Alt and the access key, as the menu bar takes it.
    QString accelerator() const override
    {
        const QString text = action()->text();
        for (qsizetype i = text.indexOf(QLatin1Char('&')); i >= 0 && i + 1 < text.size();
             i = text.indexOf(QLatin1Char('&'), i + 2)) {
            if (text.at(i + 1) != QLatin1Char('&'))
                return QKeySequence(Qt::ALT).toString(QKeySequence::NativeText) + text.at(i + 1);
        }
        return {};
    }

    QMenu* menu() const { return action() != nullptr ? action()->menu<QMenu*>() : nullptr; }
};

// An item of a menu; one with a check mark is a check box, with its state.
class MenuItemAccessible : public ActionAccessible<QMenu> {
public:
    using ActionAccessible::ActionAccessible;

    QAccessible::Role role() const override
    {
        return action()->isCheckable() ? QAccessible::CheckBox : QAccessible::MenuItem;
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = ActionAccessible::state();
        s.focusable = !s.disabled;
        s.checkable = action()->isCheckable();
        s.checked = action()->isChecked();
        return s;
    }

    QStringList actionNames() const override
    {
        if (action()->isCheckable())
            return {toggleAction(), pressAction()};
        return {pressAction()};
    }
    void doAction(const QString& name) override
    {
        if (name == toggleAction() || name == pressAction())
            action()->trigger();
    }
    QStringList keyBindingsForAction(const QString& name) const override
    {
        if (name == pressAction() && !action()->shortcut().isEmpty())
            return {action()->shortcut().toString(QKeySequence::NativeText)};
        return {};
    }

private:
    QString accelerator() const override { return action()->shortcut().toString(QKeySequence::NativeText); }
};

} // namespace

QAccessibleInterface* NewMenuInterface(QMenu* menu) { return new MenuAccessible(menu); }

QAccessibleInterface* NewMenuItemInterface(QAction* item) { return new MenuItemAccessible(item); }

QAccessibleInterface* NewMenuTitleInterface(QAction* title) { return new MenuTitleAccessible(title); }

} // namespace tindrel
