// The password window: its rules for the two Ok buttons, its growth tick by
// tick, the keyboard, and the hand-over.
#include "ui/qt/get_password_frm.h"
#include "tests/support/fake_dialogs.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_window_services.h"

#include "find_control.h"
#include "modal.h"

#include <QAccessible>
#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include <memory>
#include <utility>
#include <string>
#include <vector>

using namespace varnelle;
using namespace varnelle::qt;

namespace {

// Drives a get_password_frm through its child controls and checks what comes out of it: the
// messages in boxes, the passwords in handed_over and the program_ended flag. Before each test
// init empties these three and opens a new window, and afterwards cleanup deletes the window if it
// still exists. The growth tests call Timer1_timer directly instead of waiting for the timer, so
// growth is counted in ticks and not in time. One test swaps in a window over the real message
// boxes, because the focus after such a box is what it checks.
const std::string length_message = "Password Should be of 8 Characters length";
const std::string verify_message = "Please verify the password again! ! !";

}  // namespace

class password_window_test : public QObject {
    Q_OBJECT

private:
    // QTest runs all the test functions on one object, so these members carry over from test to
    // test unless init resets them.
    testing::fake_dialogs boxes;
    qt_window_services services;
    std::vector<std::string> handed_over;
    bool program_ended = false;
    // Turns null by itself when the window is destroyed, which is how the tests see that it was
    // unloaded.
    QPointer<get_password_frm> window;

    // Dereferences window, so neither this nor the shortcuts below may be called once the window
    // is gone. They look the control up on each call and so follow window when a test replaces it.
    template <typename T>
    T* control(const char* name) const
    {
        return find_control<T>(*window, name);
    }
    QLineEdit* text1() const { return control<QLineEdit>("Text1"); }
    QLineEdit* text2() const { return control<QLineEdit>("Text2"); }
    QPushButton* command1() const { return control<QPushButton>("Command1"); }
    QPushButton* command2() const { return control<QPushButton>("Command2"); }
    QTimer* timer1() const { return control<QTimer>("Timer1"); }

    // Runs the timer's ticks until it stops itself; the number of ticks.
    int grow()
    {
        int ticks = 0;
        // The limit of 100 keeps a timer that never stops itself from hanging the run; the count
        // returned is then 100, and a comparison with 16, 11 or 1 fails. The loop does not return
        // to the event loop, so the running timer adds no ticks of its own.
        while (timer1()->isActive() && ticks < 100) {
            window->Timer1_timer();
            ++ticks;
        }
        return ticks;
    }

    // setText replaces what the box holds, so an earlier text does not count. The click is
    // delivered before mouseClick returns, and callers can check its effects at once.
    void type_and_press_first_ok(const QString& text)
    {
        text1()->setText(text);
        QTest::mouseClick(command1(), Qt::LeftButton);
    }

private slots:
    void init()
    {
        boxes = {};
        handed_over.clear();
        program_ended = false;
        // Only records the call, so a test can close the window and then look at the flag.
        services.set_program_end([this] { program_ended = true; });
        // Copies the text out, because the callback is given only a reference to the password.
        window = new get_password_frm(boxes, services, [this](secret_text& password) {
            handed_over.push_back(password.text);
        });
        window->show();
        // The window must be on screen before the tests look at its layout and visibility.
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

    void cleanup()
    {
        delete window.data();  // already gone if the test closed it
    }

    void opens_small_with_the_first_box_only()
    {
        QCOMPARE(window->height_twips(), 1845.0f);
        QCOMPARE(window->frame_height_twips(), 1815.0f);
        QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
        QCOMPARE(window->windowType(), Qt::Tool);  // kept out of the task bar
        QCOMPARE(control<QGroupBox>("Frame1")->title(), QString("Enter a 8-Char Password..."));
        QCOMPARE(command1()->text(), QString("Ok"));
        QCOMPARE(command2()->text(), QString("Ok"));
        QCOMPARE(control<QLabel>("Label1")->text(), QString("Confirm Password:"));
        QCOMPARE(text1()->echoMode(), QLineEdit::Password);
        QCOMPARE(text2()->echoMode(), QLineEdit::Password);
        // At 100 ms a tick, the 16 ticks of a full growth take about 1.6 seconds in use.
        QCOMPARE(timer1()->interval(), 100);
        QVERIFY(!timer1()->isActive());
        // Asks the window, not QApplication, for its focus widget: init waits until the window is
        // exposed, not until it is active.
        QCOMPARE(window->focusWidget(), text1());
        // What a screen reader is told of each control.
        for (const auto& [widget, name] : {std::pair<QWidget*, QString>{text1(), "Password"},
                                           {text2(), "Confirm password"}}) {
            QAccessibleInterface* box = QAccessible::queryAccessibleInterface(widget);
            QCOMPARE(box->text(QAccessible::Name), name);
            QCOMPARE(box->role(), QAccessible::EditableText);
            QVERIFY(box->state().passwordEdit);
        }
        for (QPushButton* button : {command1(), command2()}) {
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), QString("Ok"));
            QCOMPARE(QAccessible::queryAccessibleInterface(button)->role(), QAccessible::Button);
        }

        // Label1 lies below the frame's edge, the second box and button
        // below the window's: none of them is in view yet.
        QVERIFY(control<QLabel>("Label1")->y() >= control<QGroupBox>("Frame1")->height());
        QVERIFY(text2()->y() >= window->height());
        QVERIFY(command2()->y() >= window->height());
    }

    // QTest runs the test once for each row, with init and cleanup around each run, so every row
    // starts with a new window.
    void first_ok_needs_exactly_eight_characters_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("7 characters") << "abcdefg" << false;
        QTest::newRow("8 characters") << "abcdefgh" << true;
        QTest::newRow("9 characters") << "abcdefghi" << false;
        QTest::newRow("empty") << "" << false;
        // Two blanks, "ab", two blanks and "cd" make 8: blanks count, and none are trimmed.
        QTest::newRow("8 with blanks") << "  ab  cd" << true;
    }
    void first_ok_needs_exactly_eight_characters()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        type_and_press_first_ok(typed);

        QCOMPARE(timer1()->isActive(), accepted);
        // An accepted press only starts the timer. The height changes with the ticks, and none has
        // run yet.
        QCOMPARE(window->height_twips(), 1845.0f);
        if (accepted) {
            QVERIFY(boxes.messages.empty());
            QCOMPARE(text1()->text(), typed);
        } else {
            QCOMPARE(boxes.messages, std::vector<std::string>{length_message});
            QCOMPARE(text1()->text(), QString());
        }
    }

    void grows_in_fifteen_ticks_and_the_sixteenth_stops()
    {
        type_and_press_first_ok("abcdefgh");
        auto* label1 = control<QLabel>("Label1");
        auto* frame1 = control<QGroupBox>("Frame1");
        // 0 stands for "not in view yet". ticks is raised before the checks, so the first tick
        // counts as 1 and cannot be mistaken for it.
        int label_from = 0, text2_from = 0, command2_from = 0;
        int ticks = 0;
        while (timer1()->isActive() && ticks < 100) {
            window->Timer1_timer();
            ++ticks;
            if (!label_from && label1->y() < frame1->height()) label_from = ticks;
            if (!text2_from && text2()->y() < window->height()) text2_from = ticks;
            if (!command2_from && command2()->y() < window->height()) command2_from = ticks;
        }
        QCOMPARE(ticks, 16);
        // The 15 moving ticks add 1500 twips, 100 each on average: 1845 + 1500 = 3345 for the
        // window and 1815 + 1500 = 3315 for the frame. The gap of 30 between them stays.
        QCOMPARE(window->height_twips(), 3345.0f);
        QCOMPARE(window->frame_height_twips(), 3315.0f);
        QCOMPARE(label_from, 2);
        QCOMPARE(text2_from, 5);
        QCOMPARE(command2_from, 11);
        // Now all of the second row is in view.
        QVERIFY(command2()->geometry().bottom() < window->height());
    }

    void first_ok_during_the_growth_lets_it_go_on()
    {
        type_and_press_first_ok("abcdefgh");
        for (int i = 0; i < 5; ++i) {
            window->Timer1_timer();
        }
        QTest::mouseClick(command1(), Qt::LeftButton);  // again, still 8 characters
        QVERIFY(timer1()->isActive());
        type_and_press_first_ok("short");  // a wrong length: message, box emptied
        QCOMPARE(boxes.messages, std::vector<std::string>{length_message});
        QCOMPARE(text1()->text(), QString());
        QVERIFY(timer1()->isActive());

        // 5 ticks ran above and 5 + 11 = 16, so neither the accepted press nor the refused one
        // restarted the growth or cut it short.
        QCOMPARE(grow(), 11);  // the growth goes on to its end
        QCOMPARE(window->height_twips(), 3345.0f);
    }

    void first_ok_after_the_growth_ticks_once_and_moves_nothing()
    {
        type_and_press_first_ok("abcdefgh");
        grow();
        const QSize grown = window->size();
        QTest::mouseClick(command1(), Qt::LeftButton);
        QVERIFY(timer1()->isActive());
        // The press starts the timer again, but its one tick finds the window fully grown and
        // stops it, as the sixteenth tick does.
        QCOMPARE(grow(), 1);
        QCOMPARE(window->size(), grown);
        QCOMPARE(window->height_twips(), 3345.0f);
    }

    void second_ok_checks_the_pair_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QByteArray>("password");  // empty: refused
        QTest::newRow("a good pair") << "abcdefgh" << "abcdefgh" << QByteArray("abcdefgh");
        QTest::newRow("different") << "abcdefgh" << "abcdefgx" << QByteArray();
        QTest::newRow("letter case differs") << "abcdefgh" << "ABCDEFGH" << QByteArray();
        QTest::newRow("equal, 7 characters") << "abcdefg" << "abcdefg" << QByteArray();
        QTest::newRow("equal, 9 characters") << "abcdefghi" << "abcdefghi" << QByteArray();
        // Being equal is not enough: this pair matches, yet its length is 0 and not 8.
        QTest::newRow("both empty") << "" << "" << QByteArray();
        // Eight characters that give eight Windows-1252 bytes, with the euro sign as 80 and the
        // accented e as E9; in UTF-8 they would take 11. The expected literal is split before "12"
        // because the hex escape would otherwise take those digits in.
        QTest::newRow("Windows-1252 bytes") << QString::fromUtf8("€uro-é12") << QString::fromUtf8("€uro-é12")
                                            << QByteArray("\x80uro-\xe9" "12");
    }
    void second_ok_checks_the_pair()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QByteArray, password);
        text1()->setText(first);
        text2()->setText(second);
        // The first Ok was not pressed and the window has not grown. QTest sends the click
        // straight to the button, so it answers although it is out of view.
        QTest::mouseClick(command2(), Qt::LeftButton);

        if (password.isEmpty()) {
            QCOMPARE(boxes.messages, std::vector<std::string>{verify_message});
            // A refusal empties the second box only; the first keeps its text, so just the
            // confirmation has to be typed again.
            QCOMPARE(text1()->text(), first);
            QCOMPARE(text2()->text(), QString());
            QVERIFY(handed_over.empty());
            QVERIFY(window->isVisible());
        } else {
            QVERIFY(boxes.messages.empty());
            QCOMPARE(handed_over, std::vector<std::string>{password.toStdString()});
            QTRY_VERIFY(window.isNull());  // closed and unloaded
        }
    }

    void hands_over_the_current_first_box_after_a_change()
    {
        type_and_press_first_ok("abcdefgh");
        grow();
        text2()->setText("abcdefgh");
        // Text2 still matches what the first Ok accepted but no longer what Text1 holds, so the
        // press below is refused.
        text1()->setText("zyxwvuts");  // changed after the reveal
        QTest::mouseClick(command2(), Qt::LeftButton);
        QCOMPARE(boxes.messages, std::vector<std::string>{verify_message});
        QCOMPARE(text2()->text(), QString());

        text2()->setText("zyxwvuts");
        // The refusal left the window open, so a corrected confirmation goes through, and it is
        // the new text that is handed over.
        QTest::mouseClick(command2(), Qt::LeftButton);
        QCOMPARE(handed_over, std::vector<std::string>{"zyxwvuts"});
    }

    void the_keyboard_reaches_the_second_ok_before_the_growth()
    {
        // QApplication::focusWidget() gives a widget only while its window is active, so the
        // checks below need more than an exposed window.
        QVERIFY(QTest::qWaitForWindowActive(window));
        QTest::keyClicks(text1(), "Secret#1");
        QCOMPARE(text1()->displayText(), QString("********"));
        QTest::keyClick(window, Qt::Key_Return);  // Enter in a box presses nothing
        QVERIFY(!timer1()->isActive());
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), command1());
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), text2());
        QTest::keyClicks(text2(), "Secret#1");
        QTest::keyClick(window, Qt::Key_Escape);  // nor does Esc
        QTest::keyClick(window, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), command2());
        QCOMPARE(window->height_twips(), 1845.0f);  // it never grew

        QTest::keyClick(command2(), Qt::Key_Space);
        QCOMPARE(handed_over, std::vector<std::string>{"Secret#1"});
        QVERIFY(boxes.messages.empty());
        QVERIFY(!program_ended);  // the hand-over goes on to the main window
    }

    void enter_on_the_focused_first_ok_presses_it()
    {
        text1()->setText("abcdefgh");
        command1()->setFocus();
        QTest::keyClick(command1(), Qt::Key_Return);
        QVERIFY(timer1()->isActive());
    }

    // With the real message box: once it is closed, what the user types goes
    // into the box it emptied, not to the Ok just pressed.
    void after_each_message_typing_goes_into_the_emptied_box()
    {
        // The window from init was built over the fake boxes, so it makes way for one over real
        // ones.
        delete window.data();
        qt_dialogs real_boxes;
        window = new get_password_frm(real_boxes, services, [](secret_text&) {});
        window->show();
        QVERIFY(QTest::qWaitForWindowActive(window));
        const struct {
            QPushButton* ok;
            QLineEdit* emptied;
        } cases[] = {{command1(), text1()}, {command2(), text2()}};
        for (const auto& each : cases) {
            // Five characters are refused by both buttons: by the first for the length, by the
            // second because Text2 is empty and does not match.
            text1()->setText("short");
            each.ok->setFocus();
            // Must be set up before the key press: the press opens the box and does not return
            // until the box is answered.
            when_modal<QMessageBox>([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Return); });
            QTest::keyClick(each.ok, Qt::Key_Space);
            // The offscreen platform has no window manager to give the
            // activation back once the box is gone; ask for it as one would.
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window));
            QCOMPARE(QApplication::focusWidget(), each.emptied);
            // Types into whichever widget has the focus, as a user would, so the check below fails
            // if the keys go anywhere else.
            QTest::keyClicks(QApplication::focusWidget(), "Secret#1");
            QCOMPARE(each.emptied->text(), QString("Secret#1"));
        }
        // real_boxes ends with this function, before cleanup runs, so the window that was given it
        // has to go first.
        delete window.data();
    }

    void characters_without_a_byte_are_refused_as_typed()
    {
        QVERIFY(QTest::qWaitForWindowActive(window));
        // Shows that the tooltip seen further down comes from the refused keys.
        QVERIFY(!QToolTip::isVisible());
        // keyClicks takes ASCII only; each of these is a key with its text.
        for (const QChar c : QString::fromUtf8("пароль12")) {
            QTest::sendKeyEvent(QTest::Click, text1(), Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
        // The six Cyrillic letters have no Windows-1252 byte and are dropped one by one; the two
        // digits after them still get in.
        QCOMPARE(text1()->text(), QString("12"));
        // Refused with a sign, as the system shows one, the focus kept.
        QVERIFY(QToolTip::isVisible());
        QVERIFY(QToolTip::text().startsWith("Unacceptable Character\n"));
        QCOMPARE(QApplication::focusWidget(), text1());
        QTest::keyClicks(text1(), "ab");
        QCOMPARE(text1()->text(), QString("12ab"));
    }

    void closing_the_window_ends_the_program()
    {
        QTest::keyClick(window, Qt::Key_F4, Qt::AltModifier);
        // Checked at once, since the end is reported during the close itself; the window's
        // deletion may need the event loop, so the next check polls for it.
        QVERIFY(program_ended);
        QTRY_VERIFY(window.isNull());  // closed and unloaded
    }

    void closing_after_the_hand_over_does_not_end_the_program()
    {
        text1()->setText("abcdefgh");
        text2()->setText("abcdefgh");
        // An accepted pair closes the window too, but here the hand-over comes first, and the
        // close must not count as the user leaving.
        QTest::mouseClick(command2(), Qt::LeftButton);
        QCOMPARE(handed_over.size(), std::size_t{1});
        QVERIFY(!program_ended);
        QTRY_VERIFY(window.isNull());
    }
};

// Makes a main() that creates the QApplication and runs the private slots as tests. The class is
// declared in a .cpp file, so its moc output has to be included below.
QTEST_MAIN(password_window_test)
#include "password_window_test.moc"
