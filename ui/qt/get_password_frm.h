// The password window: asks for the 8-character password, grows to reveal a
// box where it is typed again, and once both agree hands it to the main
// window and closes. The confirmation guards against a typing slip that
// would leave every file encrypted afterwards unreadable.
#pragma once

#include <QWidget>

#include <functional>
#include <string>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

namespace varnelle {

class qt_dialog_services;

class get_password_frm : public QWidget {
    Q_OBJECT
public:
    // `hand_over` stores the confirmed password into the main window
    // (creating it if need be) and shows that window; this window closes
    // right after it.
    using hand_over_fn = std::function<void(const std::string& password)>;

    get_password_frm(qt_dialog_services& services, hand_over_fn hand_over);
    ~get_password_frm() override;

    // Heights in twips, single precision, as the growth reads and writes them.
    float height_twips() const { return height_twips_; }
    void set_height_twips(float height);
    float frame_height_twips() const { return frame_height_twips_; }
    void set_frame_height_twips(float height);

    // Event handlers.
    void Command1_click();
    void Command2_click();
    void Timer1_timer();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    qt_dialog_services& services_;
    hand_over_fn hand_over_;
    bool handed_over_ = false;
    float height_twips_ = 0;
    float frame_height_twips_ = 0;

    QGroupBox* Frame1;
    QLineEdit* Text1;
    QPushButton* Command1;
    QLabel* Label1;
    QTimer* Timer1;
    QLineEdit* Text2;
    QPushButton* Command2;
};

}  // namespace varnelle
