#include "lines/batch_pipeline.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sched.h>
#endif

namespace varnelle {

std::size_t machine_threads()
{
    // The cores this process may run on (taskset, a container's CPU set, a
    // job object), not all the machine has: more threads than cores only
    // take turns.
#ifdef _WIN32
    DWORD_PTR process_mask = 0;
    DWORD_PTR system_mask = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process_mask, &system_mask) && process_mask != 0) {
        std::size_t cores = 0;
        for (; process_mask != 0; process_mask &= process_mask - 1) {
            ++cores;
        }
        return cores;
    }
#elif defined(__linux__)
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) {
        return static_cast<std::size_t>(CPU_COUNT(&allowed));
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

cipher_batch::cipher_batch(std::size_t capacity) : bytes(capacity * 8 + slack)
{
    line_ends.reserve(capacity);
}

}  // namespace varnelle
