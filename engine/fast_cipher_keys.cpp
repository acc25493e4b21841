/*
 * Runs the reference key schedule in a temporary workspace and copies its sub-key texts out as
 * numeric bits.
 */
#include "engine/fast_cipher_keys.h"

#include "engine/cipher_workspace.h"
#include "engine/secure_wipe.h"

namespace varnelle {

round_keys derive_round_keys(const std::string& password)
{
    // The reference key schedule, run once: password bits, PC-1, then PC-2
    // again and again.
    cipher_workspace ws;
    ws.load_tables();
    ws.password = password;
    ws.source_text = ws.password;
    ws.convert_text_to_bits();
    ws.key_bits = ws.bit_text;
    ws.permuted_choice_1();
    ws.generate_sub_keys();

    round_keys keys;
    for (std::size_t n = 0; n < keys.size(); ++n) {
        const std::string& text = ws.sub_keys[n];
        keys[n].length = static_cast<int>(text.size());
        // Positions past the text keep their initial 0; only `length` tells them from real zero
        // bits.
        for (std::size_t m = 0; m < text.size(); ++m) {
            keys[n].bits[m] = text[m] == '1' ? 1 : 0;
        }
    }
    ws.wipe();
    return keys;
}

void wipe(round_keys& keys)
{
    // The array holds its elements inline, so this size covers all sixteen lengths and bit arrays.
    secure_wipe(keys.data(), sizeof(keys));
}

}  // namespace varnelle
