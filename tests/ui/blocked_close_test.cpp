// The main window closed by the window manager while a box is up: Qt drops
// such a close (the window is blocked), so the program watches for it
// itself. Runs on X11 (under Xvfb), sending WM_DELETE_WINDOW as a window
// manager does.
#include "ui/qt/main_frm.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_window_services.h"

#include "modal.h"

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <xcb/xcb.h>

#include <cstring>
#include <memory>

using namespace varnelle;
using namespace varnelle::qt;

namespace {

xcb_atom_t atom(xcb_connection_t* connection, const char* name)
{
    auto* reply = xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
    const xcb_atom_t found = reply ? reply->atom : 0;
    std::free(reply);
    return found;
}

// What a window manager sends when the user clicks a window's close box.
void ask_to_close(QWidget& window)
{
    xcb_connection_t* connection = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_client_message_event_t event{};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = static_cast<xcb_window_t>(window.winId());
    event.type = atom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = atom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, event.window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    xcb_flush(connection);
}

void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

class blocked_close_test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<qt_dialogs> boxes;
    std::unique_ptr<qt_window_services> services;
    std::unique_ptr<main_frm> window;
    bool program_ended = false;

    QString path(const QString& name) const { return folder->path() + "/" + name; }

private slots:
    void initTestCase()
    {
        if (!qGuiApp->nativeInterface<QNativeInterface::QX11Application>()) {
            QSKIP("not on X11");
        }
    }

    void init()
    {
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/varnelle-close-XXXXXX");
        QVERIFY(folder->isValid());
        if (folder->path().contains('.')) {
            QSKIP("the temporary folder's path holds a dot");
        }
        boxes = std::make_unique<qt_dialogs>();
        services = std::make_unique<qt_window_services>();
        program_ended = false;
        services->set_program_end([this] { program_ended = true; });
        window = std::make_unique<main_frm>(*boxes, *services);
        window->password.text = "abcdefgh";
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        window.reset();
        services.reset();
        boxes.reset();
        folder.reset();
    }

    // With the file chosen in the dialog as the close comes: nothing is
    // encrypted, the old output stays, the program ends.
    void closed_while_the_open_file_dialog_is_up()
    {
        write_all(path("notes.txt"), "");
        write_all(path("notes.enc"), "old output\r\n");
        bool dialog_up = false;
        when_modal<QFileDialog>([&](QFileDialog* dialog) {
            dialog_up = true;
            dialog->selectFile(path("notes.txt"));
            ask_to_close(*window);
            // Should the close be lost, the dialog would wait for ever:
            // cancel it after a while so that the test fails instead.
            QTimer::singleShot(10000, dialog, [dialog] { dialog->reject(); });
        });
        QTest::mouseClick(window->findChild<QWidget*>("enc_btn"), Qt::LeftButton);
        QVERIFY(dialog_up);
        QVERIFY(program_ended);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        QVERIFY(!window->isVisible());
        QCOMPARE(read_all(path("notes.enc")), QByteArray("old output\r\n"));
    }

    void closed_while_a_message_is_up()
    {
        write_all(path("a.txt"), "first\r\n");
        write_all(path("b.txt"), "second\r\n");
        int messages = 0;
        when_modal<QMessageBox>([&](QMessageBox*) {
            ++messages;
            ask_to_close(*window);
        });
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path("a.txt")), QUrl::fromLocalFile(path("b.txt"))});
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        QDropEvent drop(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QVERIFY(drop.isAccepted());
        QTRY_VERIFY(messages > 0);
        QTRY_VERIFY(program_ended);
        QCOMPARE(messages, 1);  // the second file's message is not shown
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

QTEST_MAIN(blocked_close_test)
#include "blocked_close_test.moc"
