// The real message box, input box and open-file dialog, and the yield that
// keeps the windows live during a command.
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_window_services.h"

#include "modal.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <optional>
#include <string>

using namespace varnelle;
using namespace varnelle::qt;

namespace {

// Drives the Qt dialogs and window services and checks both what the user sees and what the caller
// gets back. A dialog call returns only once its box has closed, so each test first gives
// when_modal a handler that copies the box's state into locals and closes it, then makes the call,
// and compares the locals afterwards. The last three tests open no dialog: they use
// qt_window_services alone, where a running_command in scope decides whether end_program acts at
// once or waits.
void touch(const QString& path)
{
    QFile file(path);
    // Opening for writing creates the file, or empties one already there. In a helper QVERIFY
    // returns from the helper only, so the calling test runs on, though it is marked as failed.
    QVERIFY(file.open(QIODevice::WriteOnly));
}

}  // namespace

class dialog_services_test : public QObject {
    Q_OBJECT

private:
    // Both folders last as long as the test object and are shared by its test functions. A file
    // that another test left in home would break the exact listing at the end of the file dialog
    // test.
    QTemporaryDir home;
    QTemporaryDir config;

    // Everything under `folder`, its subfolders' contents included.
    static QStringList everything_in(const QString& folder)
    {
        QStringList found;
        // Hidden is needed to see dot files and dot folders, the usual form of settings on Unix.
        QDirIterator each(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                          QDirIterator::Subdirectories);
        while (each.hasNext()) {
            found << QDir(folder).relativeFilePath(each.next());
        }
        // QDirIterator promises no order, and the callers compare whole lists.
        found.sort();
        return found;
    }

private slots:
    void initTestCase()
    {
        // The open-file dialog starts in the user's home folder. Both
        // folders start empty: the program is to leave nothing in them.
        QVERIFY(home.isValid());
        QVERIFY(config.isValid());
        // Set before the first dialog is made, so that its start folder and any settings fall
        // inside the temporary folders.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    }

    void message_box_is_titled_varnelle_and_closes_on_ok()
    {
        qt_dialogs services;
        QString title, text;
        int buttons = 0;
        // Starts as a value the test does not expect, so a handler that never ran cannot pass for
        // a box without an icon. The echo mode and file mode in later tests start wrong for the
        // same reason.
        QMessageBox::Icon icon = QMessageBox::Warning;
        when_modal<QMessageBox>([&](QMessageBox* box) {
            title = box->windowTitle();
            text = box->text();
            icon = box->icon();
            buttons = static_cast<int>(box->buttons().size());
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        services.show_message("The File a.txt is Encrypted and Stored as a.enc");

        QCOMPARE(title, QString("Varnelle"));
        QCOMPARE(text, QString("The File a.txt is Encrypted and Stored as a.enc"));
        QCOMPARE(icon, QMessageBox::NoIcon);
        QCOMPARE(buttons, 1);
        // No modal widget left means the box was gone by the time show_message returned.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    void input_box_masks_the_answer_data()
    {
        QTest::addColumn<bool>("press_ok");
        QTest::newRow("OK") << true;
        QTest::newRow("Cancel") << false;
    }
    // Runs once for each row of the _data function above; the same eight keys are typed before OK
    // and before Cancel.
    void input_box_masks_the_answer()
    {
        QFETCH(bool, press_ok);
        qt_dialogs services;
        QString title, prompt, at_first, shown;
        QLineEdit::EchoMode echo = QLineEdit::Normal;
        when_modal<QDialog>([&](QDialog* box) {
            title = box->windowTitle();
            prompt = box->findChild<QLabel*>()->text();
            auto* entry = box->findChild<QLineEdit*>();
            // Read before any key is typed, to show that the box opens empty.
            at_first = entry->text();
            echo = entry->echoMode();
            QTest::keyClicks(entry, "k3y-Word");
            // displayText is what the box draws, while text() would give the typed word even when
            // masked. Eight keys must show as eight stars.
            shown = entry->displayText();
            auto* buttons = box->findChild<QDialogButtonBox*>();
            QTest::mouseClick(buttons->button(press_ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        });
        const std::optional<std::string> answer = services.ask_text("Enter 8 character Password");

        QCOMPARE(title, QString("Varnelle"));
        QCOMPARE(prompt, QString("Enter 8 character Password"));
        QCOMPARE(at_first, QString());
        QCOMPARE(echo, QLineEdit::Password);
        QCOMPARE(shown, QString("********"));
        if (press_ok) {
            QCOMPARE(answer, std::optional<std::string>("k3y-Word"));
        } else {
            // Cancel gives no value at all, not the typed word and not an empty string.
            QCOMPARE(answer, std::nullopt);
        }
    }

    void file_dialog_opens_with_its_settings_and_keeps_them()
    {
        qt_dialogs services;
        // The file goes one level below home, so that the second dialog's folder can be told from
        // the first one's.
        QVERIFY(QDir(home.path()).mkpath("letters"));
        const QString chosen = home.path() + "/letters/notes.txt";
        touch(chosen);

        QString title, folder, filter;
        QFileDialog::FileMode mode = QFileDialog::AnyFile;
        when_modal<QFileDialog>([&](QFileDialog* dialog) {
            title = dialog->windowTitle();
            folder = dialog->directory().absolutePath();
            filter = dialog->selectedNameFilter();
            mode = dialog->fileMode();
            // selectFile leaves a file name box that has the focus as it is.
            if (QWidget* focused = QApplication::focusWidget()) {
                focused->clearFocus();
            }
            dialog->selectFile(chosen);
            // The call is virtual, so QFileDialog's own accept still runs through the base
            // pointer.
            static_cast<QDialog*>(dialog)->accept();  // public in QDialog
        });
        // The path comes back as bytes in the file system's encoding, the same form encodeName
        // gives.
        QCOMPARE(services.choose_file(), QFile::encodeName(chosen).toStdString());
        QCOMPARE(title, QString("Select File..."));
        QCOMPARE(folder, QDir(home.path()).absolutePath());
        QCOMPARE(filter, QString("All files (*)"));
        QCOMPARE(mode, QFileDialog::ExistingFile);

        // A decrypt command sets "*.enc"; the next dialog, of either
        // command, opens in the folder last used, still showing every file
        // (an "Encrypt a File" after it must find the .txt files), with the
        // encrypted ones a second choice; a typed name gets ".enc".
        services.set_default_extension("*.enc");
        QStringList filters;
        QString suffix;
        when_modal<QFileDialog>([&](QFileDialog* dialog) {
            folder = dialog->directory().absolutePath();
            filter = dialog->selectedNameFilter();
            filters = dialog->nameFilters();
            suffix = dialog->defaultSuffix();
            dialog->reject();
        });
        QCOMPARE(services.choose_file(), std::string());  // cancelled: the empty text
        // Choosing letters/notes.txt before made letters the folder last used; the same services
        // object serves both calls.
        QCOMPARE(folder, QDir(home.path() + "/letters").absolutePath());
        QCOMPARE(filter, QString("All files (*)"));
        QCOMPARE(filters, QStringList({"All files (*)", "Encrypted files (*.enc)"}));
        QCOMPARE(suffix, QString("enc"));
        // The extension keeps its pattern form, "*.enc", while the dialog's suffix is the bare
        // "enc". A cancelled dialog does not reset it.
        QCOMPARE(services.default_extension(), std::string("*.enc"));

        // The program keeps no settings: the dialog's own (its last folder,
        // its history) are written nowhere.
        QCOMPARE(everything_in(home.path()), QStringList({"letters", "letters/notes.txt"}));
        QCOMPARE(everything_in(config.path()), QStringList());
    }

    // "Store it anyway?": OK and Cancel, Cancel the default and Escape's
    // answer; each warning on a line of its own, then the question.
    void a_question_box_defaults_to_cancel_data()
    {
        QTest::addColumn<int>("pressed");
        QTest::addColumn<bool>("answer");
        QTest::newRow("OK") << static_cast<int>(QMessageBox::Ok) << true;
        QTest::newRow("Cancel") << static_cast<int>(QMessageBox::Cancel) << false;
        // 0 is no button's value, so it can stand for the Escape key in the same column.
        QTest::newRow("Escape") << 0 << false;
    }

    void a_question_box_defaults_to_cancel()
    {
        QFETCH(int, pressed);
        QFETCH(bool, answer);
        qt_dialogs services;
        QString text, details;
        QMessageBox::StandardButtons buttons;
        QAbstractButton* default_button = nullptr;
        QAbstractButton* cancel = nullptr;
        when_modal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            details = box->informativeText();
            buttons = box->standardButtons();
            // Both addresses are noted while the box is up and compared after it has closed.
            default_button = box->defaultButton();
            cancel = box->button(QMessageBox::Cancel);
            if (pressed == 0) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                QTest::mouseClick(box->button(static_cast<QMessageBox::StandardButton>(pressed)), Qt::LeftButton);
            }
        });
        const bool got = services.confirm("The File a.enc is Decrypted but not Stored as a.dec",
                                          {"The result does not read as text.", "Some lines may be wrong."},
                                          "Store it anyway?");
        QCOMPARE(got, answer);
        QCOMPARE(text, QString("The File a.enc is Decrypted but not Stored as a.dec"));
        QCOMPARE(details, QString("The result does not read as text.\nSome lines may be wrong.\nStore it anyway?"));
        QCOMPARE(buttons, QMessageBox::Ok | QMessageBox::Cancel);
        // Two null pointers would be equal as well; the check of the buttons before this shows
        // that Cancel was there.
        QCOMPARE(default_button, cancel);
    }

    void a_line_end_in_a_message_is_shown_escaped()
    {
        qt_dialogs services;
        QString text;
        when_modal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        services.show_message("The File two\nlines.txt is Encrypted");
        // The C++ literal "\\n" is a backslash and an n: the real line end in the name must reach
        // the box as these two characters, keeping the message on one line.
        QCOMPARE(text, QString("The File two\\nlines.txt is Encrypted"));
    }

    void a_command_sees_events_while_it_yields()
    {
        qt_window_services services;
        // With a longer interval, a hundred quick yields could all pass before events were due to
        // be looked at.
        services.set_poll_interval(std::chrono::steady_clock::duration::zero());
        bool handled = false;
        // A zero timer fires only when events are processed, and nothing but yield_to_events does
        // that in this test.
        QTimer::singleShot(0, [&] { handled = true; });
        qt_window_services::running_command running(services);
        // The bound lets the test fail, instead of hanging, if events are never handled.
        for (int i = 0; i < 100 && !handled; ++i) {
            services.yield_to_events();
        }
        QVERIFY(handled);
    }

    void ending_mid_command_interrupts_it_then_ends_the_program()
    {
        qt_window_services services;
        int ended = 0;
        services.set_program_end([&] { ++ended; });
        {
            // The inner scope stands for the command's run. Its closing brace destroys running,
            // and that is when the postponed end takes place.
            qt_window_services::running_command running(services);
            services.end_program();  // Quit pressed while the command runs
            QCOMPARE(ended, 0);      // not before the command has unwound
            // The macro catches the exception, so control still reaches the closing brace as it
            // would after a command had unwound.
            QVERIFY_THROWS_EXCEPTION(command_interrupted, services.yield_to_events());
        }
        QCOMPARE(ended, 1);
        services.end_program();  // a second Quit changes nothing
        QCOMPARE(ended, 1);
    }

    void ending_with_nothing_running_is_at_once()
    {
        qt_window_services services;
        int ended = 0;
        services.set_program_end([&] { ++ended; });
        // No running_command exists here, so the callback has run by the time end_program returns.
        services.end_program();
        QCOMPARE(ended, 1);
    }
};

QTEST_MAIN(dialog_services_test)
#include "dialog_services_test.moc"
