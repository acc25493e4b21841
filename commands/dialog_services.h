// What the file commands need from whoever talks to the user: the windows
// program, the command-line tool, or a scripted test.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace varnelle {

// Thrown out of yield_to_events when the user stopped the program mid-command
// (Quit, closing the window, SIGINT). The command unwinds, removing its
// temporary file, and the caller then ends the program.
struct command_interrupted {};

class dialog_services {
public:
    virtual ~dialog_services() = default;

    // The open-file dialog: the full path chosen, or the empty text when the
    // user cancelled. It shows the current title, folder and default extension.
    virtual std::string choose_file() = 0;

    // The dialog's default extension; it stays set for later uses.
    virtual void set_default_extension(const std::string& extension) = 0;
    virtual std::string default_extension() const = 0;

    // A modal question with a masked one-line answer. nullopt when cancelled.
    virtual std::optional<std::string> ask_text(const std::string& prompt) = 0;

    // A modal message with one OK button, returning once it is closed.
    virtual void show_message(const std::string& text) = 0;

    // A command's closing message that comes with a warning (for example:
    // the result does not look like text under this password).
    virtual void show_warning(const std::string& message, const std::string& warning)
    {
        show_message(message + "\n\n" + warning);
    }

    // A failure the user must know about: names the file and the reason.
    virtual void show_failure(const std::string& text) { show_message(text); }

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

    // How far the running command is, in input bytes.
    virtual void report_progress(std::uint64_t /*done*/, std::uint64_t /*total*/) {}

    // The longest a command may wait at once for its output to be forced to
    // disk; zero: no limit, all of it when it is complete (the quickest). A
    // window must handle its events within milliseconds, and forcing a large
    // output at once can take a quarter of a second.
    virtual std::chrono::milliseconds longest_sync_wait() const { return {}; }

protected:
    // What a yield does when one is due: lets pending events run, sees that
    // the user stopped the program. An implementation polls its event loop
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
