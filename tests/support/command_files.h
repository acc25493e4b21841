// What a test of the file commands on real files holds: a folder, the fake
// dialogs and work control, and the program's password (the fixture
// password, which each command below leaves as it found it), with the two
// commands run through the boxes as a user would.
#pragma once

#include "commands/file_commands.h"
#include "engine/secret_text.h"
#include "tests/support/fake_dialogs.h"
#include "tests/support/fake_work_control.h"
#include "tests/support/loaded_workspace.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <string>

namespace varnelle::testing {

struct command_files {
    // `text` as NAME.txt through "Encrypt a File"; the bytes of NAME.enc.
    std::string encrypt(const std::string& text, const std::string& name = "notes")
    {
        write_bytes(folder / (name + ".txt"), text);
        boxes.chosen_files = {folder / (name + ".txt")};
        EXPECT_EQ(encrypt_a_file(password, boxes, control).status, command_result::outcome::completed);
        return read_bytes(folder / (name + ".enc"));
    }

    // NAME.enc through "Decrypt a File" under `with`, stored even if it does
    // not read as text (OK to the question); the command's result.
    command_result decrypt(const std::string& name = "notes", const std::string& with = fixture_password)
    {
        password.text = with;
        boxes.chosen_files = {folder / (name + ".enc")};
        boxes.confirm_answers = {true};
        const command_result result = decrypt_a_file(password, boxes, control);
        password.text = fixture_password;
        return result;
    }

    secret_text password{fixture_password};
    fake_dialogs boxes;
    fake_work_control control;
    temp_folder folder;
};

}  // namespace varnelle::testing
