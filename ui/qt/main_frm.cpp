#include "ui/qt/main_frm.h"

#include "ui/qt/command_button.h"
#include "ui/qt/qt_dialog_services.h"
#include "ui/qt/resources.h"
#include "ui/qt/twips.h"

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUrl>

namespace varnelle {

namespace {

constexpr double progress_bar_height = 90;  // twips: a thin strip, 6 pixels at 96 DPI

QLabel* make_picture(QWidget* parent, const char* name, const QString& resource)
{
    auto* picture = new QLabel(parent);
    picture->setObjectName(name);
    picture->setPixmap(QPixmap(resource));
    picture->setScaledContents(true);
    return picture;
}

template <typename Control>
Control* make_hidden(QWidget* parent, const char* name)
{
    auto* control = new Control(parent);
    control->setObjectName(name);
    control->hide();
    return control;
}

// Labels that size themselves to their caption keep only their corner.
void place_label(QLabel& label, double left, double top, double width, double height)
{
    place_in_twips(label, left, top, width, height);
    label.adjustSize();
}

// The regular files among what is dragged: what the open-file dialog could
// have given for each.
QStringList local_files(const QMimeData* data)
{
    QStringList files;
    if (!data || !data->hasUrls()) {
        return files;
    }
    for (const QUrl& url : data->urls()) {
        if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) {
            files << url.toLocalFile();
        }
    }
    return files;
}

}  // namespace

main_frm::main_frm(qt_dialog_services& services) : services_(services)
{
    load_resources();
    setObjectName("main_frm");
    setWindowTitle("Varnelle");
    setWindowIcon(QIcon(":/varnelle/padlock.png"));
    setAcceptDrops(true);
    size_in_twips(*this, 5280, 3975);

    enc_btn = make_command_button(this, "enc_btn", "Encrypt a File");
    place_in_twips(*enc_btn, 2258, 1275, 1455, 615);
    dec_btn = make_command_button(this, "dec_btn", "Decrypt a File");
    place_in_twips(*dec_btn, 2273, 1995, 1455, 615);
    quit_btn = make_command_button(this, "quit_btn", "&Quit");
    place_in_twips(*quit_btn, 3840, 3360, 1215, 375);
    Image1 = make_picture(this, "Image1", ":/varnelle/padlock.png");
    place_in_twips(*Image1, 1553, 1275, 705, 705);
    Image2 = make_picture(this, "Image2", ":/varnelle/key_tile.png");
    place_in_twips(*Image2, 1553, 1995, 705, 705);

    Text1 = make_hidden<QLineEdit>(this, "Text1");
    place_in_twips(*Text1, 1440, 0, 3375, 375);
    Text2 = make_hidden<QLineEdit>(this, "Text2");
    place_in_twips(*Text2, 1440, 360, 3375, 375);
    Text3 = make_hidden<QLineEdit>(this, "Text3");
    place_in_twips(*Text3, 1440, 720, 3375, 375);
    Label2 = make_hidden<QLabel>(this, "Label2");
    Label2->setText("Plain Text");
    place_label(*Label2, 480, 120, 705, 195);
    Label3 = make_hidden<QLabel>(this, "Label3");
    Label3->setText("Cipher Text");
    place_label(*Label3, 480, 360, 810, 195);
    Label1 = make_hidden<QLabel>(this, "Label1");
    Label1->setText("Password: ");
    place_label(*Label1, 480, 840, 780, 195);
    encrypt_btn = make_hidden<QPushButton>(this, "encrypt_btn");
    encrypt_btn->setText("&Encrypt");
    place_in_twips(*encrypt_btn, 120, 3000, 1935, 375);
    decrypt_btn = make_hidden<QPushButton>(this, "decrypt_btn");
    decrypt_btn->setText("&Decrypt");
    place_in_twips(*decrypt_btn, 120, 3480, 1935, 375);

    progress_bar = make_hidden<QProgressBar>(this, "progress_bar");
    progress_bar->setTextVisible(false);
    progress_bar->setRange(0, 1000);
    progress_bar->setFocusPolicy(Qt::NoFocus);

    connect(enc_btn, &QPushButton::clicked, this, &main_frm::enc_btn_click);
    connect(dec_btn, &QPushButton::clicked, this, &main_frm::dec_btn_click);
    connect(quit_btn, &QPushButton::clicked, this, &main_frm::quit_btn_click);

    setTabOrder(quit_btn, enc_btn);
    setTabOrder(enc_btn, dec_btn);
    quit_btn->setFocus();

    services_.set_dialog_parent(this);
    services_.set_progress_listener([this](const command_progress& progress) { show_progress(progress); });
}

main_frm::~main_frm()
{
    services_.set_progress_listener(nullptr);
    services_.set_dialog_parent(nullptr);
}

void main_frm::showEvent(QShowEvent* event)
{
    // The Load event: the first showing fills the table texts, and that is all.
    if (!loaded_) {
        loaded_ = true;
        main_frm_load();
    }
    QWidget::showEvent(event);
}

void main_frm::main_frm_load()
{
    // Nothing to load: the cipher is made for each command from the password.
}

void main_frm::enc_btn_click()
{
    run_command(&encrypt_a_file);
}

void main_frm::dec_btn_click()
{
    run_command(&decrypt_a_file);
}

void main_frm::quit_btn_click()
{
    services_.end_program();
}

std::optional<command_result> main_frm::run_command(file_command command,
                                                    const command_options& options)
{
    // The commands share the dialogs and the password: one at a time.
    if (command_running_ || services_.ending()) {
        return std::nullopt;
    }
    command_running_ = true;
    QWidget* focused = focusWidget();
    enc_btn->setEnabled(false);
    dec_btn->setEnabled(false);

    std::optional<command_result> result;
    {
        qt_dialog_services::running_command running(services_);
        try {
            result = command(password, services_, services_, options);
        } catch (const command_interrupted&) {
            // Quit or the window closed: the command has removed its
            // unfinished output; the program ends as `running` goes.
        }
        progress_bar->hide();
        enc_btn->setEnabled(true);
        dec_btn->setEnabled(true);
        if (focused == enc_btn || focused == dec_btn) {
            focused->setFocus();
        }
        command_running_ = false;
    }
    if (!dropped_files_.isEmpty()) {
        // Files dropped before this command started wait for it.
        QTimer::singleShot(0, this, &main_frm::run_dropped_files);
    }
    return result;
}

void main_frm::closeEvent(QCloseEvent* event)
{
    // The only window: closing it ends the program, a running command
    // included (it stops at its next yield).
    event->accept();
    services_.end_program();
}

void main_frm::resizeEvent(QResizeEvent* event)
{
    // Resizing moves none of the window's controls; only the progress strip
    // keeps to the bottom edge.
    place_progress_bar();
    QWidget::resizeEvent(event);
}

void main_frm::place_progress_bar()
{
    const int strip = twips_to_pixels_y(progress_bar_height, *this);
    progress_bar->setGeometry(0, height() - strip, width(), strip);
}

void main_frm::show_progress(const command_progress& progress)
{
    if (!command_running_) {
        return;
    }
    if (progress_bar->isHidden()) {
        if (progress.working_for < progress_delay_) {
            return;
        }
        place_progress_bar();
        progress_bar->show();
        progress_bar->raise();
    }
    if (progress.total == 0) {
        progress_bar->setValue(0);
        return;
    }
    const double part = static_cast<double>(progress.done) / static_cast<double>(progress.total);
    progress_bar->setValue(static_cast<int>(part * 1000));
}

void main_frm::dragEnterEvent(QDragEnterEvent* event)
{
    if (!command_running_ && !local_files(event->mimeData()).isEmpty()) {
        event->acceptProposedAction();
    }
}

void main_frm::dropEvent(QDropEvent* event)
{
    const QStringList files = local_files(event->mimeData());
    if (command_running_ || files.isEmpty()) {
        return;
    }
    event->acceptProposedAction();
    dropped_files_ << files;
    // Run them from the event loop, not inside the drop: the drag source
    // waits for the drop to be answered.
    QTimer::singleShot(0, this, &main_frm::run_dropped_files);
}

void main_frm::run_dropped_files()
{
    // One after another, each exactly as if chosen in the dialog: a name
    // ending in ".enc" is decrypted, any other encrypted.
    if (command_running_) {
        return;
    }
    // Files dropped together never replace each other's outputs.
    run_outputs stored;
    command_options options;
    options.earlier_outputs = &stored;
    while (!dropped_files_.isEmpty() && !services_.ending()) {
        const QString path = dropped_files_.takeFirst();
        services_.choose_next(path);
        const bool encrypted = path.endsWith(".enc", Qt::CaseInsensitive);
        const auto result = run_command(encrypted ? &decrypt_a_file : &encrypt_a_file, options);
        if (result && result->status == command_result::outcome::completed) {
            stored.add(result->input_path, result->output_path);
        }
        if (!result || result->status == command_result::outcome::cancelled) {
            // The password question was cancelled: the rest are not wanted either.
            dropped_files_.clear();
        }
    }
}

}  // namespace varnelle
