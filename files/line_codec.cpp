/*
 * Runs a line through the cipher in 8-byte blocks, each passed in and out through the workspace's
 * block_text, with a yield to events before each block.
 */
#include "files/line_codec.h"

namespace varnelle {

std::string encrypt_line(cipher_workspace& workspace, dialog_services& services,
                         std::string_view line)
{
    std::string result;
    result.reserve((line.size() + 7) / 8 * 8);
    for (std::size_t p = 0; p < line.size(); p += 8) {
        workspace.block_text.assign(line.substr(p, 8));
        // Blanks fill the last block: a 13-byte line is encrypted as 16 bytes.
        workspace.block_text.resize(8, ' ');
        services.yield_to_events();
        workspace.encrypt();
        result += workspace.block_text;
    }
    return result;
}

std::string decrypt_line(cipher_workspace& workspace, dialog_services& services,
                         std::string_view line)
{
    std::string result;
    result.reserve((line.size() + 7) / 8 * 8);
    for (std::size_t p = 0; p < line.size(); p += 8) {
        workspace.block_text.assign(line.substr(p, 8));
        services.yield_to_events();
        workspace.decrypt();
        result += workspace.block_text;
    }
    // The filling blanks go, and with them any blanks the line itself ended in. An all-blank
    // result becomes empty, since npos + 1 is 0.
    if (result.size() == line.size()) {
        result.erase(result.find_last_not_of(' ') + 1);
    }
    return result;
}

}  // namespace varnelle
