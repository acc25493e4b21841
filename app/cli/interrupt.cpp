#include "app/cli/interrupt.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/select.h>

#include <cerrno>
#endif

namespace varnelle {

namespace {

// Set by a signal handler, or on Windows by the console's handler thread.
std::atomic<int> caught_signal = 0;
static_assert(std::atomic<int>::is_always_lock_free, "a signal handler may set it");

#ifndef _WIN32
// Whatever ends the process by default and can be caught. SIGKILL cannot;
// an unnamed temporary file leaves nothing behind then either.
constexpr int watched_signals[] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM};
#endif

extern "C" void note_signal(int signal_number)
{
    caught_signal = signal_number;
#ifdef _WIN32
    // The Windows runtime resets a handler once it has run.
    std::signal(signal_number, note_signal);
#endif
}

#ifdef _WIN32
// The system ends the process once the handler of a closing console returns,
// at the latest five seconds on; until then the command unwinds. Its
// temporary file is deleted when closed, should it not finish in time.
constexpr std::chrono::milliseconds close_grace{4000};

BOOL WINAPI note_console_event(DWORD event)
{
    switch (event) {
    case CTRL_C_EVENT:
        caught_signal = SIGINT;
        return TRUE;
    case CTRL_BREAK_EVENT:
        caught_signal = SIGBREAK;
        return TRUE;
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
        caught_signal = SIGTERM;
        Sleep(static_cast<DWORD>(close_grace.count()));
        return TRUE;
    default:
        return FALSE;
    }
}
#endif

}  // namespace

void watch_interrupts(blocking_reads reads)
{
#ifdef _WIN32
    (void)reads;
    SetConsoleCtrlHandler(note_console_event, TRUE);
    std::signal(SIGTERM, note_signal);
#else
    struct sigaction action {};
    action.sa_handler = note_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = reads == blocking_reads::resumed ? SA_RESTART : 0;
    for (const int signal_number : watched_signals) {
        sigaction(signal_number, &action, nullptr);
    }
#endif
}

void ignore_broken_pipes()
{
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    sigaction(SIGPIPE, &action, nullptr);
#endif
}

int interrupt_signal()
{
    return caught_signal;
}

bool wait_for_input(int fd)
{
#ifdef _WIN32
    (void)fd;
    return interrupt_signal() == 0;
#else
    // With the signals held back, the flag is tested and the wait begun in
    // one step: pselect lets them in only while it waits.
    sigset_t held;
    sigemptyset(&held);
    for (const int signal_number : watched_signals) {
        sigaddset(&held, signal_number);
    }
    sigset_t waiting;
    sigprocmask(SIG_BLOCK, &held, &waiting);
    bool ready = false;
    while (interrupt_signal() == 0) {
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(fd, &readable);
        const int found = ::pselect(fd + 1, &readable, nullptr, nullptr, nullptr, &waiting);
        if (found > 0 || (found < 0 && errno != EINTR)) {
            // An error is the read's to report.
            ready = true;
            break;
        }
    }
    sigprocmask(SIG_SETMASK, &waiting, nullptr);
    return ready;
#endif
}

void end_by_signal(int signal_number)
{
#ifndef _WIN32
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal_number, &action, nullptr);
    sigset_t unblock;
    sigemptyset(&unblock);
    sigaddset(&unblock, signal_number);
    sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
    raise(signal_number);
#endif
    std::_Exit(128 + signal_number);
}

}  // namespace varnelle
