// The kernel on AVX2 registers. This source alone is built with -mavx2; the
// cipher calls it only after the processor has said it has AVX2.
#include "engine/fast_cipher_bitslice_kernel.h"

namespace varnelle {

namespace {
typedef std::uint64_t word_256 __attribute__((vector_size(32)));
}  // namespace

bitslice_kernel_info bitslice_kernel_256()
{
    return {"bitslice-256", 256, &run_kernel<word_256>};
}

}  // namespace varnelle
