// One line at a time through the cipher workspace: a text line to its
// cipher line and back, each group passed through block_text with one yield
// before its transform. The file commands stream instead (line_streams.h)
// and write exactly the same bytes; these are the plain form, for one line.
#pragma once

#include "engine/cipher_workspace.h"
#include "file_io/output_file.h"
#include "lines/line_reader.h"
#include "lines/work_control.h"

#include <string>
#include <string_view>

namespace varnelle {

// 8 x n cipher characters for a line of n groups, the last filled with
// blanks; no line end. Expects an 8-character password and loaded tables.
std::string encrypt_line(cipher_workspace& workspace, work_control& control,
                         std::string_view line);

// The text of a cipher line; trailing blanks removed when the line is a
// multiple of 8 long, and a shorter last group decrypted as it is.
std::string decrypt_line(cipher_workspace& workspace, work_control& control,
                         std::string_view line);

// The next whole line of `reader`, without its line end.
std::string read_line(line_reader& reader);

// `line` followed by CR LF.
void write_line(output_file& output, std::string_view line);

}  // namespace varnelle
