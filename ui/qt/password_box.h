// The windows' password boxes: every character typed shows as "*", and only
// characters that have a Windows-1252 byte are taken.
#pragma once

class QLineEdit;
class QWidget;

namespace varnelle::qt {

QLineEdit* make_password_box(QWidget* parent, const char* name);

// Empties a password box, first overwriting its text where it stands, so
// that the typed password is not left in the memory the box gives back.
void wipe_password_box(QLineEdit& box);

}  // namespace varnelle::qt
