// The kinds of text of the fidelity benchmark (bench/fidelity.cpp): one
// small generator each, every one deterministic from its seed. A line
// generator appends one line without its line end and never a CR or LF,
// since a text line cannot hold them; the binary kind appends raw bytes,
// line ends falling wherever they may.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace varnelle::bench::fidelity {

// splitmix64: fast, and the same bytes on every platform and library.
class rng {
public:
    explicit rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15u + 0x2545F4914F6CDD1Du) {}

    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15u);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // n below 2^32; the bias of the multiply-shift is far below what matters here.
    std::size_t below(std::size_t n) { return static_cast<std::size_t>((next() >> 32) * n >> 32); }
    std::size_t between(std::size_t low, std::size_t high) { return low + below(high - low + 1); }
    double unit() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t state_;
};

struct text_kind {
    std::string_view name;
    void (*append)(rng& random, std::string& out);
    bool lines;  // false: raw bytes, no line end added
};

// Every kind, in the order of the report.
std::span<const text_kind> text_kinds();

}  // namespace varnelle::bench::fidelity
