/*
 * Turns one clock reading into texts and writes them to Form1's labels, at load and again on each
 * timer tick.
 */
#include "readout/refresh.h"

#include "readout/readout.h"
#include "shell/program.h"

namespace tindrel {

void RefreshDisplay(Platform& platform, bool withTitle)
{
    const Readout r = ComputeReadout(platform.ReadLocalClock(), platform.Locale());
    platform.SetLabelText(Form1::Label1, r.DateTimeLine);
    platform.SetLabelText(Form1::Label4, r.ModeHeading);
    platform.SetLabelText(Form1::Label2, r.CountLine);
    if (withTitle) {
        // Set anew on each tick, so minimising or restoring shows in the title by the next one.
        platform.SetWindowTitle(Form1::Self, platform.IsMinimised(Form1::Self)
                                                 ? r.CompactTitle
                                                 : std::string(kProgramName));
    }
}

// The title from the window's description stands until the first tick.
void Form_Load(Platform& platform) { RefreshDisplay(platform, false); }

void Timer1_Timer(Platform& platform) { RefreshDisplay(platform, true); }

} // namespace tindrel
