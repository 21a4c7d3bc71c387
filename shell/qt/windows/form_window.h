// A top-level window built from its stored description. It holds no behaviour: every
// event it raises goes through the handler runner it is given.
#pragma once

#include "shell/description.h"
#include "shell/qt/accessibility/accessibility.h"

#include <QWidget>

#include <functional>
#include <string_view>
#include <vector>

class QAction;
class QLabel;
class QMenuBar;
class QPushButton;

namespace tindrel {

class TickTimer;
class X11WindowState;

using HandlerRunner = std::function<void(Handler)>;

class FormWindow final : public QWidget {
public:
    // closed runs when the user closes the window (close box, system menu, close key).
    FormWindow(const WindowDesc& desc, HandlerRunner run, std::function<void()> closed);

    const WindowDesc& description() const { return desc_; }

    // The area the description measures: inside the frame, below the menu bar.
    QWidget* client() const { return client_; }

    QLabel* label(std::string_view name) const;
    QAction* menuItem(std::string_view name) const;
    // Sets or clears a check item's mark; a screen reader is told when it changes.
    void setItemChecked(std::string_view name, bool checked);

    // Silences the window's timers at once, ahead of its deferred deletion.
    void stopTimers();

    // What it is on the X server beside Qt's window: its frame, focus and on-top state.
    X11WindowState& x11() const { return *x11_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QMenuBar* buildMenus();
    void buildControls(std::vector<BuiltControl>& built);
    BuiltControl makePictureBox(const ControlDesc& c, QWidget* parent);
    QWidget* makeLabel(const ControlDesc& c, QWidget* parent);
    QWidget* makeButton(const ControlDesc& c, QWidget* parent);
    void buildFocusChain();

    const WindowDesc& desc_;
    HandlerRunner run_;
    std::function<void()> closed_;
    X11WindowState* x11_ = nullptr;
    QWidget* client_ = nullptr;
    QPushButton* defaultButton_ = nullptr;
    std::vector<TickTimer*> timers_;
};

} // namespace tindrel
