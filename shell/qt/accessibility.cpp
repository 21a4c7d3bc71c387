#include "shell/qt/accessibility.h"

#include "shell/qt/accessibility_parts.h"
#include "shell/qt/form_window.h"
#include "shell/qt/qt_text.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>

#include <algorithm>
#include <cstddef>
#include <string_view>

namespace tindrel {

namespace {

// What an object is to a screen reader; kept on the object, as the interface for it may
// be asked for before the window is finished.
constexpr char kKindProperty[] = "tindrel.accessibleKind";

// A frame is a picture box that holds lines. Readers keep the text of a relation for a while
// (Orca 48, for up to a minute) but ask for text anew each time: a frame whose lines change
// (the clock's) offers them as its text; one whose lines are fixed is labelled by them,
// which every reader reads in full.
enum class Kind { Window, Container, Frame, LiveFrame, Lines, Image, Label, Menu, MenuItem };

// The description of the window a widget is in: its kind, its picture boxes' names and its
// controls in the order a sighted user reads them.
const WindowDesc* ReadingOf(const QWidget* w)
{
    const auto* form = dynamic_cast<const FormWindow*>(w ? w->window() : nullptr);
    return form != nullptr ? &form->description() : nullptr;
}

const ControlDesc* DescOf(const QWidget* w)
{
    const WindowDesc* r = ReadingOf(w);
    return r != nullptr ? FindControl(*r, w->objectName().toStdString()) : nullptr;
}

std::size_t ReadingIndex(const QWidget* w)
{
    const WindowDesc* r = ReadingOf(w);
    return r != nullptr ? ReadingPlace(*r, w->objectName().toStdString()) : 0;
}

// The controls a container holds, in reading order. A picture box holds them in the
// widget inside its border.
QList<QWidget*> ReadingChildren(const QWidget* container)
{
    QList<QWidget*> children;
    for (QObject* o : container->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (w != nullptr && !w->isWindow() && w->property(kKindProperty).isValid())
            children.push_back(w);
    }
    std::stable_sort(children.begin(), children.end(), [](const QWidget* a, const QWidget* b) {
        return ReadingIndex(a) < ReadingIndex(b);
    });
    return children;
}

QWidget* InsideOf(const QWidget* box)
{
    return box->findChild<QWidget*>(box->objectName() + QStringLiteral(".inside"),
                                    Qt::FindDirectChildrenOnly);
}

// The picture box whose inside holds w, if any.
QWidget* BoxHolding(const QWidget* w)
{
    QWidget* parent = w->parentWidget();
    if (parent == nullptr || !parent->objectName().endsWith(QStringLiteral(".inside")))
        return nullptr;
    return parent->parentWidget();
}

// Everything the window reads, top to bottom: the texts of its labels.
QStringList LinesOf(const QWidget* container)
{
    QStringList lines;
    for (QWidget* w : ReadingChildren(container)) {
        if (auto* label = qobject_cast<QLabel*>(w))
            lines << label->text();
        else if (QWidget* inside = InsideOf(w))
            lines << LinesOf(inside);
    }
    return lines;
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

Kind KindOf(const QObject* o) { return static_cast<Kind>(o->property(kKindProperty).toInt()); }

// Whether a frame holds a line that the program sets: one with no fixed text.
bool LinesChange(const QWidget* box)
{
    const QWidget* inside = InsideOf(box);
    if (inside == nullptr)
        return false;
    for (const QWidget* w : inside->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        const ControlDesc* c = DescOf(w);
        if (c == nullptr || c->text.empty())
            return true;
    }
    return false;
}

// An object whose children are the widgets it lists, in that order.
class ListedAccessible : public QAccessibleWidget, public Ours {
public:
    using QAccessibleWidget::QAccessibleWidget;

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
};

// The name a screen reader gives a control, from its description; empty if it has none.
QString AccessibleNameOf(const QWidget* w)
{
    const ControlDesc* c = DescOf(w);
    return c != nullptr ? Text(c->accessibleName) : QString();
}

// A container of controls read in their screen order: the window's client area (a filler)
// or a frame (a named grouping), labelled by its lines or offering them as its text.
class ContainerAccessible : public ListedAccessible, public ReadOnlyText {
public:
    ContainerAccessible(QWidget* w, Kind kind)
        : ListedAccessible(w, kind == Kind::Container ? QAccessible::Client : QAccessible::Grouping),
          kind_(kind)
    {
    }

    using ReadOnlyText::text;
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name && kind_ != Kind::Container) {
            if (const QString name = AccessibleNameOf(widget()); !name.isEmpty())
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
    QString wholeText() const override
    {
        const QWidget* inside = InsideOf(widget());
        return inside ? LinesOf(inside).join(QLatin1Char('\n')) : QString();
    }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> rels;
        if (kind_ == Kind::Frame && (match & QAccessible::Label)) {
            if (QWidget* inside = InsideOf(widget()))
                rels.append({InterfaceOf(inside), QAccessible::Label});
        }
        return rels;
    }

private:
    QList<QWidget*> children() const override
    {
        const QWidget* inside = kind_ == Kind::Container ? widget() : InsideOf(widget());
        return inside ? ReadingChildren(inside) : QList<QWidget*>{};
    }

    Kind kind_;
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
    explicit WindowAccessible(FormWindow* w)
        : ListedAccessible(w, IsDialog(w) ? QAccessible::Dialog : kFrameRole)
    {
    }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Description && role() == QAccessible::Dialog)
            return LinesOf(form()->client()).join(QLatin1Char('\n'));
        return QAccessibleWidget::text(t);
    }

private:
    static bool IsDialog(const FormWindow* w)
    {
        const WindowDesc* r = ReadingOf(w);
        return r != nullptr && r->dialog;
    }

    FormWindow* form() const { return static_cast<FormWindow*>(widget()); }

    QList<QWidget*> children() const override
    {
        QList<QWidget*> c;
        if (auto* bar = form()->findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly))
            c << bar;
        c << form()->client();
        return c;
    }
};

// The logo: an image named after the product, with nothing inside.
class ImageAccessible : public QAccessibleWidget, public Ours {
public:
    explicit ImageAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Graphic) {}

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name) {
            if (const QString name = AccessibleNameOf(widget()); !name.isEmpty())
                return name;
        }
        return QAccessibleWidget::text(t);
    }
};

// A widget whose text is offered through the text interface as well as its name.
class ReadOnlyTextWidget : public QAccessibleWidget, public ReadOnlyText, public Ours {
public:
    using QAccessibleWidget::QAccessibleWidget;

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }
};

// The inside of a frame of fixed lines, as the frame's label: the text of its lines. It is
// not a child of the frame (its lines are), so nothing is read twice.
class LinesAccessible : public ReadOnlyTextWidget {
public:
    explicit LinesAccessible(QWidget* w) : ReadOnlyTextWidget(w, QAccessible::Client) {}
    using ReadOnlyText::text;
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return wholeText();
        return QAccessibleWidget::text(t);
    }
    QString wholeText() const override { return LinesOf(widget()).join(QLatin1Char('\n')); }

    QAccessibleInterface* parent() const override { return InterfaceOf(widget()->parentWidget()); }
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QList<QPair<QAccessibleInterface*, QAccessible::Relation>>
    relations(QAccessible::Relation match) const override
    {
        QList<QPair<QAccessibleInterface*, QAccessible::Relation>> rels;
        if (match & QAccessible::Labelled)
            rels.append({InterfaceOf(widget()->parentWidget()), QAccessible::Labelled});
        return rels;
    }
};

// A label: its text as its name and through the text interface, read only. Inside a
// frame, the frame is its parent.
class LabelAccessible : public ReadOnlyTextWidget {
public:
    explicit LabelAccessible(QLabel* w) : ReadOnlyTextWidget(w, QAccessible::StaticText) {}

    QAccessibleInterface* parent() const override
    {
        if (QWidget* box = BoxHolding(widget()))
            return InterfaceOf(box);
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
        QWidget* box = BoxHolding(widget());
        if (box != nullptr && KindOf(box) == Kind::Frame && (match & QAccessible::Labelled))
            rels.append({InterfaceOf(box), QAccessible::Labelled});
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
};

QAccessibleInterface* Factory(const QString&, QObject* object)
{
    const QVariant marked = object ? object->property(kKindProperty) : QVariant();
    if (!marked.isValid())
        return nullptr;
    const auto kind = static_cast<Kind>(marked.toInt());
    switch (kind) {
    case Kind::Window:
        return new WindowAccessible(static_cast<FormWindow*>(object));
    case Kind::Container:
    case Kind::Frame:
    case Kind::LiveFrame:
        return new ContainerAccessible(static_cast<QWidget*>(object), kind);
    case Kind::Lines:
        return new LinesAccessible(static_cast<QWidget*>(object));
    case Kind::Image:
        return new ImageAccessible(static_cast<QWidget*>(object));
    case Kind::Label:
        return new LabelAccessible(static_cast<QLabel*>(object));
    case Kind::Menu:
        return NewMenuInterface(static_cast<QMenu*>(object));
    case Kind::MenuItem: {
        // Decided when asked, not when marked: the bar's overflow menu holds a title that
        // does not fit for a while, and marks it as one of its items.
        auto* action = static_cast<QAction*>(object);
        return action->menu<QMenu*>() != nullptr ? NewMenuTitleInterface(action)
                                                 : NewMenuItemInterface(action);
    }
    }
    return nullptr;
}

void Mark(QObject* o, Kind kind)
{
    o->setProperty(kKindProperty, static_cast<int>(kind));
    // An interface the toolkit made for it while the window was being built is dropped;
    // the next one asked for is ours. (The toolkit makes them also while no reader is
    // there: a label's new text makes one, to tell of it.)
    QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(o);
    if (iface != nullptr && dynamic_cast<Ours*>(iface) == nullptr)
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(iface));
}

} // namespace

void MakeReadable(FormWindow& window)
{
    static const bool installed = [] {
        QAccessible::installFactory(Factory);
        return true;
    }();
    (void)installed;

    // Every control that is read: the window's client area and what it holds, by kind.
    for (QWidget* w : window.client()->findChildren<QWidget*>()) {
        const ControlDesc* c = DescOf(w);
        if (c == nullptr)
            continue;
        switch (c->kind) {
        case ControlKind::PictureBox:
            if (c->picture == Picture::None) {
                const bool live = LinesChange(w);
                Mark(w, live ? Kind::LiveFrame : Kind::Frame);
                if (QWidget* inside = InsideOf(w); inside != nullptr && !live)
                    Mark(inside, Kind::Lines);
            } else {
                Mark(w, Kind::Image);
            }
            break;
        case ControlKind::Label:
            Mark(w, Kind::Label);
            break;
        case ControlKind::CommandButton:
            // The toolkit's own push button; marked only to take its place in the order.
            w->setProperty(kKindProperty, -1);
            break;
        case ControlKind::PeriodicTimer:
            break;
        }
    }
    Mark(window.client(), Kind::Container);
    for (QMenu* menu : window.findChildren<QMenu*>()) {
        for (QAction* action : menu->actions())
            Mark(action, Kind::MenuItem);
        Mark(menu, Kind::Menu);
    }
    if (auto* bar = window.findChild<QMenuBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        for (QAction* title : bar->actions())
            Mark(title, Kind::MenuItem);
    }
    Mark(&window, Kind::Window);
}

void TellChecked(QAction* item)
{
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(item, changed);
    QAccessible::updateAccessibility(&event);
}

} // namespace tindrel
