/*
 * Takes a thread count from the environment, as plain decimal digits only.
 */
#include "app/cli/cipher_threads.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace varnelle {

std::size_t cipher_threads_from_environment()
{
    // Beyond this, more threads only cost memory.
    constexpr std::size_t most_threads = 256;
    const char* const text = std::getenv("VARNELLE_THREADS");
    if (text == nullptr) {
        return 0;
    }
    std::size_t threads = 0;
    const char* const end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, threads);
    // from_chars accepts no sign or leading space, and stop must reach the end: "8" gives 8,
    // "1000" gives 256, "8x" and an overflowing number give 0.
    if (error != std::errc{} || stop != end || threads == 0) {
        return 0;
    }
    return threads < most_threads ? threads : most_threads;
}

}  // namespace varnelle
