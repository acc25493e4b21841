#include "ui/qt/get_password_frm.h"

#include "engine/secure_wipe.h"
#include "ui/qt/command_button.h"
#include "ui/qt/qt_dialog_services.h"
#include "ui/qt/password_box.h"
#include "ui/qt/windows_1252_text.h"
#include "ui/qt/twips.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>

#include <algorithm>
#include <optional>
#include <utility>

namespace varnelle {

namespace {

constexpr float start_height = 1845;
constexpr float frame_start_height = 1815;
constexpr float grown_height = 3270;  // the growth stops once the window is this tall
constexpr float growth_step = 100;

}  // namespace

get_password_frm::get_password_frm(qt_dialog_services& services, hand_over_fn hand_over)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      services_(services),
      hand_over_(std::move(hand_over))
{
    setObjectName("get_password_frm");
    setAttribute(Qt::WA_DeleteOnClose);

    Frame1 = new QGroupBox(QStringLiteral("Enter a 8-Char Password..."), this);
    Frame1->setObjectName("Frame1");
    place_in_twips(*Frame1, 0, 0, 3495, frame_start_height);

    Text1 = make_password_box(Frame1, "Text1");
    place_in_twips(*Text1, 360, 720, 2775, 375);
    Command1 = make_command_button(Frame1, "Command1", QStringLiteral("Ok"));
    place_in_twips(*Command1, 2160, 1320, 975, 255);
    // Below the frame's edge at first; the frame clips it until it grows.
    Label1 = new QLabel(QStringLiteral("Confirm Password:"), Frame1);
    Label1->setObjectName("Label1");
    place_in_twips(*Label1, 240, 1920, 1455, 255);
    // Where the system's font is wider than the one the window was drawn
    // with, the caption would be cut off: let the label grow to it.
    Label1->resize(std::max(Label1->width(), Label1->sizeHint().width()), Label1->height());

    Timer1 = new QTimer(Frame1);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, &get_password_frm::Timer1_timer);

    // On the window, in front of the frame, so the growing frame never
    // covers them; below the window's edge until it grows.
    Text2 = make_password_box(this, "Text2");
    place_in_twips(*Text2, 360, 2280, 2775, 375);
    Command2 = make_command_button(this, "Command2", QStringLiteral("Ok"));
    place_in_twips(*Command2, 2160, 2880, 975, 255);
    Text2->raise();
    Command2->raise();

    connect(Command1, &QPushButton::clicked, this, &get_password_frm::Command1_click);
    connect(Command2, &QPushButton::clicked, this, &get_password_frm::Command2_click);

    setTabOrder(Text1, Command1);
    setTabOrder(Command1, Text2);
    setTabOrder(Text2, Command2);
    Text1->setFocus();

    // Without a border some systems offer no close shortcut of their own.
    auto* close_shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(close_shortcut, &QShortcut::activated, this, &QWidget::close);

    size_in_twips(*this, 3510, start_height);
    height_twips_ = start_height;
    frame_height_twips_ = frame_start_height;
}

get_password_frm::~get_password_frm() = default;

void get_password_frm::set_height_twips(float height)
{
    height_twips_ = height;
    resize(width(), twips_to_pixels_y(height, *this));
}

void get_password_frm::set_frame_height_twips(float height)
{
    frame_height_twips_ = height;
    Frame1->resize(Frame1->width(), twips_to_pixels_y(height, *this));
}

void get_password_frm::Command1_click()
{
    if (Text1->text().size() == 8) {
        Timer1->start();
        return;
    }
    services_.show_message("Password Should be of 8 Characters length");
    wipe_password_box(*Text1);
}

void get_password_frm::Timer1_timer()
{
    if (height_twips() >= grown_height) {
        Timer1->stop();
        return;
    }
    set_frame_height_twips(frame_height_twips() + growth_step);
    set_height_twips(height_twips() + growth_step);
}

void get_password_frm::Command2_click()
{
    // Exact comparison: texts differing only in letter case are different.
    if (Text1->text() != Text2->text() || Text1->text().size() != 8) {
        services_.show_message("Please verify the password again! ! !");
        wipe_password_box(*Text2);
        return;
    }
    std::optional<std::string> password = to_windows_1252(Text1->text());
    if (!password) {
        // The boxes refuse such characters, so this is never reached.
        return;
    }
    hand_over_(*password);
    secure_wipe(*password);
    handed_over_ = true;
    wipe_password_box(*Text1);
    wipe_password_box(*Text2);
    services_.close_window(*this);
}

void get_password_frm::closeEvent(QCloseEvent* event)
{
    event->accept();
    Timer1->stop();
    // However it closes, what was typed goes with it.
    wipe_password_box(*Text1);
    wipe_password_box(*Text2);
    // Closed without handing over (Alt+F4): no other window is open, so
    // the program ends.
    if (!handed_over_) {
        services_.end_program();
    }
}

}  // namespace varnelle
