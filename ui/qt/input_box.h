// The program's input box: a prompt, a one-line entry that shows "*" for
// every character typed, OK and Cancel, titled "Varnelle".
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace varnelle::qt {

class input_box : public QDialog {
    Q_OBJECT
public:
    input_box(const QString& prompt, QWidget* parent);
    ~input_box() override;

    QString text() const;

private:
    QLabel* prompt_label_;
    QLineEdit* entry_;
};

}  // namespace varnelle::qt
