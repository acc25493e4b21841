/*
 * Lays out a modal dialog that asks for one line of masked text. text() gives the entry as it
 * stands whichever button closed the box, so only the dialog's result tells OK from Cancel. The
 * destructor wipes the entry, so the text has to be read before the box goes.
 */
#include "ui/qt/input_box.h"

#include "ui/qt/password_box.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace varnelle::qt {

input_box::input_box(const QString& prompt, QWidget* parent)
    : QDialog(parent),
      prompt_label_(new QLabel(prompt, this)),
      entry_(make_password_box(this, "input_text"))
{
    setObjectName("input_box");
    setWindowTitle("Varnelle");
    setModal(true);

    prompt_label_->setBuddy(entry_);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(prompt_label_);
    layout->addWidget(entry_);
    layout->addWidget(buttons);
    entry_->setFocus();
}

// The answer is a password: it does not outlast the box.
input_box::~input_box() { wipe_password_box(*entry_); }

QString input_box::text() const
{
    return entry_->text();
}

}  // namespace varnelle::qt
