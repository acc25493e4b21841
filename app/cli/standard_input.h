// FILE "-": the input read from standard input, as a byte source of
// unknown size. It is no file: nothing checks that it stays the same, and
// it has no permissions for the output to follow.
#pragma once

#include "file_io/byte_source.h"

#include <string>

namespace varnelle {

// How standard input is named in messages.
constexpr const char* standard_input_name = "standard input";

class standard_input_source final : public byte_source {
public:
    standard_input_source();  // throws file_error when there is no standard input

    // A wait on a pipe or a terminal ends at once when the user stops the
    // program (command_interrupted), as a wait for the password does.
    std::size_t read(unsigned char* into, std::size_t capacity) override;

private:
    platform::native_file stream_;
};

}  // namespace varnelle
