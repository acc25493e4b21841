// What a running file transformation needs from whoever runs it: a yield
// once per group (which keeps a window live, and is where the user's stop is
// seen), progress, and how long forcing the output to disk may block.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>

namespace varnelle {

// Thrown out of yield_to_events when the user stopped the work (Quit,
// closing the window, SIGINT). The work unwinds, removing its temporary
// file.
struct command_interrupted {};

class work_control {
public:
    virtual ~work_control() = default;

    // Called once per 8-character group, tens of millions of times a file,
    // so it is inline and near free: it counts the yields and calls
    // yield_due() once every yield stride of them (every one by default).
    // May throw command_interrupted.
    void yield_to_events()
    {
        if (--yields_until_due_ == 0) {
            yields_until_due_ = yield_stride_;
            yield_due();
        }
    }

    // The yields of `groups` groups in one: yield_due is called exactly as
    // by that many calls of yield_to_events(), without a count kept in
    // memory from one group to the next (which alone took a tenth of the
    // time of a file).
    void yield_to_events(std::size_t groups)
    {
        while (groups >= yields_until_due_) {
            groups -= yields_until_due_;
            yields_until_due_ = yield_stride_;
            yield_due();
        }
        yields_until_due_ -= static_cast<std::uint32_t>(groups);
    }

    // How far the running work is, in input bytes.
    virtual void report_progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}

    // The longest the work may wait at once for its output to be forced to
    // disk; zero: no limit, all of it when it is complete (the quickest). A
    // window must handle its events within milliseconds, and forcing a large
    // output at once can take a quarter of a second.
    virtual std::chrono::milliseconds longest_sync_wait() const { return {}; }

protected:
    // What a yield does when one is due: lets pending events run, sees that
    // the user stopped the work. An implementation polls its event loop
    // only every few milliseconds.
    virtual void yield_due() {}

    // For a yield_due that only polls: that many yields pass for each call.
    void set_yield_stride(std::uint32_t stride)
    {
        yield_stride_ = stride > 0 ? stride : 1;
        yields_until_due_ = yield_stride_;
    }
    // The next yield calls yield_due, whatever the stride.
    void make_next_yield_due() { yields_until_due_ = 1; }

private:
    std::uint32_t yield_stride_ = 1;
    std::uint32_t yields_until_due_ = 1;
};

}  // namespace varnelle
