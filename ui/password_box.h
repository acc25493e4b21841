// The windows' password boxes: every character typed shows as "*", and only
// characters that have a Windows-1252 byte are taken.
#pragma once

class QLineEdit;
class QWidget;

namespace varnelle {

QLineEdit* make_password_box(QWidget* parent, const char* name);

}  // namespace varnelle
