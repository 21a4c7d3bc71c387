// A platform that records every call, in order, as one line of text.
#pragma once

#include "shell/platform.h"
#include "test_locale.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace tindrel::testing {

// Any value other than Form1 is named Form2, so a new WindowId needs its own case here or its
// calls are recorded under the wrong name.
inline std::string NameOf(WindowId w) { return w == WindowId::Form1 ? "Form1" : "Form2"; }
inline std::string NameOf(ControlId c) { return NameOf(c.window) + "." + std::string(c.name); }

// Queries are recorded as well as commands, so a test that compares the whole list also fixes when
// a handler asks. The answers come from the public fields, which a test sets beforehand.
class FakePlatform : public Platform {
public:
    // Tests compare these lines literally, so a change to their wording or spacing breaks the
    // expectations.
    std::vector<std::string> calls;
    std::vector<LocalDateTime> clock;  // readings handed out in turn; the last one repeats
    bool minimised = false;
    // One mark serves every item, whichever id is passed.
    bool alwaysOnTopChecked = false;
    // Shows up in recorded SetWindowPos calls in decimal, as 4849682.
    NativeHandle form1Handle = 0x4a0012;

    LocalDateTime ReadLocalClock() override
    {
        calls.push_back("ReadLocalClock");
        // With two readings, the third read takes min(2, 1) and repeats the second. The clock
        // needs at least one reading before this call: on an empty one, at() throws.
        const LocalDateTime r = clock.at(std::min(readings_, clock.size() - 1));
        ++readings_;
        return r;
    }
    // Leaves no entry in calls, unlike the other methods.
    const LocaleServices& Locale() const override { return locale_; }

    void SetLabelText(ControlId label, const std::string& text) override
    {
        calls.push_back("SetLabelText " + NameOf(label) + " " + text);
    }
    void SetWindowTitle(WindowId window, const std::string& text) override
    {
        calls.push_back("SetWindowTitle " + NameOf(window) + " " + text);
    }
    bool IsMinimised(WindowId window) override
    {
        calls.push_back("IsMinimised " + NameOf(window));
        return minimised;
    }
    bool IsItemChecked(ControlId item) override
    {
        calls.push_back("IsItemChecked " + NameOf(item));
        return alwaysOnTopChecked;
    }
    void SetItemChecked(ControlId item, bool checked) override
    {
        calls.push_back("SetItemChecked " + NameOf(item) + (checked ? " true" : " false"));
        alwaysOnTopChecked = checked;
    }
    NativeHandle GetNativeHandle(WindowId window) override
    {
        calls.push_back("GetNativeHandle " + NameOf(window));
        return form1Handle;
    }
    void SetWindowPos(NativeHandle window, NativeHandle insertAfter, int x, int y, int cx, int cy,
                      unsigned flags) override
    {
        // insertAfter is printed as a signed number so that the special values read -1 and -2.
        calls.push_back("SetWindowPos " + std::to_string(window) + " " +
                        std::to_string(static_cast<std::intptr_t>(insertAfter)) + " " +
                        std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(cx) +
                        " " + std::to_string(cy) + " " + std::to_string(flags));
    }
    void LaunchProgram(std::string_view commandLine) override
    {
        calls.push_back("LaunchProgram " + std::string(commandLine));
    }
    void ShowModeless(WindowId window) override { calls.push_back("ShowModeless " + NameOf(window)); }
    void UnloadWindow(WindowId window) override { calls.push_back("UnloadWindow " + NameOf(window)); }
    void EndProgram() override { calls.push_back("EndProgram"); }

private:
    EnglishLocale locale_;
    size_t readings_ = 0;
};

} // namespace tindrel::testing
