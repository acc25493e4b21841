#include "engine/fast_cipher.h"

#include "engine/fast_cipher_keys.h"
#include "engine/fast_cipher_table.h"

namespace varnelle {

namespace {

class table_cipher final : public block_cipher {
public:
    explicit table_cipher(const std::string& password) : table_cipher(derive_round_keys(password)) {}

    void encrypt_blocks(unsigned char* data, std::size_t block_count) override
    {
        table_.encrypt(data, block_count);
    }
    void decrypt_blocks(unsigned char* data, std::size_t block_count) override
    {
        table_.decrypt(data, block_count);
    }

private:
    explicit table_cipher(round_keys keys) : table_(keys) { wipe(keys); }

    table_rounds table_;
};

std::unique_ptr<block_cipher> make_table_cipher(const std::string& password)
{
    return std::make_unique<table_cipher>(password);
}

}  // namespace

std::vector<fast_cipher_path> fast_cipher_paths()
{
    return {{"table", 4, &make_table_cipher}};
}

std::unique_ptr<block_cipher> make_fast_cipher(const std::string& password)
{
    return fast_cipher_paths().back().make(password);
}

}  // namespace varnelle
