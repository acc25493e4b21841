// The thread count follows the cores the process may run on.
#include "lines/batch_pipeline.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <thread>

namespace varnelle {
namespace {

// Pinned to one core (as under `taskset -c 0`), a file's work starts no
// second thread; with the mask it had, one per core of it.
TEST(machine_threads, counts_the_cores_the_process_may_use)
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    EXPECT_EQ(machine_threads(), static_cast<std::size_t>(CPU_COUNT(&allowed)));

    // The mask is the calling thread's: pin a thread of its own.
    std::size_t pinned = 0;
    std::thread([&] {
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (CPU_ISSET(cpu, &allowed)) {
                CPU_SET(cpu, &one);
                break;
            }
        }
        if (sched_setaffinity(0, sizeof one, &one) == 0) {
            pinned = machine_threads();
        }
    }).join();
    EXPECT_EQ(pinned, 1u);
}

}  // namespace
}  // namespace varnelle
