// Whether standard error is a terminal, and how wide: the progress line
// is shown only there, and must fit on one row to be rewritten in place.
#pragma once

#include <cstddef>
#include <optional>

namespace varnelle {

// The columns of the terminal standard error goes to; nullopt when it
// goes to a file or a pipe.
std::optional<std::size_t> error_terminal_columns();

// Whether standard output is a terminal: a result written there shares it
// with the progress line.
bool output_is_terminal();

}  // namespace varnelle
