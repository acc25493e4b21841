// A text that held a password: wiped when it goes out of scope, whichever
// way the scope is left.
#pragma once

#include "engine/secure_wipe.h"

#include <string>
#include <string_view>

namespace varnelle {

struct secret_text {
    std::string text;

    secret_text() = default;
    explicit secret_text(std::string_view value) { text.assign(value); }
    secret_text(const secret_text&) = delete;
    secret_text& operator=(const secret_text&) = delete;
    ~secret_text() { secure_wipe(text); }
};

}  // namespace varnelle
