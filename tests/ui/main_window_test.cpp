// The main window: its controls and keyboard, that showing it leaves the
// password as it was, and the two file commands run through it with the
// tests' fake dialogs.
#include "ui/qt/main_frm.h"
#include "tests/support/fake_dialogs.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_window_services.h"

#include "find_control.h"
#include "modal.h"

#include <QAccessible>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>
#include <string>
#include <vector>

using namespace varnelle;
using namespace varnelle::qt;

namespace {

// Runs the real main_frm under Qt Test, while fake_dialogs supplies the chosen files and the
// password and records what would have been shown. Before a test, init() builds a folder, the
// services and a window, and cleanup() takes them down again. A click runs its whole command
// before mouseClick returns, so results can be checked at once; dropped files run later from the
// event loop, so those tests wait with QTRY macros. The end of the program is just noted in
// program_ended. One test swaps in qt_dialogs to try a real message box.
const std::string password_prompt = "Enter 8 character Password";

QByteArray read_all(const QString& path)
{
    QFile file(path);
    // A file that can't be opened reads as empty, the same as an empty file, so callers compare
    // with known content or check for emptiness. Without the Text flag, "\r\n" comes back as it is
    // stored.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void write_all(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    // On failure QVERIFY marks the test failed and leaves this helper, but the calling test
    // carries on.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Tests compare the whole sentence with both full paths, so any change to the program's wording
// has to be made here as well.
std::string encrypted_message(const QString& from, const QString& to)
{
    return "The File " + from.toStdString() + " is Encrypted and Stored as " + to.toStdString();
}

std::string decrypted_message(const QString& from, const QString& to)
{
    return "The File " + from.toStdString() + " is Decrypted and Stored as " + to.toStdString();
}

// Many lines, so a command runs through many yields.
QByteArray long_text()
{
    QByteArray text;
    // About 18,700 bytes in all: a line is 44 characters plus the digits of its number, line ends
    // included.
    for (int i = 0; i < 400; ++i) {
        text += "line " + QByteArray::number(i) + " of a letter that goes on for a while\r\n";
    }
    return text;
}

}  // namespace

// Qt Test calls the private slots as tests, with init() before and cleanup() after, once per row
// where a slot of the same name ending in _data supplies rows. Helpers stay outside the slots
// section, or they would be run as tests too.
class main_window_test : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> folder;
    testing::fake_dialogs boxes;
    std::unique_ptr<qt_window_services> services;
    std::unique_ptr<main_frm> window;
    bool program_ended = false;

    template <typename T>
    T* control(const char* name) const
    {
        return find_control<T>(*window, name);
    }
    QPushButton* button(const char* name) const { return control<QPushButton>(name); }

    QString path(const QString& name) const { return folder->path() + "/" + name; }

    QStringList files_in_folder() const
    {
        // Hidden files are listed so that a leftover dot file would show up in a comparison, and
        // sorting by name keeps the expected lists stable.
        return QDir(folder->path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Drags the files onto the window and lets go; whether the window took them.
    bool drop(const QStringList& paths)
    {
        QList<QUrl> urls;
        for (const QString& p : paths) {
            urls << QUrl::fromLocalFile(p);
        }
        // The events hold a pointer to this data, not a copy. It may live on the stack because
        // sendEvent returns only after the window has handled the event.
        QMimeData data;
        data.setUrls(urls);
        const QPoint at(20, 20);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        // As in a real drag, a window that refuses the enter event is not sent the drop.
        if (!enter.isAccepted()) {
            return false;
        }
        QDropEvent event(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &event);
        // This tells whether the drop was taken, not that the files have been worked on; that
        // happens once the event loop runs.
        return event.isAccepted();
    }

private slots:
    void init()
    {
        // Output names are cut at the first dot of the whole path, so the
        // folder's own path must have none.
        folder = std::make_unique<QTemporaryDir>(QDir::tempPath() + "/varnelle-ui-XXXXXX");
        QVERIFY(folder->isValid());
        // In a folder such as /tmp.d/x, notes.txt would be stored as /tmp.enc, outside the folder,
        // and the tests' file lists would be wrong.
        if (folder->path().contains('.')) {
            QSKIP("the temporary folder's path holds a dot");
        }
        // boxes lives as long as the test object, so it is reset here. This also drops callbacks
        // from the last test, whose captured locals are gone, and brings back the first default
        // extension.
        boxes = {};
        program_ended = false;
        services = std::make_unique<qt_window_services>();
        // Noting the end instead of quitting keeps the process alive for the checks that follow.
        services->set_program_end([this] { program_ended = true; });
        window = std::make_unique<main_frm>(boxes, *services);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    void cleanup()
    {
        // The window goes first because it was built on the services. Resetting an empty pointer
        // does nothing, so this also holds when init() stopped early.
        window.reset();
        services.reset();
        folder.reset();
    }

    void shows_the_windows_controls_as_laid_out()
    {
        QCOMPARE(window->windowTitle(), QString("Varnelle"));
        QVERIFY(!window->windowIcon().isNull());
        QCOMPARE(button("enc_btn")->text(), QString("Encrypt a File"));
        QCOMPARE(button("dec_btn")->text(), QString("Decrypt a File"));
        QCOMPARE(button("quit_btn")->text(), QString("&Quit"));
        // The pictures stand just left of the buttons they belong to.
        auto* image1 = control<QLabel>("Image1");
        auto* image2 = control<QLabel>("Image2");
        QVERIFY(!image1->pixmap().isNull());
        QVERIFY(!image2->pixmap().isNull());
        // QRect::right() is x + width - 1, the last column inside. A picture at x 10 and 32 wide
        // has right() 41, so the button must start at 42.
        QCOMPARE(image1->geometry().right() + 1, button("enc_btn")->x());
        QCOMPARE(image1->y(), button("enc_btn")->y());
        QCOMPARE(image2->y(), button("dec_btn")->y());
        // Kept, and hidden.
        for (const char* name : {"Text1", "Text2", "Text3", "Label1", "Label2", "Label3", "encrypt_btn",
                                 "decrypt_btn", "progress_bar"}) {
            // isHidden() is true just for a widget hidden itself; !isVisible() would also pass if
            // the window around it were not shown.
            QVERIFY2(control<QWidget>(name)->isHidden(), name);
        }
        QCOMPARE(control<QLabel>("Label1")->text(), QString("Password: "));
        // What a screen reader is told: the buttons by their captions, the
        // pictures as unnamed graphics.
        for (const auto& [name, spoken] : {std::pair<const char*, QString>{"enc_btn", "Encrypt a File"},
                                           {"dec_btn", "Decrypt a File"},
                                           {"quit_btn", "Quit"}}) {
            QAccessibleInterface* shown = QAccessible::queryAccessibleInterface(button(name));
            QCOMPARE(shown->text(QAccessible::Name), spoken);
            QCOMPARE(shown->role(), QAccessible::Button);
        }
        for (QLabel* picture : {image1, image2}) {
            QCOMPARE(QAccessible::queryAccessibleInterface(picture)->role(), QAccessible::Graphic);
            QCOMPARE(QAccessible::queryAccessibleInterface(picture)->text(QAccessible::Name), QString());
        }
        QCOMPARE(button("encrypt_btn")->text(), QString("&Encrypt"));
    }

    // The window from init() has already been shown, so a fresh one is needed to set the password
    // before the first show. own is declared first and so outlives it.
    void showing_the_window_leaves_the_password()
    {
        qt_window_services own;
        main_frm fresh(boxes, own);
        fresh.password.text = "kept1234";
        fresh.show();
        QCOMPARE(fresh.password.text, std::string("kept1234"));
    }

    void the_keyboard_starts_on_quit()
    {
        // Until the window is active, focusWidget() can be null and the checks below would fail
        // for no fault of the focus order.
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QCOMPARE(QApplication::focusWidget(), button("quit_btn"));
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button("enc_btn"));
        QTest::keyClick(window.get(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), button("dec_btn"));
        QTest::keyClick(window.get(), Qt::Key_Tab);
        // Three Tabs come back to the start, so the hidden buttons and boxes take no part in the
        // round.
        QCOMPARE(QApplication::focusWidget(), button("quit_btn"));
        // No cancel button: Esc presses nothing, not even Quit.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        // Lets anything the key may have queued take effect before the check.
        QCoreApplication::processEvents();
        QVERIFY(!program_ended);
    }

    // Space and Enter go to the button that holds the focus, at the start Quit; Alt+Q finds it by
    // the access key in its caption. Keys and modifiers travel as int and are cast back in the
    // test.
    void quit_ends_the_program_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::newRow("Space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("Enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("Alt+Q") << int(Qt::Key_Q) << int(Qt::AltModifier);
    }
    void quit_ends_the_program()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QVERIFY(QTest::qWaitForWindowActive(window.get()));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(program_ended);  // an access key presses its button a moment later
        QVERIFY(boxes.messages.empty() && boxes.prompts.empty());
    }

    void cancelling_the_dialog_does_nothing_data()
    {
        QTest::addColumn<QString>("button");
        QTest::newRow("Encrypt a File") << "enc_btn";
        QTest::newRow("Decrypt a File") << "dec_btn";
    }
    void cancelling_the_dialog_does_nothing()
    {
        QFETCH(QString, button);
        write_all(path("notes.txt"), "hello\r\n");
        // An empty name plays the cancelled dialog. No password is set, so a command that went on
        // regardless would show up in prompts.
        boxes.chosen_files = {""};
        // this-> is needed because the fetched column, also called button, hides the method.
        QTest::mouseClick(this->button(button.toLatin1()), Qt::LeftButton);
        QVERIFY(boxes.prompts.empty());
        QVERIFY(boxes.messages.empty());
        QCOMPARE(files_in_folder(), QStringList{"notes.txt"});
        QCOMPARE(window->password.text, std::string());
    }

    void encrypts_then_decrypts_asking_the_password_once()
    {
        const QByteArray text = "Dear Ann,\r\nthe key is under the mat.\r\n\r\nBob\r\n";
        write_all(path("notes.txt"), text);
        // The names are used up in order: the encrypt click gets notes.txt, the decrypt click
        // notes.enc. There is one answer because the question may come once.
        boxes.chosen_files = {path("notes.txt").toStdString(), path("notes.enc").toStdString()};
        boxes.answers = {std::string("abcdefgh")};

        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);
        QCOMPARE(boxes.prompts, std::vector<std::string>{password_prompt});
        QCOMPARE(boxes.messages, std::vector<std::string>{encrypted_message(path("notes.txt"), path("notes.enc"))});
        QCOMPARE(window->password.text, std::string("abcdefgh"));
        const QByteArray cipher = read_all(path("notes.enc"));
        // read_all() gives nothing for a missing file, so this also proves that notes.enc exists.
        QVERIFY(!cipher.isEmpty());
        QVERIFY(!cipher.contains("Dear"));

        QTest::mouseClick(button("dec_btn"), Qt::LeftButton);
        QCOMPARE(boxes.prompts.size(), std::size_t{1});  // the password is kept
        QCOMPARE(boxes.messages.back(), decrypted_message(path("notes.enc"), path("notes.dec")));
        // Compared byte for byte, with the blank line and the final line end that a line-based
        // copy could lose.
        QCOMPARE(read_all(path("notes.dec")), text);
        QCOMPARE(files_in_folder(), QStringList({"notes.dec", "notes.enc", "notes.txt"}));
    }

    void a_file_that_cannot_be_read_is_reported_and_the_program_goes_on()
    {
        window->password.text = "abcdefgh";
        write_all(path("notes.txt"), "hello\r\n");
        // The first click gets a file that was never written, the second a good one, which shows
        // that a failure leaves the window usable.
        boxes.chosen_files = {path("missing.txt").toStdString(), path("notes.txt").toStdString()};
        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);
        QCOMPARE(boxes.failures.size(), std::size_t{1});
        QVERIFY(QString::fromStdString(boxes.failures[0]).contains("missing.txt"));
        QVERIFY(!program_ended);
        QVERIFY(button("enc_btn")->isEnabled());
        // The failed command must leave no missing.enc behind, not even an empty one.
        QCOMPARE(files_in_folder(), QStringList({"notes.txt"}));

        // The next command runs with the password kept, asking nothing.
        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);
        QVERIFY(boxes.prompts.empty());
        QCOMPARE(boxes.messages.back(), encrypted_message(path("notes.txt"), path("notes.enc")));
    }

    // All three dialogs are cancelled, and the extension is noted as each one opens. Decrypt sets
    // "*.enc" before its own dialog, and a later encrypt does not set "*.*" back.
    void decrypting_sets_the_default_extension_for_later_dialogs()
    {
        window->password.text = "abcdefgh";
        boxes.chosen_files = {"", "", ""};
        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);
        QTest::mouseClick(button("dec_btn"), Qt::LeftButton);
        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);

        QCOMPARE(boxes.extensions_at_choice, std::vector<std::string>({"*.*", "*.enc", "*.enc"}));
    }

    void one_command_at_a_time()
    {
        window->password.text = "abcdefgh";
        write_all(path("notes.txt"), "hello\r\n");
        boxes.chosen_files = {path("notes.txt").toStdString()};
        // Each starts as the opposite of what is expected, so the test fails if the message
        // callback never runs.
        bool enc_enabled = true, dec_enabled = true, quit_enabled = false;
        boxes.on_message = [&](const std::string&) {
            enc_enabled = button("enc_btn")->isEnabled();
            dec_enabled = button("dec_btn")->isEnabled();
            quit_enabled = button("quit_btn")->isEnabled();
            QTest::mouseClick(button("dec_btn"), Qt::LeftButton);  // refused: no second dialog
        };
        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);
        QVERIFY(!enc_enabled);
        QVERIFY(!dec_enabled);
        QVERIFY(quit_enabled);
        // The click from inside the message would have added a second entry here.
        QCOMPARE(boxes.extensions_at_choice.size(), std::size_t{1});
        QVERIFY(button("enc_btn")->isEnabled());
        QVERIFY(button("dec_btn")->isEnabled());
    }

    void stopping_mid_command_leaves_no_output_data()
    {
        QTest::addColumn<bool>("by_quit");
        QTest::newRow("Quit") << true;
        QTest::newRow("window closed") << false;
    }
    void stopping_mid_command_leaves_no_output()
    {
        QFETCH(bool, by_quit);
        // With no time needed between looks at the event loop, the timer below gets its turn while
        // the command is still at work.
        services->set_poll_interval(std::chrono::steady_clock::duration::zero());
        window->password.text = "abcdefgh";
        write_all(path("long.txt"), long_text());
        boxes.chosen_files = {path("long.txt").toStdString()};
        // Runs at the command's first look at the event loop.
        QTimer::singleShot(0, window.get(), [&] {
            if (by_quit) {
                QTest::mouseClick(button("quit_btn"), Qt::LeftButton);
            } else {
                window->close();
            }
        });
        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);

        QVERIFY(program_ended);
        QVERIFY(boxes.messages.empty());  // no closing message
        // Neither the output nor a partly written file, hidden or not, may remain.
        QCOMPARE(files_in_folder(), QStringList{"long.txt"});
    }

    void a_long_command_shows_its_progress_then_hides_it()
    {
        services->set_poll_interval(std::chrono::steady_clock::duration::zero());
        // Without a delay the bar is due at once; this text is too short to rely on the normal
        // wait running out.
        window->set_progress_delay(std::chrono::milliseconds(0));
        window->password.text = "abcdefgh";
        write_all(path("long.txt"), long_text());
        boxes.chosen_files = {path("long.txt").toStdString()};
        auto* bar = control<QProgressBar>("progress_bar");
        bool seen = false;
        QTimer watch;
        watch.setInterval(0);
        // An interval of 0 fires whenever the command lets events through. The bar is gone again
        // by the time the click returns, so one sighting has to be remembered.
        connect(&watch, &QTimer::timeout, [&] { seen = seen || bar->isVisible(); });
        watch.start();
        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);
        watch.stop();

        QVERIFY(seen);
        QVERIFY(bar->isHidden());
        // QRect::bottom() is y + height - 1, so in a window 200 high the bar's last row is 199.
        QCOMPARE(bar->geometry().bottom(), window->height() - 1);  // along the bottom edge
    }

    void dropped_files_run_one_after_another()
    {
        window->password.text = "abcdefgh";
        write_all(path("a.txt"), "first\r\n");
        write_all(path("b.txt"), "second\r\n");
        boxes.chosen_files = {path("b.txt").toStdString()};
        // The drop needs a real encrypted file, made here with the same password. Its message is
        // cleared so that the counts below start at zero.
        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);  // makes b.enc
        boxes.messages.clear();

        QVERIFY(drop({path("a.txt"), path("b.enc")}));
        // Waiting runs the event loop, which is where the dropped files are worked through.
        QTRY_COMPARE(boxes.messages.size(), std::size_t{2});
        QCOMPARE(boxes.messages[0], encrypted_message(path("a.txt"), path("a.enc")));
        QCOMPARE(boxes.messages[1], decrypted_message(path("b.enc"), path("b.dec")));
        QCOMPARE(read_all(path("b.dec")), QByteArray("second\r\n"));
        QCOMPARE(boxes.extensions_at_choice.size(), std::size_t{1});  // no dialog for a dropped file
        QCOMPARE(boxes.default_extension(), std::string("*.enc"));  // as a decrypt command does
    }

    // Names are cut at their first dot, so report.2023.txt and report.2024.txt both lead to
    // report.enc. The second is refused with a failure, and the run still goes on to other.txt.
    void files_dropped_together_never_replace_each_others_output()
    {
        window->password.text = "abcdefgh";
        write_all(path("report.2023.txt"), "figures of 2023\r\n");
        write_all(path("report.2024.txt"), "figures of 2024\r\n");
        write_all(path("other.txt"), "other\r\n");

        QVERIFY(drop({path("report.2023.txt"), path("report.2024.txt"), path("other.txt")}));
        // Files run in the order dropped, so once the second message is in, the refusal between
        // them has been recorded too.
        QTRY_COMPARE(boxes.messages.size(), std::size_t{2});
        QCOMPARE(boxes.messages[0], encrypted_message(path("report.2023.txt"), path("report.enc")));
        QCOMPARE(boxes.failures, std::vector<std::string>{"The File " + path("report.2024.txt").toStdString() +
                                         " cannot be stored as " + path("report.enc").toStdString() +
                                         ": " + path("report.2023.txt").toStdString() +
                                         " was stored there earlier in this run. Nothing was changed."});
        QCOMPARE(boxes.messages[1], encrypted_message(path("other.txt"), path("other.enc")));

        // The output is the first file's.
        QVERIFY(drop({path("report.enc")}));
        QTRY_COMPARE(boxes.messages.size(), std::size_t{3});
        QCOMPARE(read_all(path("report.dec")), QByteArray("figures of 2023\r\n"));
    }

    void a_line_end_in_a_dropped_name_reaches_the_message_as_it_is()
    {
        window->password.text = "abcdefgh";
        // This needs a file system that allows a line end in a name. The name then also has to
        // survive the trip through a file URL in drop().
        write_all(path("two\nlines.txt"), "text\r\n");
        QVERIFY(drop({path("two\nlines.txt")}));
        QTRY_COMPARE(boxes.messages.size(), std::size_t{1});
        // The message box shows it escaped (dialog_services_test).
        QCOMPARE(boxes.messages[0], encrypted_message(path("two\nlines.txt"), path("two\nlines.enc")));
        QVERIFY(QFile::exists(path("two\nlines.enc")));
    }

    // With the real boxes: closed while a drop's first closing message is
    // up, the window takes the box down and the program ends; the second
    // message is not shown.
    void closing_while_a_box_is_up_closes_it_and_ends_the_program()
    {
        qt_dialogs real_boxes;
        // Replaces the window from init() with one that uses the real boxes; the services stay, so
        // the end of the program still sets program_ended.
        window = std::make_unique<main_frm>(real_boxes, *services);
        window->password.text = "abcdefgh";
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        write_all(path("a.txt"), "first\r\n");
        write_all(path("b.txt"), "second\r\n");
        int boxes_up = 0;
        const auto close_on_box = [&](QMessageBox*) {
            ++boxes_up;
            window->close();  // the box is left unanswered
        };
        // Set up before the drop, because the box goes up inside QTRY_VERIFY's event loop and
        // nothing else here would take it down.
        when_modal<QMessageBox>(close_on_box);
        QVERIFY(drop({path("a.txt"), path("b.txt")}));
        QTRY_VERIFY(program_ended);
        QCOMPARE(boxes_up, 1);
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
        // The box's own event loop has returned and the command has unwound, rather than being
        // left waiting for an answer.
        QVERIFY(!window->command_running());
        // The window was built on real_boxes, a local, so it must go before this function ends and
        // not wait for cleanup().
        window.reset();
    }

    void a_drop_during_a_command_is_ignored()
    {
        window->password.text = "abcdefgh";
        write_all(path("a.txt"), "first\r\n");
        write_all(path("b.txt"), "second\r\n");
        boxes.chosen_files = {path("a.txt").toStdString()};
        // Starts true, so the test also fails if the message never came and no drop was tried.
        bool taken = true;
        boxes.on_message = [&](const std::string&) { taken = drop({path("b.txt")}); };
        QTest::mouseClick(button("enc_btn"), Qt::LeftButton);
        QCoreApplication::processEvents();  // a wrongly queued drop would run now
        QVERIFY(!taken);
        QCOMPARE(boxes.messages.size(), std::size_t{1});
        QVERIFY(!QFile::exists(path("b.enc")));
    }
};

// Supplies main() with a QApplication, which must exist before any widget. The moc include below
// is needed because a class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(main_window_test)
#include "main_window_test.moc"
