// What the Windows tests share: UTF-8 names to and from paths, a scratch
// folder, the bytes an encrypted file must hold, and a workspace with its
// scripted dialogs for running the file commands.
#pragma once

#include "engine/block_cipher.h"
#include "engine/cipher_workspace.h"
#include "commands/file_commands.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/temp_folder.h"

#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace varnelle::testing {

// The program keeps every path as UTF-8.
inline std::string utf8(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
}
inline std::filesystem::path from_utf8(const std::string& text)
{
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The names in a folder as UTF-8, sorted.
inline std::vector<std::string> utf8_names(const std::filesystem::path& folder)
{
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        found.push_back(utf8(entry.path().filename()));
    }
    std::sort(found.begin(), found.end());
    return found;
}

inline DWORD attributes_of(const std::filesystem::path& path)
{
    return GetFileAttributesW(path.c_str());
}

// The encrypted file of `lines` (each without its line end), worked out
// block by block with the reference cipher.
inline std::string expected_cipher_file(const std::string& password,
                                        const std::vector<std::string>& lines)
{
    const auto cipher = make_reference_cipher(password);
    std::string file;
    for (std::string line : lines) {
        line.resize((line.size() + 7) / 8 * 8, ' ');
        cipher->encrypt_blocks(reinterpret_cast<unsigned char*>(line.data()), line.size() / 8);
        file += line + "\r\n";
    }
    return file;
}

// The program's password, and dialogs that answer from a script.
struct command_fixture {
    explicit command_fixture(const std::string& typed) : password(typed) {}

    command_result encrypt(const std::string& chosen, const command_options& options = {})
    {
        boxes.chosen_files.push_back(chosen);
        return encrypt_a_file(password, boxes, control, options);
    }
    command_result decrypt(const std::string& chosen, const command_options& options = {})
    {
        boxes.chosen_files.push_back(chosen);
        return decrypt_a_file(password, boxes, control, options);
    }

    secret_text password;
    fake_dialogs boxes;
    fake_work_control control;
};

}  // namespace varnelle::testing
