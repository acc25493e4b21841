// The windows' password boxes keep nothing typed once their part is over:
// the password window's two boxes however it closes, and the first box when
// a password of the wrong length is refused.
#include "tests/ui/find_control.h"
#include "ui/qt/get_password_frm.h"
#include "tests/support/fake_dialogs.h"
#include "ui/qt/qt_window_services.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>

#include <string>
#include <vector>

using namespace varnelle;
using namespace varnelle::qt;

class password_boxes_test : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this slot first, by its "_data" suffix, then runs the test of the same name
    // once for each row, with the row's text fetched as `ending`.
    void the_password_window_keeps_nothing_typed_data()
    {
        QTest::addColumn<QString>("ending");
        QTest::newRow("closed without a password") << "close";
        QTest::newRow("password handed over") << "hand over";
        QTest::newRow("wrong length refused") << "refuse";
    }
    void the_password_window_keeps_nothing_typed()
    {
        QFETCH(QString, ending);
        testing::fake_dialogs boxes;
        qt_window_services services;
        services.set_program_end([] {});
        std::vector<std::string> handed_over;
        // A QPointer turns null if the window is deleted, which a plain pointer would not show.
        // The callback copies the password's text, so the copy can be compared after the window
        // has cleared its own.
        QPointer<get_password_frm> window(new get_password_frm(
            boxes, services, [&](secret_text& password) { handed_over.push_back(password.text); }));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window));
        auto* text1 = find_control<QLineEdit>(*window, "Text1");
        auto* text2 = find_control<QLineEdit>(*window, "Text2");

        if (ending == "refuse") {
            // Seven characters, one short of the eight the message asks for.
            QTest::keyClicks(text1, "Qv7#pL2");
            QTest::mouseClick(find_control<QPushButton>(*window, "Command1"), Qt::LeftButton);
            QCOMPARE(boxes.messages, std::vector<std::string>{"Password Should be of 8 Characters length"});
        } else {
            QTest::keyClicks(text1, "Qv7#pL2z");
            // Shown directly, so that typing into the second box does not depend on the window
            // having revealed it.
            text2->show();
            QTest::keyClicks(text2, "Qv7#pL2z");
            if (ending == "close") {
                window->close();
            } else {
                QTest::mouseClick(find_control<QPushButton>(*window, "Command2"), Qt::LeftButton);
                QCOMPARE(handed_over, std::vector<std::string>{"Qv7#pL2z"});
            }
        }
        // A failed QVERIFY returns from the test, so the two box pointers are not read if the
        // window, and its children with it, has gone.
        QVERIFY(window);
        QCOMPARE(text1->text(), QString());
        QCOMPARE(text2->text(), QString());
        delete window.data();
    }
};

// Supplies main(), which runs the private slots. The class is declared in a .cpp file, so its moc
// output has to be included here.
QTEST_MAIN(password_boxes_test)
#include "password_boxes_test.moc"
