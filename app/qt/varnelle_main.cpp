// The windows program: the password window first, then the main window.
#include "ui/qt/program.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_window_services.h"
#include "ui/qt/resources.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName("Varnelle");
    varnelle::qt::load_resources();
    QApplication::setWindowIcon(QIcon(":/varnelle/padlock.png"));
    // The windows end the program themselves: the password window when it
    // is closed without a password, the main window when it is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    varnelle::qt::qt_dialogs boxes;
    varnelle::qt::qt_window_services services;
    varnelle::qt::program program(boxes, services);
    program.start();
    return QApplication::exec();
}
