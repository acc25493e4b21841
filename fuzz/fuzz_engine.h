// The cipher a file target runs under, made once: the workspace with its
// tables for the reference codec, the fast cipher for the reader and the
// bulk of the groups, and a work control that only counts yields.
#pragma once

#include "engine/block_cipher.h"
#include "engine/cipher_workspace.h"
#include "tests/support/fake_work_control.h"

#include <memory>

namespace varnelle::fuzzing {

// The password the seeds were encrypted under.
inline constexpr const char* password = "fixture1";

struct fuzz_engine {
    fuzz_engine()
    {
        workspace.load_tables();
        workspace.password = password;
    }
    cipher_workspace workspace;
    std::unique_ptr<block_cipher> cipher = make_block_cipher(password);
    testing::fake_work_control control;
};

}  // namespace varnelle::fuzzing
