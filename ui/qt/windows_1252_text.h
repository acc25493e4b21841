// Passwords are bytes: the cipher takes each character's code in the
// single-byte character set the program has always used, Windows-1252. The
// windows hand Qt's Unicode text over through these, so the same typed
// password gives the same key on every system.
#pragma once

#include <QValidator>

#include <optional>
#include <string>

class QString;

namespace varnelle::qt {

// The Windows-1252 bytes of `text`; nullopt when a character has none, so
// that two different passwords never fall together into one key.
std::optional<std::string> to_windows_1252(const QString& text);

// Lets a text box take only characters that have a Windows-1252 byte: a
// character that would have to be dropped or replaced is refused as typed,
// and a tool tip below the box (its parent) says why.
class windows_1252_validator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString& input, int& pos) const override;

private:
    void show_refusal() const;
};

}  // namespace varnelle::qt
