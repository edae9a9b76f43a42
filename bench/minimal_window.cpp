// The yardstick for the program's start-up: the least a Qt Widgets window costs to show, at the
// size of the program's window.

#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Minimal"));
    window.resize(1184, 811);
    window.show();
    return QApplication::exec();
}
