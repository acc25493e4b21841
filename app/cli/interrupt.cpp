#include "app/cli/interrupt.h"

#include <csignal>
#include <cstdlib>

#ifndef _WIN32
#include <signal.h>
#include <sys/select.h>

#include <cerrno>
#endif

namespace varnelle {

namespace {

volatile std::sig_atomic_t caught_signal = 0;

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

}  // namespace

void watch_interrupts(blocking_reads reads)
{
#ifdef _WIN32
    (void)reads;
    std::signal(SIGINT, note_signal);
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
