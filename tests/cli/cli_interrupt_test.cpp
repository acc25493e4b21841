// Every signal that ends a process by default, in the middle of a file
// (SIGINT, SIGTERM, the terminal closing, a closed pipe, SIGQUIT, SIGUSR1,
// SIGUSR2, SIGALRM): the command unwinds, the tool ends by the signal, and
// the folder holds what it held before: no partial output, no temporary
// file, an old output untouched.
#include "tests/cli/scratch_folder.h"
#include "tests/cli/tool_process.h"

#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace varnelle::testing {
namespace {

// Returns once a file other than `known` in `folder` has been written to:
// the command's temporary output, mid-file.
class write_watch {
public:
    explicit write_watch(const std::string& folder)
        : fd_(::inotify_init1(IN_CLOEXEC)), watch_(::inotify_add_watch(fd_, folder.c_str(), IN_MODIFY))
    {
        if (fd_ < 0 || watch_ < 0) {
            throw std::runtime_error("inotify");
        }
    }
    ~write_watch() { ::close(fd_); }
    write_watch(const write_watch&) = delete;
    write_watch& operator=(const write_watch&) = delete;

    // False when nothing was written within a minute.
    bool wait_for_a_write_other_than(const std::string& known)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            pollfd ready{fd_, POLLIN, 0};
            if (::poll(&ready, 1, 60'000) <= 0) {
                return false;
            }
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                if (event->len > 0 && known != event->name) {
                    return true;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int fd_;
    int watch_;
};

class cli_interrupt : public ::testing::TestWithParam<int> {};

TEST_P(cli_interrupt, mid_file_leaves_no_partial_output_and_no_temporary_file)
{
    const int signal_number = GetParam();
    scratch_folder folder;
    // Large enough that the tool is still at it well after its first
    // buffer of output reaches the disk.
    std::string line(79, 'x');
    line += '\n';
    std::string big;
    big.reserve(64 << 20);
    while (big.size() < (64u << 20)) {
        big += line;
    }
    const std::string input = folder.write("big.txt", big);
    big.clear();
    big.shrink_to_fit();
    const std::string password = folder.write("password", "Tr0ub4d!\n");
    folder.write("big.enc", "an older output that must survive\r\n");
    const auto before = folder.names();

    // SIGQUIT ends with a core dump; none is wanted here.
    const rlimit no_core{0, 0};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
    write_watch watch(folder.path(""));
    running_tool tool({"encrypt", "--password-file", password, input});
    ASSERT_TRUE(watch.wait_for_a_write_other_than("big.txt"));
    ASSERT_EQ(::kill(tool.pid(), signal_number), 0);
    const tool_result run = tool.finish();

    EXPECT_FALSE(run.exited) << "exit status " << run.exit_status << ": " << run.out << run.err;
    EXPECT_EQ(run.signal, signal_number);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(folder.names(), before);
    EXPECT_EQ(folder.read("big.enc"), "an older output that must survive\r\n");
}

INSTANTIATE_TEST_SUITE_P(signals, cli_interrupt,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2,
                                           SIGALRM),
                         [](const ::testing::TestParamInfo<int>& param_info) {
                             return std::string("SIG") + ::sigabbrev_np(param_info.param);
                         });

// Interrupted while it waits for the password, the tool ends at once and
// gives the terminal its echo back.
TEST(cli_interrupt_at_prompt, ends_by_the_signal_and_restores_the_echo)
{
    scratch_folder folder;
    const std::string notes = folder.write("notes.txt", "text\n");
    running_tool tool({"encrypt", notes}, terminal_use::own_terminal);
    tool.wait_on_terminal_for("Enter 8 character Password: ");
    ASSERT_EQ(::kill(tool.pid(), SIGINT), 0);
    const tool_result run = tool.finish();
    EXPECT_EQ(run.signal, SIGINT);
    EXPECT_TRUE(tool.terminal_echoes());
    EXPECT_EQ(folder.names(), std::vector<std::string>{"notes.txt"});
}

}  // namespace
}  // namespace varnelle::testing
