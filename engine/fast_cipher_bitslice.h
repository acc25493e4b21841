// The bitsliced path of the fast cipher: the interface its kernels share.
//
// A kernel takes a pass of blocks at once and holds bit k of every block of
// the pass in one machine word (register), so each gate of an S-box circuit
// works on all of them together and the permutations cost nothing: they
// only choose which word is which bit. One kernel is built for each word
// width the target may have; the widest the processor runs is chosen when
// the cipher is made.
#pragma once

#include "engine/fast_cipher_keys.h"

#include <cstddef>
#include <cstdint>

namespace varnelle {

// The sub-keys in the kernels' form: one all-zeros or all-ones mask per
// sub-key bit, and per round and S-box how many inputs see data.
// `eight_character` says the lengths are those of every 8-character
// password, for which the kernels have the rounds built in.
struct bitslice_keys {
    std::uint64_t mask[16][48];
    std::uint8_t keyed[16][8];
    bool eight_character;
};

void make_bitslice_keys(const round_keys& keys, bitslice_keys& out);

// Runs `passes` whole passes of `lanes` blocks each, in place.
using bitslice_kernel = void (*)(const bitslice_keys& keys, unsigned char* data, std::size_t passes, bool decrypt);

struct bitslice_kernel_info {
    const char* name;
    std::size_t lanes;
    bitslice_kernel run;
};

// 64 blocks a pass in plain 64-bit words: any compiler, any processor.
bitslice_kernel_info bitslice_kernel_64();

// 128 blocks a pass in 16-byte vectors (SSE2 on x86-64, NEON on ARM);
// built where the compiler has vector types (VARNELLE_HAVE_KERNEL_128).
bitslice_kernel_info bitslice_kernel_128();

// 256 blocks a pass in AVX2 registers; built for x86-64
// (VARNELLE_HAVE_KERNEL_256), to be run only where the processor has AVX2.
bitslice_kernel_info bitslice_kernel_256();

}  // namespace varnelle
