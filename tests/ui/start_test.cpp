// The program's start: the password window first, and the hand-over that
// makes and shows the main window, which keeps the password.
#include "ui/qt/get_password_frm.h"
#include "ui/qt/main_frm.h"
#include "ui/qt/program.h"
#include "ui/qt/qt_window_services.h"

#include "tests/support/fake_dialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

using namespace varnelle;
using namespace varnelle::qt;

// Starts a program object over fake boxes, fills in both boxes of the password window and presses
// the second Ok. It then checks that the main window is up and holds the password, and that the
// password window goes without ending the program. Last, it encrypts two files from the main
// window to show that the password kept there is used without a prompt.
class start_test : public QObject {
    Q_OBJECT

private slots:
    void the_password_window_hands_over_to_the_main_window()
    {
        testing::fake_dialogs boxes;
        qt_window_services services;
        bool ended = false;
        services.set_program_end([&] { ended = true; });
        program start(boxes, services);
        start.start();

        QPointer<get_password_frm> password_window = start.password_window();
        QVERIFY(password_window && password_window->isVisible());
        // The main window is made by the hand-over, not ahead of it, so there is none to find yet.
        QVERIFY(!start.existing_main_window());

        password_window->findChild<QLineEdit*>("Text1")->setText("abcdefgh");
        password_window->findChild<QLineEdit*>("Text2")->setText("abcdefgh");
        QTest::mouseClick(password_window->findChild<QPushButton*>("Command2"), Qt::LeftButton);

        main_frm* main_window = start.existing_main_window();
        QVERIFY(main_window);
        QVERIFY(main_window->isVisible());
        QCOMPARE(main_window->password.text, std::string("abcdefgh"));
        QTRY_VERIFY(password_window.isNull());
        QVERIFY(!ended);

        // Two commands, and neither asks for the password.
        QTemporaryDir folder(QDir::tempPath() + "/varnelle-start-XXXXXX");
        if (folder.path().contains('.')) {
            QSKIP("the temporary folder's path holds a dot");
        }
        for (const char* name : {"/a.txt", "/b.txt"}) {
            QFile file(folder.path() + name);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("text\r\n");
        }
        // One file for each press below, taken in this order: the second press has to reach b.txt
        // for b.enc to exist at the end.
        boxes.chosen_files = {(folder.path() + "/a.txt").toStdString(), (folder.path() + "/b.txt").toStdString()};
        QTest::mouseClick(main_window->findChild<QPushButton*>("enc_btn"), Qt::LeftButton);
        QTest::mouseClick(main_window->findChild<QPushButton*>("enc_btn"), Qt::LeftButton);
        // One message for each command, and no prompt for a password in either.
        QCOMPARE(boxes.messages.size(), std::size_t{2});
        QVERIFY(boxes.prompts.empty());
        QVERIFY(QFile::exists(folder.path() + "/b.enc"));
    }
};

QTEST_MAIN(start_test)
#include "start_test.moc"
