// The kernel on 16-byte vectors: the x86-64 baseline (SSE2) or ARM's NEON.
#include "engine/fast_cipher_bitslice_kernel.h"

namespace varnelle {

namespace {
typedef std::uint64_t word_128 __attribute__((vector_size(16)));
}  // namespace

bitslice_kernel_info bitslice_kernel_128()
{
    return {"bitslice-128", 128, &run_kernel<word_128>};
}

}  // namespace varnelle
