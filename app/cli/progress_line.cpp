/*
 * Keeps one status line up to date while a file is worked on. start_file takes away the previous
 * file's line and restarts the clock, so it has to come before the first update for a file. update
 * decides by elapsed time whether to draw, gets the wording from text and writes it over the old
 * line. shown_length_ ties these together: it tells update how much of a longer line to blank out,
 * and erase whether there is anything to remove.
 */
#include "app/cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace varnelle {

namespace {

constexpr double mebibyte = 1024.0 * 1024.0;
// Rates and times left are guesses until a little has been read.
constexpr double least_seconds = 1e-3;

std::string fixed(double value, int decimals)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    return text;
}

std::string clock_time(double seconds)
{
    // Rounding comes before the split, so 59.6 s gives 1:00 and not 0:60; 3725 s gives 1:02:05.
    const auto whole = static_cast<long long>(std::round(std::max(seconds, 0.0)));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

// The last `room` bytes of `name`, from a character's start, after "...".
std::string shortened(const std::string& name, std::size_t room)
{
    const std::string dots = "...";
    if (name.size() <= room) {
        return name;
    }
    if (room <= dots.size()) {
        return dots.substr(0, room);
    }
    // With 12 bytes of name and room for 10, the last 7 follow the dots. UTF-8 continuation bytes
    // (10xxxxxx) are then skipped, so the result may be shorter than room but never starts inside
    // a character.
    std::size_t from = name.size() - (room - dots.size());
    while (from < name.size() && (static_cast<unsigned char>(name[from]) & 0xC0) == 0x80) {
        ++from;
    }
    return dots + name.substr(from);
}

}  // namespace

progress_line::progress_line(std::ostream& terminal, std::size_t columns,
                             std::function<clock::time_point()> now)
    : terminal_(terminal), columns_(columns), now_(std::move(now))
{
}

progress_line::~progress_line() { erase(); }

void progress_line::start_file(const std::string& shown_name, std::size_t number, std::size_t count)
{
    erase();
    name_ = shown_name;
    number_ = number;
    count_ = count;
    started_ = now_();
}

std::string progress_line::text(std::uint64_t done, std::uint64_t total, double seconds) const
{
    const double rate = static_cast<double>(done) / mebibyte / std::max(seconds, least_seconds);
    std::string figures;
    if (total > 0) {
        // Capped at 1 in case done passes total; the floor below keeps 99.9% at 99%.
        const double part = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
        // Nothing read yet means a rate of 0, which must not be divided by.
        const double left = rate > 0 ? static_cast<double>(total - std::min(done, total)) / mebibyte / rate : 0;
        figures = "  " + fixed(std::floor(part * 100), 0) + "%  " + fixed(rate, 1) + " MiB/s  " +
                  clock_time(left) + " left";
    } else {
        figures = "  " + fixed(static_cast<double>(done) / mebibyte, 1) + " MiB  " + fixed(rate, 1) + " MiB/s";
    }
    if (count_ > 1) {
        figures += "  file " + std::to_string(number_) + " of " + std::to_string(count_);
    }
    // One column to spare: a line that fills the row makes some terminals wrap.
    const std::size_t room = columns_ > figures.size() + 1 ? columns_ - figures.size() - 1 : 0;
    return shortened(name_, room) + figures;
}

void progress_line::update(std::uint64_t done, std::uint64_t total)
{
    const clock::time_point now = now_();
    // The interval counts only while a line shows, so drawn_ from an earlier file cannot delay a
    // new one.
    if (now - started_ < progress_delay || (shown_length_ > 0 && now - drawn_ < progress_interval)) {
        return;
    }
    drawn_ = now;
    const std::string line = text(done, total, std::chrono::duration<double>(now - started_).count());
    // Carriage return and blanks over what is left of a longer line before.
    const std::size_t blanks = shown_length_ > line.size() ? shown_length_ - line.size() : 0;
    // The backspaces bring the cursor back to the end of the new text.
    terminal_ << '\r' << line << std::string(blanks, ' ') << std::string(blanks, '\b') << std::flush;
    shown_length_ = std::max<std::size_t>(line.size(), 1);
}

void progress_line::erase()
{
    if (shown_length_ == 0) {
        return;
    }
    terminal_ << '\r' << std::string(shown_length_, ' ') << '\r' << std::flush;
    shown_length_ = 0;
}

}  // namespace varnelle
