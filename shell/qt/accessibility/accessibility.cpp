#include "shell/qt/accessibility/accessibility.h"

#include "shell/qt/accessibility/accessibility_parts.h"
#include "shell/qt/qt_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QFontMetrics>
#include <QHash>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

namespace tindrel {

namespace {

// A frame is a picture box that holds lines. Readers keep the text of a relation for a while
// (Orca 48, for up to a minute) but ask for text anew each time: a frame whose lines change
// (the clock's) offers them as its text; one whose lines are fixed is labelled by them,
// which every reader reads in full. A button is the toolkit's own, known here only for its
// place in the reading order.
enum class Kind { Window, Container, Frame, LiveFrame, Lines, Image, Label, Button, Menu, MenuItem };

Kind KindOf(const ControlDesc& c)
{
    switch (c.kind) {
    case ControlKind::PictureBox:
        if (c.picture != Picture::None)
            return Kind::Image;
        return c.liveLines ? Kind::LiveFrame : Kind::Frame;
    case ControlKind::Label:
        return Kind::Label;
    case ControlKind::CommandButton:
    case ControlKind::PeriodicTimer:
        break;
    }
    return Kind::Button;
}

// A window as its readers find it: what it handed over as it was built.
struct Parts {
    // The container of a control that is not inside a picture box.
    static constexpr std::size_t kClient = SIZE_MAX;

    struct Control {
        const ControlDesc* desc;
        QPointer<QWidget> widget;
        QPointer<QWidget> inside;
        std::size_t container;  // the picture box that holds it, or kClient
    };

    // The controls that a container (kClient, or a picture box) holds, in reading order.
    QList<std::size_t> Held(std::size_t container) const
    {
        QList<std::size_t> held;
        for (std::size_t i = 0; i < controls.size(); ++i) {
            if (controls[i].container == container && controls[i].widget != nullptr)
                held.push_back(i);
        }
        std::stable_sort(held.begin(), held.end(), [this](std::size_t a, std::size_t b) {
            return ReadingPlace(*desc, controls[a].desc->name) < ReadingPlace(*desc, controls[b].desc->name);
        });
        return held;
    }

    QList<QWidget*> HeldWidgets(std::size_t container) const
    {
        QList<QWidget*> widgets;
        for (std::size_t i : Held(container))
            widgets.push_back(controls[i].widget);
        return widgets;
    }

    // Everything a container reads, top to bottom: the texts of its labels.
    QStringList Lines(std::size_t container) const
    {
        QStringList lines;
        for (std::size_t i : Held(container)) {
            if (auto* label = qobject_cast<QLabel*>(controls[i].widget.data()))
                lines << label->text();
            else if (controls[i].inside != nullptr)
                lines << Lines(i);
        }
        return lines;
    }

    QString WholeText(std::size_t container) const { return Lines(container).join(QLatin1Char('\n')); }

    // What a screen reader calls a picture box; empty where it has no name.
    QString AccessibleName(std::size_t control) const { return Text(controls[control].desc->accessibleName); }

    const WindowDesc* desc = nullptr;
    QPointer<QWidget> window;
    QPointer<QWidget> client;
    QPointer<QMenuBar> bar;
    std::vector<Control> controls;
};

using SharedParts = std::shared_ptr<const Parts>;

// What each registered object is to a screen reader, and the window it belongs to. Kept
// here rather than on the object, as the interface for it may be asked for before the
// window is finished; forgotten when the object goes. Never destroyed: objects may go
// while the program ends.
struct Entry {
    Kind kind;
    SharedParts parts;
    std::size_t control = Parts::kClient;  // a control's, or the picture box whose inside it is
};

QHash<const QObject*, Entry>& Registry()
{
    static auto* const registry = new QHash<const QObject*, Entry>;
    return *registry;
}

// The whole text, read only: no caret, no selection.
class ReadOnlyText : public QAccessibleTextInterface {
public:
    virtual QString wholeText() const = 0;

    void selection(int, int* start, int* end) const override { *start = *end = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int start, int end) const override
    {
        const QString all = wholeText();
        if (end < 0 || end > all.size())
            end = static_cast<int>(all.size());
        start = std::clamp(start, 0, end);
        return all.mid(start, end - start);
    }
    int characterCount() const override { return static_cast<int>(wholeText().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int offset, int* start, int* end) const override
    {
        *start = *end = offset;
        return {};
    }
};

// An object whose children are the widgets it lists, in that order.
class ListedAccessible : public QAccessibleWidget, public MadeByFactory {
public:
    ListedAccessible(QWidget* w, QAccessible::Role role, SharedParts parts)
        : QAccessibleWidget(w, role), parts_(std::move(parts))
    {
    }

    int childCount() const override { return static_cast<int>(children().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QWidget*> c = children();
        return index >= 0 && index < c.size() ? InterfaceOf(c[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child ? static_cast<int>(children().indexOf(child->object())) : -1;
    }

protected:
    virtual QList<QWidget*> children() const = 0;

    const Parts& parts() const { return *parts_; }

private:
    SharedParts parts_;
};

// A container of controls read in their screen order: the window's client area (a filler)
// or a frame (a named grouping), labelled by its lines or offering them as its text.
class ContainerAccessible : public ListedAccessible, public ReadOnlyText {
public:
    // `container`: Parts::kClient, or the frame's place among the controls.
    ContainerAccessible(QWidget* w, Kind kind, SharedParts parts, std::size_t container)
        : ListedAccessible(w, kind == Kind::Container ? QAccessible::Client : QAccessible::Grouping,
                           std::move(parts)),
          kind_(kind), container_(container)
    {
    }

    using ReadOnlyText::text;
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && kind_ != Kind::Container) {
            if (const QString name = parts().AccessibleName(container_); !name.isEmpty())
                return name;
        }
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface && kind_ == Kind::LiveFrame)
            return static_cast<QAccessibleTextInterface*>(this);
        return ListedAccessible::interface_cast(t);
    }

    // The lines, read when asked.
    QString wholeText() const override { return parts().WholeText(container_); }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> rels;
        if (kind_ == Kind::Frame && (match & QAccessible::Label)) {
            if (QWidget* inside = parts().controls[container_].inside)
                rels.append({InterfaceOf(inside), QAccessible::Label});
        }
        return rels;
    }

private:
    QList<QWidget*> children() const override { return parts().HeldWidgets(container_); }

    Kind kind_;
    std::size_t container_;
};

// The role AT-SPI calls a frame: Qt 6.4 gives it to Border, Qt 6.8 only to Window.
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
constexpr QAccessible::Role kFrameRole = QAccessible::Window;
#else
constexpr QAccessible::Role kFrameRole = QAccessible::Border;
#endif

// The window: a frame, or a dialog whose description is its text; its menu bar comes
// before its client area, as on screen.
class WindowAccessible : public ListedAccessible {
public:
    WindowAccessible(QWidget* w, SharedParts parts)
        : ListedAccessible(w, parts->desc->dialog ? QAccessible::Dialog : kFrameRole, parts)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && role() == QAccessible::Dialog)
            return parts().WholeText(Parts::kClient);
        return QAccessibleWidget::text(t);
    }

private:
    QList<QWidget*> children() const override
    {
        QList<QWidget*> c;
        if (parts().bar != nullptr)
            c << parts().bar;
        if (parts().client != nullptr)
            c << parts().client;
        return c;
    }
};

// The logo: an image named after the product, with nothing inside.
class ImageAccessible : public QAccessibleWidget, public MadeByFactory {
public:
    ImageAccessible(QWidget* w, SharedParts parts, std::size_t control)
        : QAccessibleWidget(w, QAccessible::Graphic), parts_(std::move(parts)), control_(control)
    {
    }

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            if (const QString name = parts_->AccessibleName(control_); !name.isEmpty())
                return name;
        }
        return QAccessibleWidget::text(t);
    }

private:
    SharedParts parts_;
    std::size_t control_;
};

// A widget whose text is offered through the text interface as well as its name.
class ReadOnlyTextWidget : public QAccessibleWidget, public ReadOnlyText, public MadeByFactory {
public:
    ReadOnlyTextWidget(QWidget* w, QAccessible::Role role, SharedParts parts, std::size_t control)
        : QAccessibleWidget(w, role), parts_(std::move(parts)), control_(control)
    {
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

protected:
    const Parts& parts() const { return *parts_; }
    std::size_t control() const { return control_; }

private:
    SharedParts parts_;
    std::size_t control_;
};

// The inside of a frame of fixed lines, as the frame's label: the text of its lines. It is
// not a child of the frame (its lines are), so nothing is read twice.
class LinesAccessible : public ReadOnlyTextWidget {
public:
    // `frame`: the frame's place among the controls.
    LinesAccessible(QWidget* w, SharedParts parts, std::size_t frame)
        : ReadOnlyTextWidget(w, QAccessible::Client, std::move(parts), frame)
    {
    }
    using ReadOnlyText::text;
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return wholeText();
        return QAccessibleWidget::text(t);
    }
    QString wholeText() const override { return parts().WholeText(control()); }

    QAccessibleInterface* parent() const override { return InterfaceOf(frame()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> rels;
        if (match & QAccessible::Labelled)
            rels.append({InterfaceOf(frame()), QAccessible::Labelled});
        return rels;
    }

private:
    QWidget* frame() const { return parts().controls[control()].widget; }
};

// A label: its text as its name and through the text interface, read only. Inside a
// frame, the frame is its parent.
class LabelAccessible : public ReadOnlyTextWidget {
public:
    LabelAccessible(QLabel* w, SharedParts parts, std::size_t control)
        : ReadOnlyTextWidget(w, QAccessible::StaticText, std::move(parts), control)
    {
    }

    QAccessibleInterface* parent() const override
    {
        if (const Parts::Control* box = frame())
            return InterfaceOf(box->widget);
        return QAccessibleWidget::parent();
    }

    using ReadOnlyText::text;
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return label()->text();
        return QAccessibleWidget::text(t);
    }
    QString wholeText() const override { return label()->text(); }

    // The lines of a frame of fixed lines are read as the frame's label, not again on
    // their own.
    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> rels;
        const Parts::Control* box = frame();
        if (box != nullptr && KindOf(*box->desc) == Kind::Frame && (match & QAccessible::Labelled))
            rels.append({InterfaceOf(box->widget), QAccessible::Labelled});
        return rels;
    }

    QRect characterRect(int offset) const override
    {
        // On the first line, which is all a label of one line's height shows.
        const QString all = label()->text();
        if (offset < 0 || offset >= all.size())
            return {};
        const QFontMetrics metrics(label()->font());
        const QRect inside = label()->contentsRect();
        const QRect local(inside.left() + metrics.horizontalAdvance(all.left(offset)), inside.top(),
                          metrics.horizontalAdvance(all.at(offset)), metrics.height());
        return QRect(label()->mapToGlobal(local.topLeft()), local.size());
    }

private:
    QLabel* label() const { return static_cast<QLabel*>(widget()); }

    // The picture box that holds the label, if any.
    const Parts::Control* frame() const
    {
        const std::size_t box = parts().controls[control()].container;
        return box != Parts::kClient ? &parts().controls[box] : nullptr;
    }
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    const auto found = object != nullptr ? Registry().constFind(object) : Registry().constEnd();
    if (found == Registry().constEnd())
        return nullptr;
    const Entry& e = *found;
    auto* w = qobject_cast<QWidget*>(object);
    switch (e.kind) {
    case Kind::Window:
        return new WindowAccessible(w, e.parts);
    case Kind::Container:
    case Kind::Frame:
    case Kind::LiveFrame:
        return new ContainerAccessible(w, e.kind, e.parts, e.control);
    case Kind::Lines:
        return new LinesAccessible(w, e.parts, e.control);
    case Kind::Image:
        return new ImageAccessible(w, e.parts, e.control);
    case Kind::Label:
        return new LabelAccessible(static_cast<QLabel*>(w), e.parts, e.control);
    case Kind::Button:
        return nullptr;
    case Kind::Menu:
        return NewMenuInterface(static_cast<QMenu*>(object));
    case Kind::MenuItem: {
        // Decided when asked, not when registered: the bar's overflow menu holds a title
        // that does not fit for a while, and shows it as one of its items.
        auto* action = static_cast<QAction*>(object);
        return action->menu<QMenu*>() != nullptr ? NewMenuTitleInterface(action)
                                                 : NewMenuItemInterface(action);
    }
    }
    return nullptr;
}

void Register(QObject* o, Entry entry)
{
    const Kind kind = entry.kind;
    if (!Registry().contains(o))
        QObject::connect(o, &QObject::destroyed, [o] { Registry().remove(o); });
    Registry().insert(o, std::move(entry));
    if (kind == Kind::Button)
        return;
    // An interface the toolkit made for it while the window was being built is dropped;
    // the next one asked for is the factory's. (The toolkit makes them also while no
    // reader is there: a label's new text makes one, to tell of it.)
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    if (iface != nullptr && dynamic_cast<MadeByFactory*>(iface) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace

void MakeReadable(const BuiltWindow& built)
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;

    auto parts = std::make_shared<Parts>();
    parts->desc = built.desc;
    parts->window = built.window;
    parts->client = built.client;
    parts->bar = built.menuBar;
    // A control is inside the picture box its description names, else in the client area.
    for (const BuiltControl& c : built.controls) {
        std::size_t container = Parts::kClient;
        for (std::size_t i = 0; i < parts->controls.size(); ++i) {
            const ControlDesc& box = *parts->controls[i].desc;
            if (box.kind == ControlKind::PictureBox && box.name == c.desc->container)
                container = i;
        }
        parts->controls.push_back({c.desc, c.widget, c.inside, container});
    }

    const SharedParts shared = parts;
    for (std::size_t i = 0; i < parts->controls.size(); ++i) {
        const Parts::Control& c = parts->controls[i];
        const Kind kind = KindOf(*c.desc);
        Register(c.widget, {kind, shared, i});
        if (kind == Kind::Frame && c.inside != nullptr)
            Register(c.inside, {Kind::Lines, shared, i});
    }
    Register(built.client, {Kind::Container, shared});
    if (built.menuBar != nullptr) {
        for (QMenu* menu : built.menuBar->findChildren<QMenu*>()) {
            for (QAction* action : menu->actions())
                Register(action, {Kind::MenuItem, shared});
            Register(menu, {Kind::Menu, shared});
        }
        for (QAction* title : built.menuBar->actions())
            Register(title, {Kind::MenuItem, shared});
    }
    Register(built.window, {Kind::Window, shared});
}

void TellChecked(QAction* item)
{
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace tindrel
