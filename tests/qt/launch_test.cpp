// Starting the date and time settings: directly, with its arguments, and a failure reported
// beside the clock instead of ending it.
#include "main_window/form1.h"
#include "shell/qt/platform/qt_platform.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <ostream>

namespace tindrel {
namespace {

// Runs with PATH pointing at a folder of fake programs and a chosen desktop.
class Launch : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Fatal, because the path of a folder that was not created cannot serve as PATH below.
        ASSERT_TRUE(bin.isValid());
        savedPath = qgetenv("PATH");
        savedDesktop = qgetenv("XDG_CURRENT_DESKTOP");
        // PATH holds the temporary folder alone, so settings programs installed on the machine
        // cannot be found and change the result.
        qputenv("PATH", bin.path().toLocal8Bit());
        // Fixes the desktop whose tool is looked for first, whatever session the tests run in.
        qputenv("XDG_CURRENT_DESKTOP", "GNOME");
        platform.Load(WindowId::Form1);
    }
    void TearDown() override
    {
        qputenv("PATH", savedPath);
        qputenv("XDG_CURRENT_DESKTOP", savedDesktop);
        // The boxes are not modal and can outlive the test body; one left visible would be found
        // by the next test's ErrorBox(). The loop walks a list returned by value, so deleting a
        // box does not disturb it.
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (qobject_cast<QMessageBox*>(w) != nullptr)
                delete w;
        }
    }
    // Writes an executable script into the folder on PATH. Closing it first flushes the text and
    // matters for the start too: Linux refuses to execute a file that is still open for writing.
    void AddProgram(const QString& name, const QByteArray& script)
    {
        QFile file(bin.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(script);
        file.close();
        // A newly written file has no execute permission, and a search of PATH would pass over it.
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    // Returns the first visible message box, or null when no error is showing.
    static QMessageBox* ErrorBox()
    {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(w); box != nullptr && box->isVisible())
                return box;
        }
        return nullptr;
    }

    QTemporaryDir bin;
    QByteArray savedPath;
    QByteArray savedDesktop;
    QtPlatform platform;
};

TEST_F(Launch, StartsTheDesktopsSettingsWithItsArgumentsAndNoShell)
{
    // The script writes to a .tmp file and then renames it to this path, so once the file exists
    // it is complete. It calls /bin/mv by its full path because PATH leads only to the fake
    // programs.
    const QString out = bin.filePath(QStringLiteral("arguments"));
    // A shell would split or expand the argument; started directly, it arrives whole.
    AddProgram(QStringLiteral("gnome-control-center"),
               "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > '" + out.toLocal8Bit() + ".tmp'\n"
               "/bin/mv '" + out.toLocal8Bit() + ".tmp' '" + out.toLocal8Bit() + "'\n");
    platform.LaunchProgram(kDateTimeSettingsCommand);
    // The started program runs as a separate process, so its output is waited for, up to ten
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(out); }, 10000));
    QFile result(out);
    ASSERT_TRUE(result.open(QIODevice::ReadOnly));
    EXPECT_EQ(result.readAll(), QByteArray("1\ndatetime\n"));
    EXPECT_EQ(ErrorBox(), nullptr);
}

// One way for the start to fail. An empty program means that no file is written.
struct Failure {
    const char* name;
    const char* program;      // put on PATH under the GNOME tool's name, or nothing
    const char* names;        // what the message must name
};

void PrintTo(const Failure& f, std::ostream* os) { *os << f.name; }

// Takes the parameter through WithParamInterface because Launch already derives from
// ::testing::Test; TestWithParam would bring in that base a second time.
class LaunchFailure : public Launch, public ::testing::WithParamInterface<Failure> {};

TEST_P(LaunchFailure, ShowsAStandardErrorBesideTheRunningClock)
{
    const Failure& f = GetParam();
    if (*f.program != '\0')
        AddProgram(QStringLiteral("gnome-control-center"), f.program);
    platform.LaunchProgram(kDateTimeSettingsCommand);

    // Looked up without waiting, so the failure has to be reported before LaunchProgram returns.
    QMessageBox* box = ErrorBox();
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->icon(), QMessageBox::Critical);
    EXPECT_EQ(box->windowModality(), Qt::NonModal);
    // Covers modal windows other than this box as well; one of them would block input to the
    // clock.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // The two texts are joined so that the program's name may stand in either.
    const QString message = box->text() + QLatin1Char(' ') + box->informativeText();
    EXPECT_TRUE(message.contains(QLatin1String(f.names))) << message.toStdString();
    EXPECT_FALSE(box->informativeText().isEmpty()) << "and why";
    // The clock goes on.
    ASSERT_NE(platform.Window(WindowId::Form1), nullptr);
}

// The causes fail at different steps. With NothingInstalled no program is found; with
// CannotBeExecuted the file is found and executable, but its interpreter does not exist, so the
// start itself fails.
INSTANTIATE_TEST_SUITE_P(
    Causes, LaunchFailure,
    ::testing::Values(Failure{"NothingInstalled", "", "gnome-control-center"},
                      Failure{"CannotBeExecuted", "#!/nonexistent/interpreter\n", "gnome-control-center"}),
    [](const auto& tc) { return std::string(tc.param.name); });

} // namespace
} // namespace tindrel
