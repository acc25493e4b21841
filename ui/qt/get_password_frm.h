// The password window in Qt: its controls made from the layout table, its
// events forwarded to password_window_logic, which asks for the password,
// grows the window to reveal the confirmation box and hands the password
// over once both agree.
#pragma once

#include "ui/logic/password_window_logic.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace varnelle::qt {

class qt_window_services;

class get_password_frm : public QWidget, public password_window_view {
    Q_OBJECT
public:
    using hand_over_fn = password_window_logic::hand_over_fn;

    get_password_frm(dialogs& boxes, qt_window_services& services, hand_over_fn hand_over);
    ~get_password_frm() override;

    // Heights in twips, single precision, as the growth reads and writes them.
    float height_twips() const { return height_twips_; }
    float frame_height_twips() const { return frame_height_twips_; }

    // Event handlers.
    void Command1_click() { logic_.first_ok(); }
    void Command2_click() { logic_.second_ok(); }
    void Timer1_timer() { logic_.timer_tick(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // password_window_view
    float window_height() const override { return height_twips_; }
    void set_window_height(float twips) override;
    float frame_height() const override { return frame_height_twips_; }
    void set_frame_height(float twips) override;
    void set_timer_running(bool running) override;
    void read_box(password_box box, secret_text& into) const override;
    void clear_box(password_box box) override;
    void focus_box(password_box box) override;
    void close_window() override;

    QLineEdit* box(password_box which) const;

    float height_twips_ = 0;
    float frame_height_twips_ = 0;

    QGroupBox* Frame1;
    QLineEdit* Text1;
    QPushButton* Command1;
    QLabel* Label1;
    QTimer* Timer1;
    QLineEdit* Text2;
    QPushButton* Command2;

    password_window_logic logic_;
};

}  // namespace varnelle::qt
