// The platform operations on Qt 6 Widgets: each window is built from its stored
// description, every event runs the description's handler, and the program ends when its
// last window is gone.
#pragma once

#include "shell/platform.h"
#include "shell/program.h"
#include "shell/posix/posix_locale.h"
#include "shell/qt/windows/form_window.h"

#include <QObject>
#include <QProcessEnvironment>
#include <QPointer>

#include <array>

namespace tindrel {

class QtPlatform : public Platform {
public:
    // Programs started from the clock get `launched`: the environment the user started the
    // clock with (StartUp::UserEnvironment), or else the clock's own.
    explicit QtPlatform(QProcessEnvironment launched = QProcessEnvironment(QProcessEnvironment::InheritFromParent));
    ~QtPlatform() override;
    QtPlatform(const QtPlatform&) = delete;
    QtPlatform& operator=(const QtPlatform&) = delete;

    // Builds the window, hidden, if it is absent, and runs its load handler.
    FormWindow* Load(WindowId window);
    // Shows a loaded window at the place its description asks for on its first showing.
    void Show(WindowId window);
    // The loaded window, or nullptr.
    FormWindow* Window(WindowId window) const;

    LocalDateTime ReadLocalClock() override;
    const LocaleServices& Locale() const override;

    void SetLabelText(ControlId label, const std::string& text) override;
    void SetWindowTitle(WindowId window, const std::string& text) override;
    bool IsMinimised(WindowId window) override;

    bool IsItemChecked(ControlId item) override;
    void SetItemChecked(ControlId item, bool checked) override;

    NativeHandle GetNativeHandle(WindowId window) override;
    void SetWindowPos(NativeHandle window, NativeHandle insertAfter, int x, int y, int cx,
                      int cy, unsigned flags) override;

    void LaunchProgram(std::string_view commandLine) override;

    void ShowModeless(WindowId window) override;
    void UnloadWindow(WindowId window) override;
    void EndProgram() override;

private:
    void Run(Handler handler);
    void WindowGone();
    void ReportLaunchFailure(const QString& what, const QString& why);

    PosixLocale locale_;
    QProcessEnvironment launched_;
    std::array<QPointer<FormWindow>, kWindowCount> windows_;
    bool ending_ = false;
    QObject context_;  // receiver for the windows' signals; goes with the platform
};

} // namespace tindrel
