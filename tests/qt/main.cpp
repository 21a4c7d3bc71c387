// The toolkit tests run on Qt's offscreen platform: no display needed, same widgets.
#include "shell/qt/windows/fonts.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

QtMessageHandler defaultHandler = nullptr;

// The offscreen platform says so whenever a window asks for something only a window
// manager does; that is expected here.
void QuietAboutTheMissingWindowManager(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("This plugin does not support")))
        return;
    defaultHandler(type, context, message);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    defaultHandler = qInstallMessageHandler(QuietAboutTheMissingWindowManager);
    ::testing::InitGoogleTest(&argc, argv);
    QApplication app(argc, argv);
    // The faces the program ships, from the build tree; empty: none, the stand-ins alone.
    if (qEnvironmentVariableIsSet("TINDREL_TEST_SHIPPED_FONTS"))
        tindrel::RegisterShippedFonts(qEnvironmentVariable("TINDREL_TEST_SHIPPED_FONTS"));
    QApplication::setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
