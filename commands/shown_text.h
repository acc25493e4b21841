// Texts as a message shows them: a file name may hold a line end or an
// escape sequence, which printed raw would split a message or drive the
// terminal. Control characters are shown escaped instead: \n, \r, \t,
// \x1b; every other byte as it is.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnelle {

std::string shown_text(std::string_view text);

// Several texts (the sentences of a warning), each shown so, one a line.
std::string shown_lines(const std::vector<std::string>& texts);

}  // namespace varnelle
