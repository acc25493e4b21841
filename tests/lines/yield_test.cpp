#include "commands/dialog_services.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace {

using varnelle::command_interrupted;

// Counts the calls of yield_due.
class counting_services : public varnelle::dialog_services {
public:
    explicit counting_services(std::uint32_t stride) { set_yield_stride(stride); }
    std::string choose_file() override { return {}; }
    void set_default_extension(const std::string&) override {}
    std::string default_extension() const override { return {}; }
    std::optional<std::string> ask_text(const std::string&) override { return std::nullopt; }
    void show_message(const std::string&) override {}

    void yield(std::size_t groups)
    {
        yield_to_events(groups);
        yields += groups;
    }
    void yield_one()
    {
        yield_to_events();
        ++yields;
    }

    std::size_t yields = 0;
    std::size_t dues = 0;
    std::size_t interrupt_at_due = 0;

private:
    void yield_due() override
    {
        if (++dues == interrupt_at_due) {
            throw command_interrupted{};
        }
    }
};

// Yields of whole batches call yield_due exactly where one call per group
// would: every stride-th group, whatever the batch sizes.
TEST(yield_to_events, batches_reach_yield_due_where_single_yields_do)
{
    for (const std::uint32_t stride : {1u, 3u, 1024u}) {
        SCOPED_TRACE(stride);
        counting_services singles(stride);
        counting_services batches(stride);
        const std::vector<std::size_t> sizes = {0, 1, 2, 5, 4096, 7, 3, 1023, 1024, 1025, 9000};
        for (const std::size_t size : sizes) {
            for (std::size_t i = 0; i < size; ++i) {
                singles.yield_one();
            }
            batches.yield(size);
            EXPECT_EQ(batches.dues, singles.dues) << "after a batch of " << size;
        }
        EXPECT_EQ(singles.dues, singles.yields / stride);
    }
}

TEST(yield_to_events, an_interruption_comes_out_of_the_batch)
{
    counting_services services(1);
    services.interrupt_at_due = 5;
    EXPECT_THROW(services.yield(4096), command_interrupted);
    EXPECT_EQ(services.dues, 5u);
}

}  // namespace
