#include "app/cli/interrupt.h"

#include <csignal>
#include <cstdlib>

#ifndef _WIN32
#include <signal.h>
#endif

namespace varnelle {

namespace {

volatile std::sig_atomic_t caught_signal = 0;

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
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
#endif
}

int interrupt_signal()
{
    return caught_signal;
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
