// ns per block of the reference engine and of every fast path this machine
// runs: one block a call, and batches as the file commands send them; and
// ns per short block (the last group of a damaged line), one a call.
//
//   cipher_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "engine/block_cipher.h"
#include "engine/fast_cipher.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using varnelle::block_cipher;

std::vector<unsigned char> random_blocks(std::size_t count)
{
    std::mt19937 random(1);
    std::vector<unsigned char> data(8 * count);
    for (auto& byte : data) {
        byte = static_cast<unsigned char>(random());
    }
    return data;
}

// "per_block" is the time of one block (the time columns are per call).
void run_batches(benchmark::State& state, block_cipher& cipher, std::size_t batch, bool decrypt)
{
    auto data = random_blocks(batch);
    for (auto _ : state) {
        if (decrypt) {
            cipher.decrypt_blocks(data.data(), batch);
        } else {
            cipher.encrypt_blocks(data.data(), batch);
        }
        benchmark::DoNotOptimize(data.data());
        benchmark::ClobberMemory();
    }
    const auto blocks = static_cast<double>(batch) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<std::int64_t>(8 * blocks));
    state.counters["per_block"] = benchmark::Counter(blocks, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One short block of `size` bytes a call, as a damaged line's last group.
void run_short_blocks(benchmark::State& state, block_cipher& cipher, std::size_t size)
{
    const auto data = random_blocks(1);
    const std::string_view bytes(reinterpret_cast<const char*>(data.data()), size);
    for (auto _ : state) {
        benchmark::DoNotOptimize(cipher.decrypt_short_block(bytes));
    }
}

constexpr std::size_t short_sizes[] = {1, 4, 7};

const std::string password = "Secret88";

}  // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("reference/encrypt/1", [](benchmark::State& state) {
        auto cipher = varnelle::make_reference_cipher(password);
        run_batches(state, *cipher, 1, false);
    });
    for (std::size_t size : short_sizes) {
        benchmark::RegisterBenchmark(("reference/decrypt_short/" + std::to_string(size)).c_str(),
                                     [size](benchmark::State& state) {
                                         auto cipher = varnelle::make_reference_cipher(password);
                                         run_short_blocks(state, *cipher, size);
                                     });
    }
    for (const auto& path : varnelle::fast_cipher_paths()) {
        for (bool decrypt : {false, true}) {
            for (std::size_t batch : {1, 64, 1024, 16384}) {
                const std::string name =
                    std::string(path.name) + (decrypt ? "/decrypt/" : "/encrypt/") + std::to_string(batch);
                benchmark::RegisterBenchmark(name.c_str(), [path, batch, decrypt](benchmark::State& state) {
                    auto cipher = path.make(password);
                    run_batches(state, *cipher, batch, decrypt);
                });
            }
        }
        for (std::size_t size : short_sizes) {
            const std::string name = std::string(path.name) + "/decrypt_short/" + std::to_string(size);
            benchmark::RegisterBenchmark(name.c_str(), [path, size](benchmark::State& state) {
                auto cipher = path.make(password);
                run_short_blocks(state, *cipher, size);
            });
        }
    }
    benchmark::RegisterBenchmark("keying/make_block_cipher", [](benchmark::State& state) {
        for (auto _ : state) {
            benchmark::DoNotOptimize(varnelle::make_block_cipher(password));
        }
    });
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
