// The line codec's results through the fast block cipher, for the bulk of a
// fuzz input: the string-bit reference behind encrypt_line and decrypt_line
// takes tens of microseconds a group. Targets check these against
// encrypt_line and decrypt_line on the first groups of every input.
#pragma once

#include "engine/block_cipher.h"
#include "engine/cipher_workspace.h"

#include <string>
#include <string_view>

namespace varnelle::fuzzing {

// Groups the reference transforms per input (a millisecond or more each
// under the sanitizers and coverage tracing); the rest go the fast way.
inline constexpr std::size_t reference_groups = 1;

inline std::string encrypt_fast(block_cipher& cipher, std::string_view line)
{
    std::string result(line);
    result.resize((line.size() + 7) / 8 * 8, ' ');
    cipher.encrypt_blocks(reinterpret_cast<unsigned char*>(result.data()), result.size() / 8);
    return result;
}

// A short last group goes through the workspace, which alone takes one.
inline std::string decrypt_fast(block_cipher& cipher, cipher_workspace& workspace,
                                std::string_view line)
{
    const std::size_t whole = line.size() / 8 * 8;
    std::string result(line.substr(0, whole));
    cipher.decrypt_blocks(reinterpret_cast<unsigned char*>(result.data()), whole / 8);
    if (whole < line.size()) {
        workspace.block_text.assign(line.substr(whole));
        workspace.decrypt();
        return result + workspace.block_text;
    }
    result.erase(result.find_last_not_of(' ') + 1);
    return result;
}

}  // namespace varnelle::fuzzing
