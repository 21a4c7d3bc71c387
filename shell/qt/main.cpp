// The Linux program: the start decides whether and how it can run; then Form1 is built,
// loaded and shown centred, and the event loop runs until the last window is gone or the
// Exit command ends it.
#include "shell/qt/platform/qt_platform.h"
#include "shell/qt/start_up/start_up.h"

int main(int argc, char** argv)
{
    tindrel::StartUp start(argc, argv);
    start.BuildApplication();

    tindrel::QtPlatform platform(start.UserEnvironment());
    platform.Load(tindrel::WindowId::Form1);
    platform.Show(tindrel::WindowId::Form1);
    return QApplication::exec();
}
