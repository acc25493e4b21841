// The long differential run: random passwords and blocks through every fast
// path this machine runs and through the reference engine, both directions,
// until the requested number of blocks is done or one byte differs.
//
//   cipher_differential [blocks, default 2000000] [threads, default 8] [seed]
//
// Exits 1 on the first difference, naming the path, password, block and both
// results in hex.
#include "engine/block_cipher.h"
#include "engine/fast_cipher.h"
#include "tests/support/hex.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

// The count is passed along because passwords and blocks may hold zero bytes, which would end a C
// string early.
std::string hex(const unsigned char* bytes, std::size_t count)
{
    return varnelle::testing::to_hex(std::string_view(reinterpret_cast<const char*>(bytes), count));
}

// Set by the worker that finds a difference and read by the others at the start of each round, so
// they finish the round they are in before they stop. It also decides the exit code.
std::atomic<bool> failed{false};
// Grows by a whole round at a time, so the total can pass the target: with 8 threads and a target
// of 2000000, by at most 8799 blocks, as a round has up to 1100.
std::atomic<std::size_t> blocks_done{0};
std::atomic<std::size_t> passwords_done{0};
std::mutex report_lock;

// Runs rounds of one password and one batch each. `paths` is held by reference, so the caller must
// keep it alive until the thread is joined.
void worker(std::uint64_t seed, std::size_t block_target, const std::vector<varnelle::fast_cipher_path>& paths)
{
    std::mt19937_64 random(seed);
    std::vector<unsigned char> plain;
    std::vector<unsigned char> expected;
    std::vector<unsigned char> got;
    while (!failed && blocks_done.load() < block_target) {
        // Mostly 8-character passwords as the file commands use, sometimes
        // other lengths; every byte value.
        const std::size_t length = random() % 10 == 0 ? random() % 17 : 8;
        std::string password;
        for (std::size_t i = 0; i < length; ++i) {
            password += static_cast<char>(random() & 255);
        }
        auto reference = varnelle::make_reference_cipher(password);
        std::vector<std::unique_ptr<varnelle::block_cipher>> fast;
        for (const auto& path : paths) {
            // Same order as `paths`, so that index p below gives both the cipher and the name to
            // report.
            fast.push_back(path.make(password));
        }
        // Batch sizes from 1 to a little over four passes of the widest
        // kernel, so every lane and many tails are met.
        const std::size_t count = 1 + random() % 1100;
        plain.resize(8 * count);
        const unsigned pattern = random() % 8;
        for (std::size_t i = 0; i < plain.size(); ++i) {
            // In one round of eight the data is only 0x00 and 0xff bytes, about a quarter of them
            // 0xff; otherwise the bytes are random.
            plain[i] = static_cast<unsigned char>(pattern == 0 ? (random() % 4 == 0 ? 0xff : 0) : random());
        }
        for (bool decrypt : {false, true}) {
            // Both directions start from the same bytes: decryption is not fed the encrypted
            // result, so an error in one direction cannot cancel out in the other.
            expected = plain;
            for (std::size_t b = 0; b < count; ++b) {
                if (decrypt) {
                    // One block a call, so the expected result does not depend on how a batch is
                    // split.
                    reference->decrypt_blocks(expected.data() + 8 * b, 1);
                } else {
                    reference->encrypt_blocks(expected.data() + 8 * b, 1);
                }
            }
            for (std::size_t p = 0; p < paths.size(); ++p) {
                // The ciphers work in place, so each path needs a fresh copy.
                got = plain;
                if (decrypt) {
                    fast[p]->decrypt_blocks(got.data(), count);
                } else {
                    fast[p]->encrypt_blocks(got.data(), count);
                }
                if (std::memcmp(got.data(), expected.data(), got.size()) == 0) {
                    continue;
                }
                std::size_t b = 0;
                // Ends without a bounds check because the buffers are known to differ. A first
                // wrong byte at offset 19 gives b = 2.
                while (std::memcmp(got.data() + 8 * b, expected.data() + 8 * b, 8) == 0) {
                    ++b;
                }
                std::lock_guard<std::mutex> lock(report_lock);
                std::printf("DIFFERENCE: %s %s password %s (length %zu) block %s, lane %zu of %zu: reference %s, fast %s\n",
                            paths[p].name, decrypt ? "decrypt" : "encrypt",
                            hex(reinterpret_cast<const unsigned char*>(password.data()), password.size()).c_str(),
                            password.size(), hex(plain.data() + 8 * b, 8).c_str(), b, count,
                            hex(expected.data() + 8 * b, 8).c_str(), hex(got.data() + 8 * b, 8).c_str());
                // Set with the lock still held. Another worker that finds a difference in its
                // current round prints its own line after this one.
                failed = true;
                return;
            }
        }
        blocks_done += count;
        ++passwords_done;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    const std::size_t block_target = argc > 1 ? std::stoull(argv[1]) : 2000000;
    const unsigned threads = argc > 2 ? static_cast<unsigned>(std::stoul(argv[2])) : 8;
    const std::uint64_t seed = argc > 3 ? std::stoull(argv[3]) : 20240511;
    const auto paths = varnelle::fast_cipher_paths();

    std::printf("paths:");
    for (const auto& path : paths) {
        std::printf(" %s", path.name);
    }
    std::printf("\n%zu blocks, %u threads, seed %llu\n", block_target, threads, static_cast<unsigned long long>(seed));
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::thread> workers;
    for (unsigned t = 0; t < threads; ++t) {
        // Each thread has its own seed, 20240511000 to 20240511007 by default. std::cref is needed
        // because std::thread would otherwise copy the list.
        workers.emplace_back(worker, seed * 1000 + t, block_target, std::cref(paths));
    }
    for (auto& w : workers) {
        w.join();
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Only completed rounds are counted; one that ended in a difference is left out.
    std::printf("%zu blocks under %zu passwords, encrypted and decrypted, compared on %zu paths in %.1f s: %s\n",
                blocks_done.load(), passwords_done.load(), paths.size(), seconds,
                failed ? "DIFFERENCE FOUND" : "no difference");
    return failed ? 1 : 0;
}
