// Every signal that would end the tool (SIGINT, SIGTERM, SIGHUP when the
// terminal closes, SIGPIPE, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM; on Windows
// the console's Ctrl+C, Ctrl+Break and close): noted in a flag that the
// running command polls, so it unwinds (discarding its temporary file)
// instead of dying mid-write, and the tool then ends by that signal.
#pragma once

namespace varnelle {

enum class blocking_reads {
    interrupted,  // a read waiting on a terminal or pipe returns at once
    resumed,      // reads go on where they were; the next poll sees the flag
};

// Installs the handlers; may be called again to change how reads behave.
void watch_interrupts(blocking_reads reads);

// Writes to a closed pipe then fail (EPIPE) instead of ending the program:
// with its result on standard output, the tool stops quietly when the
// reader goes away (| head), as tools in a pipe do.
void ignore_broken_pipes();

// The signal that arrived since watch_interrupts, or 0.
int interrupt_signal();

// Waits until `fd` has input to read; false when an interrupt came first,
// however close it came before the wait began (so that a read that follows
// cannot block past it).
bool wait_for_input(int fd);

// Ends the program as if the signal had not been caught, so that a calling
// shell sees it (status 128 + signal, and a script loop stops).
[[noreturn]] void end_by_signal(int signal_number);

}  // namespace varnelle
