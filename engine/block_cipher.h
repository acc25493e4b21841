// Whole 8-byte blocks, transformed in place under one password.
//
// The file pipeline hands over many blocks at once; an implementation may
// process them in any order or in parallel lanes, as long as every block's
// result is exactly what cipher_workspace gives for it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace varnelle {

class block_cipher {
public:
    virtual ~block_cipher() = default;

    // `data` holds `block_count` blocks of 8 bytes, replaced by their results.
    // Every method is safe to call from several threads at once.
    virtual void encrypt_blocks(unsigned char* data, std::size_t block_count) const = 0;
    virtual void decrypt_blocks(unsigned char* data, std::size_t block_count) const = 0;

    // A block of fewer than 8 bytes (the last group of a damaged line),
    // decrypted as the reference engine does it: bits past its end read as
    // nothing.
    virtual std::string decrypt_short_block(std::string_view bytes) const = 0;
};

// The reference engine behind the block interface: one cipher_workspace,
// one block at a time, one call at a time. Slow; the yardstick for every
// faster cipher.
std::unique_ptr<block_cipher> make_reference_cipher(const std::string& password);

}  // namespace varnelle

namespace varnelle {

// The fastest cipher this build has for `password`, giving exactly the
// reference results. What the file commands use.
std::unique_ptr<block_cipher> make_block_cipher(const std::string& password);

}  // namespace varnelle
