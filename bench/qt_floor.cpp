// The toolkit's floor: a bare Qt Widgets window with a menu bar and one label, set every
// second by a plain QTimer, as a first clock on Qt would be written. While minimised its
// title is the second since the epoch it shows, so the benchmark can read the tick phase.
#include <QApplication>
#include <QDateTime>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.menuBar()->addMenu(QStringLiteral("&File"))->addAction(QStringLiteral("E&xit"), &app, &QApplication::quit);
    auto* label = new QLabel(&window);
    window.setCentralWidget(label);
    window.setWindowTitle(QStringLiteral("Qt floor"));
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        const QDateTime now = QDateTime::currentDateTime();
        label->setText(now.toString(QStringLiteral("dddd, MMM d yyyy  -  hh:mm:ss")));
        window.setWindowTitle(window.isMinimized() ? QString::number(now.toSecsSinceEpoch())
                                                   : QStringLiteral("Qt floor"));
    });
    timer.start(1000);
    window.resize(281, 146);
    window.show();
    return app.exec();
}
