// varnelle-cli killed outright (SIGKILL, which nothing can catch: the same
// as a crash) at every point that matters: just before and just after each
// write, each forcing to disk, each link and each rename it makes. Each
// time the output is byte for byte the old one or the complete new one, and
// no other file is left in the folder. The tool runs under ptrace, which
// stops each of its threads at each system call, so nothing in it knows
// about the test.
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace varnelle::testing;

// The calls whose every side a kill lands on.
bool is_kill_point(long call)
{
    switch (call) {
    case SYS_write:
    case SYS_fsync:
    case SYS_fdatasync:
    case SYS_syncfs:
    case SYS_linkat:
#ifdef SYS_rename
    case SYS_rename:
#endif
    case SYS_renameat:
    case SYS_renameat2:
        return true;
    default:
        return false;
    }
}

const char* name_of(long call)
{
    switch (call) {
    case SYS_write: return "write";
    case SYS_fsync: return "fsync";
    case SYS_fdatasync: return "fdatasync";
    case SYS_linkat: return "linkat";
    case SYS_syncfs: return "syncfs";
    default: return "rename";
    }
}

bool writes_to_a_pipe(pid_t pid, int fd)
{
    const std::string link = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
    char target[64] = {};
    const ssize_t size = ::readlink(link.c_str(), target, sizeof target - 1);
    return size > 0 && std::string(target, static_cast<std::size_t>(size)).starts_with("pipe:");
}

struct traced_run {
    std::vector<std::string> points;  // "before write", "after linkat", ...
    bool killed = false;
    int exit_status = -1;
};

// Runs varnelle-cli with `args` in `folder` on `threads` threads, each of
// them stopped at each system call; killed with SIGKILL at kill point
// number `kill_at` (from 0, counted over all its threads), or run to its
// end when there are not that many.
traced_run run_traced(const std::vector<std::string>& args, const std::string& folder, std::size_t kill_at,
                      const char* threads)
{
    traced_run run;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::chdir(folder.c_str());
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDOUT_FILENO);
        // The leak checker stops the world through ptrace, which a traced
        // process cannot.
        ::setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
        // One thread: every kill point in the same order each run. With
        // two, a run's files are written side by side, each on a thread of
        // its own, in an order that differs from run to run.
        ::setenv("VARNELLE_THREADS", threads, 1);
        std::vector<char*> argv{const_cast<char*>(VARNELLE_CLI)};
        for (const std::string& arg : args) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) {
            ::_exit(126);  // not traceable here: stopping would wait for ever
        }
        ::raise(SIGSTOP);
        ::execv(VARNELLE_CLI, argv.data());
        ::_exit(127);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    if (!WIFSTOPPED(status)) {
        return run;
    }
    ::ptrace(PTRACE_SETOPTIONS, pid, nullptr,
             PTRACE_O_TRACESYSGOOD | PTRACE_O_EXITKILL | PTRACE_O_TRACEEXEC | PTRACE_O_TRACECLONE);
    std::map<pid_t, long> calls;  // each thread's call under way
    pid_t stopped = pid;
    int pass_on = 0;
    for (;;) {
        ::ptrace(PTRACE_SYSCALL, stopped, nullptr, reinterpret_cast<void*>(static_cast<long>(pass_on)));
        pass_on = 0;
        stopped = ::waitpid(-1, &status, __WALL);
        EXPECT_GT(stopped, 0);
        if (stopped <= 0) {
            return run;
        }
        if (WIFEXITED(status) || WIFSIGNALED(status)) {
            if (stopped == pid) {
                run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return run;
            }
            calls.erase(stopped);
            stopped = 0;
            // A thread that ended needs no resuming; wait for the next stop.
            while ((stopped = ::waitpid(-1, &status, __WALL)) > 0 && (WIFEXITED(status) || WIFSIGNALED(status))) {
                if (stopped == pid) {
                    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                    return run;
                }
            }
            if (stopped <= 0) {
                return run;
            }
        }
        const bool known = calls.count(stopped) != 0 || stopped == pid;
        if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
            // A signal of its own goes on to it; the stop at exec, at a new
            // thread, and a new thread's first stop do not.
            const int signal = WSTOPSIG(status);
            pass_on = signal == SIGTRAP || (signal == SIGSTOP && !known) ? 0 : signal;
            calls.try_emplace(stopped, -1);
            continue;
        }
        calls.try_emplace(stopped, -1);
        __ptrace_syscall_info info{};
        ::ptrace(PTRACE_GET_SYSCALL_INFO, stopped, reinterpret_cast<void*>(sizeof info), &info);
        const bool entering = info.op == PTRACE_SYSCALL_INFO_ENTRY;
        if (entering) {
            calls[stopped] = static_cast<long>(info.entry.nr);
            // The sanitizers test memory by writing it to a pipe of their
            // own, more or fewer times by how the threads meet: no kill point.
            if (calls[stopped] == SYS_write && writes_to_a_pipe(pid, static_cast<int>(info.entry.args[0]))) {
                calls[stopped] = -1;
            }
        }
        if (info.op != PTRACE_SYSCALL_INFO_ENTRY && info.op != PTRACE_SYSCALL_INFO_EXIT) {
            continue;
        }
        if (!is_kill_point(calls[stopped])) {
            continue;
        }
        run.points.push_back(std::string(entering ? "before " : "after ") + name_of(calls[stopped]));
        if (run.points.size() == kill_at + 1) {
            ::kill(pid, SIGKILL);
            while ((stopped = ::waitpid(-1, &status, __WALL)) > 0) {
                if (stopped == pid && (WIFEXITED(status) || WIFSIGNALED(status))) {
                    break;
                }
            }
            run.killed = stopped == pid && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
            return run;
        }
    }
}

// Text of a few MiB: several full writes of the output buffer.
std::string notes_text()
{
    std::string text;
    for (int i = 0; text.size() < (3u << 20) + 12345; ++i) {
        text += "line " + std::to_string(i) + " of the notes, which a crash must not cost\r\n";
    }
    return text;
}

struct scenario {
    const char* name;
    std::optional<std::string> old_output;  // nullopt: no output before
    int files = 1;  // in one run, made durable and named together
    const char* threads = "1";  // with two, the files of a run are written side by side
};

void PrintTo(const scenario& s, std::ostream* os)
{
    *os << s.name;
}

class crash_consistency : public ::testing::TestWithParam<scenario> {};

TEST_P(crash_consistency, a_kill_at_any_point_leaves_the_old_output_or_the_new_and_nothing_else)
{
#ifndef PTRACE_GET_SYSCALL_INFO
    GTEST_SKIP() << "no PTRACE_GET_SYSCALL_INFO here";
#endif
    temp_folder folder;
    std::vector<std::string> args{"encrypt", "--password-file", folder / "password"};
    std::vector<std::string> outputs;
    std::vector<std::string> kept{"password"};
    for (int f = 1; f <= GetParam().files; ++f) {
        const std::string name = GetParam().files == 1 ? "notes" : "notes" + std::to_string(f);
        write_bytes(folder / (name + ".txt"), notes_text());
        args.push_back(name + ".txt");
        outputs.push_back(name + ".enc");
        kept.push_back(name + ".txt");
        kept.push_back(name + ".enc");
    }
    write_bytes(folder / "password", "fixture1\n");
    const auto set_up = [&] {
        for (const std::string& output : outputs) {
            std::error_code ignored;
            std::filesystem::remove(folder / output, ignored);
            if (GetParam().old_output) {
                write_bytes(folder / output, *GetParam().old_output);
            }
        }
    };

    // Run to the end: the complete outputs, and every kill point on the way.
    set_up();
    const traced_run whole = run_traced(args, folder.path().string(), SIZE_MAX, GetParam().threads);
    if (whole.exit_status != 0 && whole.points.empty()) {
        GTEST_SKIP() << "this system does not let a test trace its child";
    }
    ASSERT_EQ(whole.exit_status, 0);
    std::vector<std::string> complete;
    for (const std::string& output : outputs) {
        complete.push_back(read_bytes(folder / output));
        ASSERT_GT(complete.back().size(), 3u << 20);
    }
    ASSERT_GE(whole.points.size(), 10u) << ::testing::PrintToString(whole.points);

    std::size_t old_kept = 0;
    std::size_t new_in_place = 0;
    std::size_t new_under_hidden_name = 0;
    for (std::size_t k = 0; k < whole.points.size(); ++k) {
        set_up();
        const traced_run run = run_traced(args, folder.path().string(), k, GetParam().threads);
        ASSERT_TRUE(run.killed) << "point " << k;
        // Where the threads take turns, the point is this run's own.
        const std::string& point = run.points.back();
        SCOPED_TRACE("killed " + point + " (point " + std::to_string(k) + ")");

        std::vector<std::string> extra;
        for (const std::string& name : folder.names()) {
            if (std::find(kept.begin(), kept.end(), name) == kept.end()) {
                extra.push_back(name);
            }
        }
        // Each output on its own: the old or the complete new, whatever
        // became of the others of the run.
        for (std::size_t o = 0; o < outputs.size(); ++o) {
            SCOPED_TRACE(outputs[o]);
            const bool output_there = std::filesystem::exists(folder / outputs[o]);
            const std::string output = output_there ? read_bytes(folder / outputs[o]) : std::string();
            const bool as_before = GetParam().old_output ? output_there && output == *GetParam().old_output
                                                         : !output_there;
            if (as_before) {
                ++old_kept;
            } else if (output_there && output == complete[o]) {
                ++new_in_place;
            } else {
                ADD_FAILURE() << (output_there ? "a partial output" : "the output is gone");
            }
        }
        if (!extra.empty()) {
            // Between its link and the rename over the old output, a
            // complete file has a hidden name for one system call's time.
            ASSERT_EQ(extra.size(), 1u) << ::testing::PrintToString(extra);
            const auto of = std::find_if(outputs.begin(), outputs.end(), [&](const std::string& output) {
                return extra[0].rfind("." + output + ".varnelle-", 0) == 0;
            });
            ASSERT_NE(of, outputs.end()) << extra[0];
            EXPECT_EQ(read_bytes(folder / extra[0]), complete[static_cast<std::size_t>(of - outputs.begin())]);
            EXPECT_TRUE(point == "after linkat" || point == "before rename") << "a file left at " << point;
            std::filesystem::remove(folder / extra[0]);
            ++new_under_hidden_name;
        }
    }
    EXPECT_GT(old_kept, 0u);
    EXPECT_GT(new_in_place, 0u);
    ::testing::Test::RecordProperty("kill_points", static_cast<int>(whole.points.size()));
    std::string points;
    for (const std::string& point : whole.points) {
        points += (points.empty() ? "" : ", ") + point;
    }
    std::printf("%s: %zu kill points (%s): as before %zu, the new output in place %zu; the complete "
                "new output left under its hidden name at %zu\n",
                GetParam().name, whole.points.size(), points.c_str(), old_kept, new_in_place,
                new_under_hidden_name);
}

INSTANTIATE_TEST_SUITE_P(
    outputs, crash_consistency,
    ::testing::Values(scenario{"over_an_existing_output", std::string("an older output, which must survive")},
                      scenario{"with_no_output_before", std::nullopt},
                      scenario{"three_files_over_existing_outputs", std::string("an older output, which must survive"), 3, "2"},
                      scenario{"three_files_with_no_outputs_before", std::nullopt, 3, "2"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
