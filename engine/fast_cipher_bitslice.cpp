/*
 * Turns derived sub-keys into the word masks the kernels exclusive-or with data, and describes the
 * kernel for plain 64-bit words.
 */
#include "engine/fast_cipher_bitslice.h"

#include "engine/fast_cipher_bitslice_kernel.h"

namespace varnelle {

void make_bitslice_keys(const round_keys& keys, bitslice_keys& out)
{
    out.eight_character = true;
    for (std::size_t n = 0; n < 16; ++n) {
        for (std::size_t m = 0; m < 48; ++m) {
            out.mask[n][m] = keys[n].bits[m] ? ~std::uint64_t{0} : 0;
        }
        for (int box = 0; box < 8; ++box) {
            out.keyed[n][box] = static_cast<std::uint8_t>(keys[n].keyed_inputs(box));
        }
        // The built-in rounds take their input counts from these lengths and ignore `keyed`, so
        // one mismatch must clear the flag.
        out.eight_character = out.eight_character && keys[n].length == eight_character_key_lengths[n];
    }
}

bitslice_kernel_info bitslice_kernel_64()
{
    return {"bitslice-64", 64, &run_kernel<std::uint64_t>};
}

}  // namespace varnelle
