// The one updating line that shows how far a long file is, on a terminal:
// its name, the percent done, MiB/s, the time left, and "file 3 of 120"
// in a batch. It shows only once a file has taken longer than
// progress_delay, is rewritten in place, and is erased before any message
// and when the file is done.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>

namespace varnelle {

// A quick file shows nothing; a line that flashes up would only distract.
constexpr std::chrono::milliseconds progress_delay{500};
// Rewritten no more often than this: the eye takes no more, and the
// terminal is spared.
constexpr std::chrono::milliseconds progress_interval{100};

class progress_line {
public:
    using clock = std::chrono::steady_clock;

    // `columns`: the terminal's width; the line stays shorter.
    progress_line(std::ostream& terminal, std::size_t columns,
                  std::function<clock::time_point()> now = clock::now);
    ~progress_line();
    progress_line(const progress_line&) = delete;
    progress_line& operator=(const progress_line&) = delete;

    // A new file begins: the `number`th of `count`.
    void start_file(const std::string& shown_name, std::size_t number, std::size_t count);
    // `done` of `total` input bytes (total 0: not known, as for a pipe).
    void update(std::uint64_t done, std::uint64_t total);
    // Takes the line off the terminal, if it shows.
    void erase();

    // The text of the line, without the means of rewriting it.
    std::string text(std::uint64_t done, std::uint64_t total, double seconds) const;

private:
    std::ostream& terminal_;
    std::size_t columns_;
    std::function<clock::time_point()> now_;
    std::string name_;
    std::size_t number_ = 0;
    std::size_t count_ = 0;
    clock::time_point started_{};
    clock::time_point drawn_{};
    std::size_t shown_length_ = 0;  // 0: nothing shows
};

}  // namespace varnelle
