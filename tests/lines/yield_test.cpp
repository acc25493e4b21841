/*
 * Checks that yielding for a whole batch of groups counts the same yields as one call per group,
 * and that an interruption leaves a batch call as an exception.
 */
#include "tests/support/fake_work_control.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

using varnelle::command_interrupted;

using varnelle::testing::fake_work_control;

// Yields of whole batches call yield_due exactly where one call per group
// would: every stride-th group, whatever the batch sizes.
TEST(yield_to_events, batches_reach_yield_due_where_single_yields_do)
{
    for (const std::uint32_t stride : {1u, 3u, 1024u}) {
        SCOPED_TRACE(stride);
        fake_work_control singles;
        fake_work_control batches;
        singles.poll_every(stride);
        batches.poll_every(stride);
        std::size_t groups = 0;
        const std::vector<std::size_t> sizes = {0, 1, 2, 5, 4096, 7, 3, 1023, 1024, 1025, 9000};
        for (const std::size_t size : sizes) {
            for (std::size_t i = 0; i < size; ++i) {
                singles.yield_to_events();
            }
            batches.yield_to_events(size);
            groups += size;
            // Compared after each batch, since groups short of a stride must carry over: at stride
            // 3, the batches of 1 and 2 make the first yield together.
            EXPECT_EQ(batches.yields, singles.yields) << "after a batch of " << size;
        }
        // Rounds down: the 16186 groups make 5395 yields at stride 3 and 15 at stride 1024.
        EXPECT_EQ(singles.yields, groups / stride);
    }
}

TEST(yield_to_events, an_interruption_comes_out_of_the_batch)
{
    fake_work_control control;
    control.interrupt_at_yield = 5;
    EXPECT_THROW(control.yield_to_events(4096), command_interrupted);
    EXPECT_EQ(control.yields, 5u);
}

}  // namespace
