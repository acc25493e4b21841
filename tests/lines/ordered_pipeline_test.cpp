// The ordered pipeline on its own: what each thread may do, failures of a
// stage on any thread, and a stop with batches in flight.
#include "lines/ordered_pipeline.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace varnelle {
namespace {

// A batch of one number; small, so that many are in flight at once.
struct number_batch {
    explicit number_batch(std::size_t /*capacity*/) {}
    static constexpr std::size_t bytes_held(std::size_t /*capacity*/) { return 64; }
    static constexpr std::size_t most_bytes_in_flight = 64 * 64;
    void clear() { number = 0; }

    std::uint64_t number = 0;
    std::uint64_t enciphered = 0;
};

std::uint64_t scramble(std::uint64_t number)
{
    for (int round = 0; round < 2000; ++round) {  // enough work to overlap
        number = number * 6364136223846793005u + 1442695040888963407u;
    }
    return number;
}

// Counts the deliveries under way: more than one at once is a fault.
struct deliveries {
    std::atomic<int> under_way{0};
    std::atomic<int> overlaps{0};
    std::vector<std::uint64_t> numbers;  // delivered, in order
    std::vector<bool> right;             // each enciphered before delivery

    void take(const number_batch& batch)
    {
        if (under_way.fetch_add(1) != 0) {
            ++overlaps;
        }
        numbers.push_back(batch.number);
        right.push_back(batch.enciphered == scramble(batch.number));
        under_way.fetch_sub(1);
    }
};

constexpr std::uint64_t batches = 300;

TEST(ordered_pipeline, delivers_every_batch_once_in_order_one_at_a_time)
{
    for (const std::size_t threads : {1u, 2u, 3u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        deliveries out;
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> enciphered_elsewhere{0};
        ordered_pipeline<number_batch> pipeline(
            threads, 1,
            [&](number_batch& batch) {
                enciphered_elsewhere += std::this_thread::get_id() != caller;
                batch.enciphered = scramble(batch.number);
            },
            [&](number_batch& batch) { out.take(batch); });
        for (std::uint64_t i = 0; i < batches; ++i) {
            pipeline.current().number = i;
            if (i + 1 < batches) {
                pipeline.submit();
            }
        }
        pipeline.finish();
        ASSERT_EQ(out.numbers.size(), batches);
        for (std::uint64_t i = 0; i < batches; ++i) {
            EXPECT_EQ(out.numbers[i], i);
            EXPECT_TRUE(out.right[i]) << "batch " << i << " delivered before it was enciphered";
        }
        EXPECT_EQ(out.overlaps, 0);
        if (threads == 1) {
            EXPECT_EQ(enciphered_elsewhere, 0) << "one thread starts no other";
        }
    }
}

// A file of a few batches: the end delivers what waits, in order, before
// the last, however few threads started.
TEST(ordered_pipeline, a_few_batches_are_all_delivered_in_order)
{
    for (const std::uint64_t count : {1u, 2u, 3u, 4u}) {
        SCOPED_TRACE(std::to_string(count) + " batches");
        deliveries out;
        ordered_pipeline<number_batch> pipeline(
            8, 1, [](number_batch& batch) { batch.enciphered = scramble(batch.number); },
            [&](number_batch& batch) { out.take(batch); });
        for (std::uint64_t i = 0; i < count; ++i) {
            pipeline.current().number = i;
            if (i + 1 < count) {
                pipeline.submit();
            }
        }
        pipeline.finish();
        ASSERT_EQ(out.numbers.size(), count);
        for (std::uint64_t i = 0; i < count; ++i) {
            EXPECT_EQ(out.numbers[i], i);
            EXPECT_TRUE(out.right[i]);
        }
    }
}

// Whichever thread a stage fails on, the caller gets the failure at its next
// hand-over or at the end, and nothing after the failing batch goes out.
// (The cipher cannot fail; a write can, and the command then stores nothing.)
TEST(ordered_pipeline, a_stage_failing_on_any_thread_reaches_the_caller_and_stops_delivery)
{
    constexpr std::uint64_t failing = 137;
    for (const bool in_deliver : {false, true}) {
        for (const std::size_t threads : {2u, 4u, 8u}) {
            SCOPED_TRACE(std::string(in_deliver ? "deliver" : "encipher") + " fails, " +
                         std::to_string(threads) + " threads");
            deliveries out;
            std::string caught;
            {
                ordered_pipeline<number_batch> pipeline(
                    threads, 1,
                    [&](number_batch& batch) {
                        if (!in_deliver && batch.number == failing) {
                            throw std::runtime_error("encipher failed");
                        }
                        batch.enciphered = scramble(batch.number);
                    },
                    [&](number_batch& batch) {
                        if (in_deliver && batch.number == failing) {
                            throw std::runtime_error("deliver failed");
                        }
                        out.take(batch);
                    });
                try {
                    for (std::uint64_t i = 0; i < batches; ++i) {
                        pipeline.current().number = i;
                        pipeline.submit();
                    }
                    pipeline.finish();
                } catch (const std::runtime_error& failure) {
                    caught = failure.what();
                }
            }  // a delivery under way when the failure came ends with the pipeline
            EXPECT_EQ(caught, in_deliver ? "deliver failed" : "encipher failed");
            // In order up to the failure, none after; a failed delivery
            // comes after all before it, an encipherment may fail sooner.
            if (in_deliver) {
                EXPECT_EQ(out.numbers.size(), failing);
            } else {
                EXPECT_LE(out.numbers.size(), failing);
            }
            for (std::uint64_t i = 0; i < out.numbers.size(); ++i) {
                EXPECT_EQ(out.numbers[i], i);
            }
            EXPECT_EQ(out.overlaps, 0);
        }
    }
}

// Dropped with batches in flight (the user stopped the work): declared
// last in its owner, it is stopped before anything its stages use goes, and
// its threads are joined.
TEST(ordered_pipeline, destroyed_with_batches_in_flight_runs_no_stage_after_its_owner_starts_to_go)
{
    for (const std::size_t threads : {2u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        std::atomic<bool> gone{false};
        std::atomic<int> stages_after{0};
        struct used_by_stages {
            std::atomic<bool>& gone;
            ~used_by_stages() { gone = true; }
        };
        struct owner {
            used_by_stages used;
            ordered_pipeline<number_batch> pipeline;  // last
        };
        {
            owner codec{used_by_stages{gone},
                        ordered_pipeline<number_batch>(
                            threads, 1,
                            [&](number_batch& batch) {
                                stages_after += gone.load();
                                batch.enciphered = scramble(batch.number);
                            },
                            [&](number_batch&) { stages_after += gone.load(); })};
            for (std::uint64_t i = 0; i < 40; ++i) {
                codec.pipeline.current().number = i;
                codec.pipeline.submit();
            }
        }
        EXPECT_TRUE(gone);
        EXPECT_EQ(stages_after, 0);
    }
}

}  // namespace
}  // namespace varnelle
