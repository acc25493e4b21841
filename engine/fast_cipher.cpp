#include "engine/fast_cipher.h"

#include "engine/fast_cipher_bitslice.h"
#include "engine/fast_cipher_keys.h"
#include "engine/fast_cipher_table.h"
#include "engine/secure_wipe.h"

#include <cstring>

// The header spells its results _Bool, which only GCC takes in C++.
#if defined(__GLIBC__) && defined(__GNUC__) && !defined(__clang__) && (defined(__x86_64__) || defined(__i386__)) && \
    __has_include(<sys/platform/x86.h>)
#include <sys/platform/x86.h>
#define VARNELLE_GLIBC_CPU_FEATURES 1
#endif

namespace varnelle {

namespace {

// Short blocks go one at a time through the table path.
std::string short_block(const table_rounds& table, std::string_view bytes)
{
    std::string result(8, '\0');
    table.decrypt_short(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                        reinterpret_cast<unsigned char*>(result.data()));
    return result;
}

class table_cipher final : public block_cipher {
public:
    explicit table_cipher(const std::string& password) : table_cipher(derive_round_keys(password)) {}

    void encrypt_blocks(unsigned char* data, std::size_t block_count) const override
    {
        table_.encrypt(data, block_count);
    }
    void decrypt_blocks(unsigned char* data, std::size_t block_count) const override
    {
        table_.decrypt(data, block_count);
    }
    std::string decrypt_short_block(std::string_view bytes) const override
    {
        return short_block(table_, bytes);
    }

private:
    explicit table_cipher(round_keys keys) : table_(keys) { wipe(keys); }

    table_rounds table_;
};

// Whole passes through the bitsliced kernel. A tail of many blocks is padded
// to one more pass; a few blocks (and single ones) take the table path,
// which is quicker for them than a pass.
class bitslice_cipher final : public block_cipher {
public:
    static constexpr std::size_t max_lanes = 256;
    // A pass costs about the same on every kernel (wider words, same number
    // of gates); below this many blocks the table path is quicker than one.
    static constexpr std::size_t table_tail = 16;

    bitslice_cipher(const std::string& password, bitslice_kernel_info kernel)
        : bitslice_cipher(derive_round_keys(password), kernel) {}
    ~bitslice_cipher() override { secure_wipe(&keys_, sizeof(keys_)); }

    void encrypt_blocks(unsigned char* data, std::size_t block_count) const override
    {
        run(data, block_count, false);
    }
    void decrypt_blocks(unsigned char* data, std::size_t block_count) const override
    {
        run(data, block_count, true);
    }
    std::string decrypt_short_block(std::string_view bytes) const override
    {
        return short_block(table_, bytes);
    }

private:
    bitslice_cipher(round_keys keys, bitslice_kernel_info kernel) : table_(keys), kernel_(kernel)
    {
        make_bitslice_keys(keys, keys_);
        wipe(keys);
    }

    void run(unsigned char* data, std::size_t block_count, bool decrypt) const
    {
        const std::size_t lanes = kernel_.lanes;
        const std::size_t passes = block_count / lanes;
        kernel_.run(keys_, data, passes, decrypt);
        data += 8 * lanes * passes;
        const std::size_t rest = block_count - lanes * passes;
        if (rest == 0) {
            return;
        }
        if (rest < table_tail) {
            if (decrypt) {
                table_.decrypt(data, rest);
            } else {
                table_.encrypt(data, rest);
            }
            return;
        }
        unsigned char pass[8 * max_lanes] = {};
        std::memcpy(pass, data, 8 * rest);
        kernel_.run(keys_, pass, 1, decrypt);
        std::memcpy(data, pass, 8 * rest);
        secure_wipe(pass, sizeof(pass));
    }

    table_rounds table_;
    bitslice_keys keys_{};
    bitslice_kernel_info kernel_;
};

template <bitslice_kernel_info (*Kernel)()>
std::unique_ptr<block_cipher> make_bitslice_cipher(const std::string& password)
{
    return std::make_unique<bitslice_cipher>(password, Kernel());
}

std::unique_ptr<block_cipher> make_table_cipher(const std::string& password)
{
    return std::make_unique<table_cipher>(password);
}

bool has_avx2()
{
#if defined(VARNELLE_GLIBC_CPU_FEATURES)
    // What the C library found at start: the compiler's own check asks the
    // processor again at every start, up to 13 cpuid instructions, each
    // trapped by the hypervisor in a virtual machine (8 us here).
    return CPU_FEATURE_ACTIVE(AVX2);
#elif defined(__GNUC__) && (defined(__x86_64__) || defined(_M_X64))
    return __builtin_cpu_supports("avx2");
#else
    return false;
#endif
}

}  // namespace

std::vector<fast_cipher_path> fast_cipher_paths()
{
    std::vector<fast_cipher_path> paths = {
        {"table", 4, &make_table_cipher},
        {"bitslice-64", 64, &make_bitslice_cipher<&bitslice_kernel_64>},
    };
#ifdef VARNELLE_HAVE_KERNEL_128
    paths.push_back({"bitslice-128", 128, &make_bitslice_cipher<&bitslice_kernel_128>});
#endif
#ifdef VARNELLE_HAVE_KERNEL_256
    if (has_avx2()) {
        paths.push_back({"bitslice-256", 256, &make_bitslice_cipher<&bitslice_kernel_256>});
    }
#endif
    return paths;
}

std::unique_ptr<block_cipher> make_fast_cipher(const std::string& password)
{
    return fast_cipher_paths().back().make(password);
}

}  // namespace varnelle
