/*
 * Makes the fast cipher the one that callers of make_block_cipher get.
 */
#include "engine/block_cipher.h"
#include "engine/fast_cipher.h"

namespace varnelle {

std::unique_ptr<block_cipher> make_block_cipher(const std::string& password)
{
    return make_fast_cipher(password);
}

}  // namespace varnelle
