/*
 * Encrypting and decrypting share one loop over groups of 8 bytes and differ only in the filling
 * and the transform run on block_text; reading and writing lines are separate steps that the
 * caller joins.
 */
#include "lines/line_codec.h"

namespace varnelle {

namespace {

// Each group of the line through block_text: filled to 8 when encrypting,
// a yield before its transform, the results joined.
std::string run_groups(cipher_workspace& workspace, work_control& control,
                       std::string_view line, bool fill, void (cipher_workspace::*transform)())
{
    std::string result;
    result.reserve((line.size() + 7) / 8 * 8);
    for (std::size_t p = 0; p < line.size(); p += 8) {
        // substr stops at the end of the line: 13 bytes give groups of 8 and 5.
        workspace.block_text.assign(line.substr(p, 8));
        if (fill) {
            workspace.block_text.resize(8, ' ');
        }
        control.yield_to_events();
        (workspace.*transform)();
        result += workspace.block_text;
    }
    return result;
}

}  // namespace

std::string encrypt_line(cipher_workspace& workspace, work_control& control,
                         std::string_view line)
{
    return run_groups(workspace, control, line, true, &cipher_workspace::encrypt);
}

std::string decrypt_line(cipher_workspace& workspace, work_control& control,
                         std::string_view line)
{
    std::string result = run_groups(workspace, control, line, false, &cipher_workspace::decrypt);
    // A result of blanks alone becomes empty, since npos + 1 is 0.
    if (result.size() == line.size()) {
        result.erase(result.find_last_not_of(' ') + 1);
    }
    return result;
}

std::string read_line(line_reader& reader)
{
    std::string line;
    line_piece piece;
    // If the pieces run out before a line end, what was gathered is returned, so an empty string
    // may be an empty line or no input left.
    while (reader.next(piece)) {
        line.append(reinterpret_cast<const char*>(piece.data), piece.size);
        if (piece.ends_line) {
            break;
        }
    }
    return line;
}

void write_line(output_file& output, std::string_view line)
{
    output.write(line);
    output.write("\r\n");
}

}  // namespace varnelle
