// How many threads varnelle-cli's cipher work uses: one per core unless the
// environment's VARNELLE_THREADS says otherwise (for benchmarks and for
// comparing runs; the bytes are the same for any number).
#pragma once

#include <cstddef>

namespace varnelle {

// VARNELLE_THREADS as a number of threads; 0 (one per core) when it is
// unset or not a positive number.
std::size_t cipher_threads_from_environment();

}  // namespace varnelle
