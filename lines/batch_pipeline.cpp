#include "lines/batch_pipeline.h"

namespace varnelle {

std::size_t machine_threads()
{
    return std::max(1u, std::thread::hardware_concurrency());
}

cipher_batch::cipher_batch(std::size_t capacity) : bytes(capacity * 8 + slack)
{
    line_ends.reserve(capacity);
}

}  // namespace varnelle
