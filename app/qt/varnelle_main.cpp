// The windows program: the password window first, then the main window.
// File names on the command line (a file manager's "Open with") run as a
// drop once the password is in; nothing else is read from it.
#include "ui/logic/command_line.h"
#include "ui/qt/program.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_window_services.h"
#include "ui/qt/resources.h"

#include <QApplication>
#include <QIcon>

#include <string>
#include <vector>

int main(int argc, char** argv)
{
    // Qt is shown the program's name alone: it reads no options of its own
    // (-platform, -style, ...) from the command line either.
    int qt_argc = 1;
    QApplication app(qt_argc, argv);
    QApplication::setApplicationName("Varnelle");
    varnelle::qt::load_resources();
    QApplication::setWindowIcon(QIcon(":/varnelle/padlock.png"));
    // The windows end the program themselves: the password window when it
    // is closed without a password, the main window when it is closed.
    QApplication::setQuitOnLastWindowClosed(false);

    varnelle::qt::qt_dialogs boxes;
    const varnelle::start_files start = varnelle::read_command_line(std::vector<std::string>(argv + 1, argv + argc));
    if (start.refusal) {
        boxes.show_failure(*start.refusal);
        return 2;
    }
    varnelle::qt::qt_window_services services;
    varnelle::qt::program program(boxes, services);
    program.start(start.files);
    return QApplication::exec();
}
