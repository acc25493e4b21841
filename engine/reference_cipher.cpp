/*
 * Runs the cipher block by block through one cipher_workspace, whose block_text carries each input
 * in and its result out. The constructor loads the tables and the password once; each later call
 * takes the lock, fills block_text, transforms it in place and copies it back.
 */
#include "engine/block_cipher.h"
#include "engine/cipher_workspace.h"

#include <cstring>
#include <mutex>

namespace varnelle {

namespace {

class reference_cipher final : public block_cipher {
public:
    explicit reference_cipher(const std::string& password)
    {
        ws_.load_tables();
        ws_.password = password;
    }
    ~reference_cipher() override { ws_.wipe(); }

    // One workspace, so one call at a time: a const cipher may be shared by
    // every thread of a file's work.
    void encrypt_blocks(unsigned char* data, std::size_t block_count) const override
    {
        run(data, block_count, &cipher_workspace::encrypt);
    }
    void decrypt_blocks(unsigned char* data, std::size_t block_count) const override
    {
        run(data, block_count, &cipher_workspace::decrypt);
    }
    std::string decrypt_short_block(std::string_view bytes) const override
    {
        const std::lock_guard<std::mutex> hold(lock_);
        ws_.block_text.assign(bytes);
        ws_.decrypt();
        return ws_.block_text;
    }

private:
    // Both directions share this loop through the member pointer. The lock is held for the whole
    // batch, so another thread's call waits for all its blocks.
    void run(unsigned char* data, std::size_t block_count, void (cipher_workspace::*transform)()) const
    {
        const std::lock_guard<std::mutex> hold(lock_);
        for (std::size_t i = 0; i < block_count; ++i) {
            unsigned char* block = data + 8 * i;
            ws_.block_text.assign(reinterpret_cast<const char*>(block), 8);
            (ws_.*transform)();
            // Relies on the transform leaving at least 8 bytes in block_text.
            std::memcpy(block, ws_.block_text.data(), 8);
        }
    }

    // Mutable because the const calls lock it and overwrite the workspace.
    mutable std::mutex lock_;
    mutable cipher_workspace ws_;
};

}  // namespace

std::unique_ptr<block_cipher> make_reference_cipher(const std::string& password)
{
    return std::make_unique<reference_cipher>(password);
}

}  // namespace varnelle
