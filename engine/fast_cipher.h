// The fast cipher: keyed once per password, many blocks per call, results
// identical to cipher_workspace block by block, for passwords of any length.
#pragma once

#include "engine/block_cipher.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace varnelle {

// The fastest path this machine runs.
std::unique_ptr<block_cipher> make_fast_cipher(const std::string& password);

// One way the fast cipher can run, for tests and benchmarks to take each in
// turn. `lanes` is how many blocks it works on at once.
struct fast_cipher_path {
    const char* name;
    std::size_t lanes;
    std::unique_ptr<block_cipher> (*make)(const std::string& password);
};

// The paths this machine can run, fastest last.
std::vector<fast_cipher_path> fast_cipher_paths();

}  // namespace varnelle
