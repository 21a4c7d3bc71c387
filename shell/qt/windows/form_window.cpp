#include "shell/qt/windows/form_window.h"

#include "shell/qt/windows/fonts.h"
#include "shell/qt/windows/program_icon.h"
#include "shell/qt/qt_text.h"
#include "shell/qt/windows/sunken_panel.h"
#include "shell/qt/windows/tick_timer.h"
#include "shell/qt/x11/x11_window_state.h"

#include <QAction>
#include <QCloseEvent>
#include <QFrame>
#include <QHash>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace tindrel {

namespace {

// In device-independent pixels: Qt scales them to the screen.
QRect Geometry(const ControlDesc& c)
{
    return {TwipsToPixels(c.left), TwipsToPixels(c.top), TwipsToPixels(c.width),
            TwipsToPixels(c.height)};
}

Qt::WindowFlags FrameFlags(const WindowDesc& desc)
{
    // A fixed single border: title, system menu and close box; never a maximise box.
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                            Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    if (desc.minimiseButton)
        flags |= Qt::WindowMinimizeButtonHint;
    return flags;
}

// A picture drawn at the pixel ratio of the screen it is on, from the sharpest image
// there is, rather than the 96-dpi one enlarged.
class PictureView final : public QWidget {
public:
    PictureView(QIcon picture, QWidget* parent) : QWidget(parent), picture_(std::move(picture)) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Above twice the size, the largest image is enlarged, smoothly.
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The ratio of what is painted on: the screen's, or that of an image rendered into.
        const qreal ratio = painter.paintEngine()->paintDevice()->devicePixelRatioF();
        painter.drawPixmap(rect(), picture_.pixmap(size(), ratio));
    }

private:
    QIcon picture_;
};

// The picture of a picture box and its size at 96 dpi; none for Picture::None.
std::pair<QIcon, QSize> PictureOf(Picture picture)
{
    switch (picture) {
    case Picture::Logo:
        return {LogoIcon(), kLogoSize};
    case Picture::None:
        break;
    }
    return {};
}

} // namespace

FormWindow::FormWindow(const WindowDesc& desc, HandlerRunner run, std::function<void()> closed)
    : QWidget(nullptr, FrameFlags(desc)), desc_(desc), run_(std::move(run)), closed_(std::move(closed)),
      x11_(new X11WindowState(this))
{
    setObjectName(Text(desc.name));
    setWindowTitle(Text(desc.title));
    setWindowIcon(ProgramIcon());

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setSizeConstraint(QLayout::SetFixedSize);  // no resizing, no maximising

    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("client"));
    client_->setFixedSize(TwipsToPixels(desc.clientWidth), TwipsToPixels(desc.clientHeight));
    // The window's own font goes to its controls only; the menu bar keeps the menu font.
    client_->setFont(ToQFont(desc.font));
    layout->addWidget(client_);

    BuiltWindow built{.desc = &desc, .window = this, .client = client_};
    built.menuBar = buildMenus();
    // The fixed size holds from the start, before the native window is made and before
    // the frame around it is asked for.
    ensurePolished();
    layout->activate();
    // The window manager answers while the controls are built.
    if (desc.placement == Placement::CentreScreen)
        x11_->AskFrameExtents();
    buildControls(built.controls);
    buildFocusChain();
    MakeReadable(built);
}

QMenuBar* FormWindow::buildMenus()
{
    if (desc_.menus.empty())
        return nullptr;
    auto* bar = new QMenuBar(this);
    layout()->setMenuBar(bar);
    for (const MenuDesc& m : desc_.menus) {
        QMenu* menu = bar->addMenu(Text(m.caption));
        menu->setObjectName(Text(m.name));
        for (const MenuItemDesc& item : m.items) {
            QAction* action = menu->addAction(Text(item.caption));
            action->setObjectName(Text(item.name));
            action->setCheckable(item.checkable);
            action->setChecked(false);
            if (!item.shortcut.empty())
                action->setShortcut(QKeySequence(Text(item.shortcut), QKeySequence::PortableText));
            const Handler handler = item.onClick;
            connect(action, &QAction::triggered, this, [this, action, handler] {
                // Qt flips a checkable item before it reports the click; the mark is the
                // handler's to change, so it is put back first.
                if (action->isCheckable())
                    action->setChecked(!action->isChecked());
                run_(handler);
            });
            if (item.markShowsOnTop)
                x11_->FollowOnTop([this, name = item.name](bool on) { setItemChecked(name, on); });
        }
    }
    return bar;
}

void FormWindow::buildControls(std::vector<BuiltControl>& built)
{
    // Where each container's children go: the window's client area, or the inside of a
    // picture box's border.
    QHash<QString, QWidget*> containers{{Text(desc_.name), client_}};

    for (const ControlDesc& c : desc_.controls) {
        QWidget* parent = containers.value(Text(c.container), client_);
        switch (c.kind) {
        case ControlKind::PictureBox: {
            const BuiltControl box = makePictureBox(c, parent);
            containers.insert(Text(c.name), box.inside);
            built.push_back(box);
            break;
        }
        case ControlKind::Label:
            built.push_back({&c, makeLabel(c, parent)});
            break;
        case ControlKind::CommandButton:
            built.push_back({&c, makeButton(c, parent)});
            break;
        case ControlKind::PeriodicTimer: {
            const Handler handler = c.onEvent;
            auto* timer = new TickTimer(c.intervalMs, [this, handler] { run_(handler); }, this);
            timer->setObjectName(Text(c.name));
            timers_.push_back(timer);
            break;
        }
        }
    }
}

// The box, and the inside of its border, which holds the box's children and clips them to
// it.
BuiltControl FormWindow::makePictureBox(const ControlDesc& c, QWidget* parent)
{
    auto* box = new SunkenPanel(parent);
    box->setObjectName(Text(c.name));
    box->setFocusPolicy(c.takesFocus ? Qt::StrongFocus : Qt::NoFocus);
    QRect outer = Geometry(c);
    const auto [picture, pictureSize] = PictureOf(c.picture);
    if (c.autoSize && !picture.isNull()) {
        const int border = 2 * box->frameWidth();
        outer.setSize(pictureSize + QSize(border, border));
    }
    box->setGeometry(outer);
    QWidget* inside = nullptr;
    if (!picture.isNull()) {
        inside = new PictureView(picture, box);
    } else {
        inside = new QWidget(box);
    }
    inside->setObjectName(Text(c.name) + QStringLiteral(".inside"));
    inside->setGeometry(box->contentsRect());
    return {&c, box, inside};
}

QWidget* FormWindow::makeLabel(const ControlDesc& c, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(Text(c.name));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setAutoFillBackground(true);  // opaque, in the window's own colour
    label->setText(Text(c.text));
    const QRect place = Geometry(c);
    label->setGeometry(place);
    // A stand-in face wider than the one the label was sized for would push the end of its
    // widest text out of sight: the font shrinks until it shows whole, in the part of the
    // label that its container does not cut off.
    const QString widest = c.widest ? QString::fromStdString(c.widest()) : Text(c.text);
    const QSize visible(place.width(), std::min(place.height(), parent->height() - place.top()));
    label->setFont(widest.isEmpty() ? ToQFont(c.font) : FittedFont(ToQFont(c.font), widest, visible));
    return label;
}

QWidget* FormWindow::makeButton(const ControlDesc& c, QWidget* parent)
{
    auto* button = new QPushButton(Text(c.text), parent);  // "&" gives Alt+key
    button->setObjectName(Text(c.name));
    button->setFont(ToQFont(c.font));
    button->setFocusPolicy(c.takesFocus ? Qt::StrongFocus : Qt::NoFocus);
    button->setAutoDefault(false);
    button->setDefault(c.defaultButton);
    button->setGeometry(Geometry(c));
    const Handler handler = c.onEvent;
    connect(button, &QPushButton::clicked, this, [this, handler] { run_(handler); });
    if (c.defaultButton)
        defaultButton_ = button;
    return button;
}

void FormWindow::buildFocusChain()
{
    const std::vector<const ControlDesc*> order = TabOrder(desc_);
    QWidget* previous = nullptr;
    for (const ControlDesc* c : order) {
        QWidget* w = findChild<QWidget*>(Text(c->name));
        if (previous != nullptr)
            QWidget::setTabOrder(previous, w);
        previous = w;
    }
    // The first in tab order has the focus when the window opens.
    if (!order.empty())
        findChild<QWidget*>(Text(order.front()->name))->setFocus(Qt::OtherFocusReason);
}

void FormWindow::closeEvent(QCloseEvent* event)
{
    // Closing unloads the window, and no handler of the program runs for it.
    event->accept();
    closed_();
}

bool FormWindow::event(QEvent* event)
{
    if (event->type() == QEvent::WinIdChange && internalWinId() != 0) {
        // What the window is goes with every native window, before it is mapped.
        x11_->Mark(desc_.taskbarButton, desc_.minimiseButton);
        x11_->SetIconName(windowTitle());
    } else if (event->type() == QEvent::WindowTitleChange) {
        // A minimised window is labelled by its icon name in some places: it is the title.
        setWindowIconText(windowTitle());
        x11_->SetIconName(windowTitle());
    }
    return QWidget::event(event);
}

void FormWindow::keyPressEvent(QKeyEvent* event)
{
    // Enter presses the default button wherever the focus is, as in a dialog. It arrives
    // here as an ordinary key press, after assistive technology has had the chance to
    // take it (a window-wide shortcut would fire before).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier &&
        defaultButton_ != nullptr && defaultButton_->isVisible() && defaultButton_->isEnabled()) {
        defaultButton_->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

QLabel* FormWindow::label(std::string_view name) const { return findChild<QLabel*>(Text(name)); }

QAction* FormWindow::menuItem(std::string_view name) const { return findChild<QAction*>(Text(name)); }

void FormWindow::setItemChecked(std::string_view name, bool checked)
{
    QAction* item = menuItem(name);
    if (item == nullptr || item->isChecked() == checked)
        return;
    item->setChecked(checked);
    TellChecked(item);
}

void FormWindow::stopTimers()
{
    for (TickTimer* timer : timers_)
        timer->stop();
}

} // namespace tindrel
