#include "shell/qt/platform/qt_platform.h"

#include "shell/program_windows.h"
#include "shell/qt/windows/fonts.h"
#include "shell/qt/qt_text.h"
#include "shell/qt/platform/settings_program.h"
#include "shell/qt/x11/x11_window_state.h"
#include "shell/qt/x11/xlib_requests.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QWindow>

#include <cstddef>
#include <utility>

namespace tindrel {

QtPlatform::QtPlatform(QProcessEnvironment launched) : launched_(std::move(launched))
{
    RegisterFontStandIns();
}

QtPlatform::~QtPlatform()
{
    ending_ = true;
    for (QPointer<FormWindow>& w : windows_)
        delete w.data();
}

FormWindow* QtPlatform::Window(WindowId window) const { return windows_[SlotOf(window)].data(); }

FormWindow* QtPlatform::Load(WindowId window)
{
    if (FormWindow* existing = Window(window))
        return existing;
    const WindowDesc& desc = DescriptionOf(window);
    auto* w = new FormWindow(desc, [this](Handler h) { Run(h); },
                             [this, window] { UnloadWindow(window); });
    windows_[SlotOf(window)] = w;
    QObject::connect(w, &QObject::destroyed, &context_, [this] { WindowGone(); });
    Run(desc.onLoad);
    return w;
}

void QtPlatform::Show(WindowId window)
{
    FormWindow* w = Window(window);
    if (w == nullptr)
        return;
    if (w->isVisible()) {
        // Shown again: the same window, brought back and to the front.
        if (w->isMinimized())
            w->showNormal();
        w->raise();
        w->activateWindow();
        return;
    }
    if (w->description().placement == Placement::CentreScreen) {
        // The whole window, frame included, goes to the middle of the screen. Where the
        // window manager has told the frame, the client area is placed inside it; where it
        // has not, it centres the frame itself. Where it does neither, the window moves once
        // when the frame is set.
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        const QMargins frame = w->x11().KnownFrame();
        const QRect placed = CentredWithFrame(w->size(), frame, screen);
        w->setGeometry(placed);
        w->x11().RecentreWhenFrameKnown(frame, placed, screen);
        if (frame.isNull())
            w->x11().ShowFrameCentred();
        else
            w->show();
        return;
    }
    w->show();
}

void QtPlatform::Run(Handler handler)
{
    if (handler != nullptr && !ending_)
        handler(*this);
}

void QtPlatform::WindowGone()
{
    if (ending_)
        return;
    if (Window(WindowId::Form1) == nullptr && Window(WindowId::Form2) == nullptr)
        QCoreApplication::exit(0);
}

LocalDateTime QtPlatform::ReadLocalClock() { return ReadPosixLocalClock(); }

const LocaleServices& QtPlatform::Locale() const { return locale_; }

void QtPlatform::SetLabelText(ControlId label, const std::string& text)
{
    if (const FormWindow* w = Window(label.window)) {
        if (QLabel* l = w->label(label.name)) {
            const QString now = QString::fromStdString(text);
            if (l->text() != now)
                l->setText(now);
        }
    }
}

void QtPlatform::SetWindowTitle(WindowId window, const std::string& text)
{
    if (FormWindow* w = Window(window)) {
        const QString title = QString::fromStdString(text);
        if (title != w->windowTitle()) {
            w->setWindowTitle(title);
            LetXlibForgetTitles();
        }
    }
}

bool QtPlatform::IsMinimised(WindowId window)
{
    const FormWindow* w = Window(window);
    return w != nullptr && w->isMinimized();
}

bool QtPlatform::IsItemChecked(ControlId item)
{
    const FormWindow* w = Window(item.window);
    const QAction* a = w != nullptr ? w->menuItem(item.name) : nullptr;
    return a != nullptr && a->isChecked();
}

void QtPlatform::SetItemChecked(ControlId item, bool checked)
{
    if (FormWindow* w = Window(item.window))
        w->setItemChecked(item.name, checked);
}

NativeHandle QtPlatform::GetNativeHandle(WindowId window)
{
    FormWindow* w = Window(window);
    return w != nullptr ? static_cast<NativeHandle>(w->winId()) : 0;
}

void QtPlatform::SetWindowPos(NativeHandle window, NativeHandle insertAfter, int, int, int, int,
                              unsigned)
{
    // Only the stacking band changes; position and size stay (the callers always ask so).
    // Changing the flag on the existing native window sends the EWMH _NET_WM_STATE_ABOVE
    // request; QWidget::setWindowFlag would rebuild the window and lose its place. Qt asks
    // only when its flag changes, and the flag does not follow what the window manager or
    // another program did: where it already says so, the request is ours.
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (w->handle() != nullptr && static_cast<NativeHandle>(w->winId()) == window) {
            const bool on = insertAfter == HwndTopmost;
            if (w->flags().testFlag(Qt::WindowStaysOnTopHint) != on)
                w->setFlag(Qt::WindowStaysOnTopHint, on);
            else
                AskOnTop(w, on);
            return;
        }
    }
}

void QtPlatform::LaunchProgram(std::string_view commandLine)
{
    QStringList argv;
    if (commandLine == kDateTimeSettingsCommand) {
        const auto onPath = [](std::string_view program) {
            return !QStandardPaths::findExecutable(Text(program)).isEmpty();
        };
        for (const std::string& arg : DateTimeSettingsCommand(
                 qEnvironmentVariable("XDG_CURRENT_DESKTOP").toStdString(), onPath))
            argv << QString::fromStdString(arg);
        if (argv.isEmpty()) {
            QStringList known;
            for (const std::string& program : KnownDateTimeSettingsPrograms())
                known << QString::fromStdString(program);
            ReportLaunchFailure(QObject::tr("the date and time settings"),
                                QObject::tr("None of these programs is installed: %1.")
                                    .arg(known.join(QStringLiteral(", "))));
            return;
        }
    } else {
        argv = QProcess::splitCommand(Text(commandLine));
        if (argv.isEmpty())
            return;
    }
    // Started directly, never through a shell, and not waited for.
    QProcess process;
    process.setProgram(argv.takeFirst());
    process.setArguments(argv);
    process.setProcessEnvironment(launched_);
    if (!process.startDetached())
        ReportLaunchFailure(process.program(), process.errorString());
}

void QtPlatform::ReportLaunchFailure(const QString& what, const QString& why)
{
    // Shown beside the clock without blocking it; the clock keeps running.
    auto* box = new QMessageBox(QMessageBox::Critical, Text(kProgramName),
                                QObject::tr("Could not start %1.").arg(what), QMessageBox::Ok,
                                Window(WindowId::Form1));
    box->setInformativeText(why);
    box->setWindowModality(Qt::NonModal);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

void QtPlatform::ShowModeless(WindowId window)
{
    Load(window);
    Show(window);
    // Opened by the user, so it takes the focus: an activation request carrying the time of
    // the key press or click that opened it, which window managers grant even to a window
    // they would not focus by themselves when it is mapped (one without a taskbar button).
    if (FormWindow* w = Window(window))
        w->activateWindow();
}

void QtPlatform::UnloadWindow(WindowId window)
{
    FormWindow* w = Window(window);
    if (w == nullptr)
        return;
    // The window may be the one whose event is running: it goes at once for every caller,
    // and its memory once that event has returned.
    windows_[SlotOf(window)] = nullptr;
    // The focus goes back to the main window rather than wherever the window manager would
    // put it; asked for before the window goes, while it still has the focus to give.
    FormWindow* main = Window(WindowId::Form1);
    if (w->isActiveWindow() && main != nullptr && main->isVisible() && !main->isMinimized())
        main->x11().HandOverFocus();
    w->stopTimers();
    w->hide();
    w->deleteLater();
}

void QtPlatform::EndProgram()
{
    ending_ = true;
    QCoreApplication::exit(0);
}

} // namespace tindrel
