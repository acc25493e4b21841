#include "ui/qt/get_password_frm.h"

#include "ui/logic/window_layout.h"
#include "ui/qt/command_button.h"
#include "ui/qt/layout_widgets.h"
#include "ui/qt/password_box.h"
#include "ui/qt/qt_window_services.h"
#include "ui/qt/twips.h"
#include "ui/qt/windows_1252_text.h"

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

namespace varnelle::qt {

namespace {

QString caption_of(const control_layout& control)
{
    return to_qstring(control.caption);
}

}  // namespace

get_password_frm::get_password_frm(dialogs& boxes, qt_window_services& services, hand_over_fn hand_over)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint),
      logic_(*this, boxes, services, std::move(hand_over))
{
    const window_layout& layout = password_window_layout();
    setObjectName(to_qstring(layout.name));
    setAttribute(Qt::WA_DeleteOnClose);

    const control_layout& frame = layout.control("Frame1");
    Frame1 = new QGroupBox(caption_of(frame), this);
    Frame1->setObjectName("Frame1");
    place(*Frame1, frame);

    Text1 = make_password_box(Frame1, "Text1");
    place(*Text1, layout.control("Text1"));
    Command1 = make_command_button(Frame1, "Command1", caption_of(layout.control("Command1")));
    place(*Command1, layout.control("Command1"));
    // Below the frame's edge at first; the frame clips it until it grows.
    const control_layout& label = layout.control("Label1");
    Label1 = new QLabel(caption_of(label), Frame1);
    Label1->setObjectName("Label1");
    place(*Label1, label);
    // Where the system's font is wider than the one the window was drawn
    // with, the caption would be cut off: let the label grow to it.
    Label1->resize(std::max(Label1->width(), Label1->sizeHint().width()), Label1->height());

    Timer1 = new QTimer(Frame1);
    Timer1->setObjectName("Timer1");
    Timer1->setInterval(layout.control("Timer1").interval_ms);
    connect(Timer1, &QTimer::timeout, this, &get_password_frm::Timer1_timer);

    // On the window, after the frame and so in front of it: the growing
    // frame never covers them; below the window's edge until it grows.
    Text2 = make_password_box(this, "Text2");
    place(*Text2, layout.control("Text2"));
    Command2 = make_command_button(this, "Command2", caption_of(layout.control("Command2")));
    place(*Command2, layout.control("Command2"));
    Text2->raise();
    Command2->raise();

    connect(Command1, &QPushButton::clicked, this, &get_password_frm::Command1_click);
    connect(Command2, &QPushButton::clicked, this, &get_password_frm::Command2_click);

    link_keyboard(*this, layout);

    // Without a border some systems offer no close shortcut of their own.
    auto* close_shortcut = new QShortcut(QKeySequence(Qt::ALT | Qt::Key_F4), this);
    connect(close_shortcut, &QShortcut::activated, this, &QWidget::close);

    size_in_twips(*this, layout.width, layout.height);
    height_twips_ = static_cast<float>(layout.height);
    frame_height_twips_ = static_cast<float>(frame.rect.height);
}

get_password_frm::~get_password_frm() = default;

void get_password_frm::set_window_height(float twips)
{
    height_twips_ = twips;
    resize(width(), twips_to_pixels_y(twips, *this));
}

void get_password_frm::set_frame_height(float twips)
{
    frame_height_twips_ = twips;
    Frame1->resize(Frame1->width(), twips_to_pixels_y(twips, *this));
}

void get_password_frm::set_timer_running(bool running)
{
    if (running) {
        Timer1->start();
    } else {
        Timer1->stop();
    }
}

QLineEdit* get_password_frm::box(password_box which) const
{
    return which == password_box::Text1 ? Text1 : Text2;
}

void get_password_frm::read_box(password_box which, secret_text& into) const
{
    // The boxes refuse characters without a byte, so this always converts.
    std::optional<std::string> bytes = to_windows_1252(box(which)->text());
    if (bytes) {
        into.text.swap(*bytes);
        secure_wipe(*bytes);
    }
}

void get_password_frm::clear_box(password_box which)
{
    wipe_password_box(*box(which));
}

void get_password_frm::focus_box(password_box which)
{
    // Kept as the window's focus while a box has it, and given back when
    // the window is active again.
    box(which)->setFocus(Qt::OtherFocusReason);
}

void get_password_frm::close_window()
{
    qt_window_services::close_window(*this);
}

void get_password_frm::closeEvent(QCloseEvent* event)
{
    event->accept();
    logic_.closed();
}

}  // namespace varnelle::qt
