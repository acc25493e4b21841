// SIGINT and SIGTERM: noted in a flag that the running command polls, so it
// unwinds (removing its temporary file) instead of dying mid-write.
#pragma once

namespace varnelle {

enum class blocking_reads {
    interrupted,  // a read waiting on a terminal or pipe returns at once
    resumed,      // reads go on where they were; the next poll sees the flag
};

// Installs the handlers; may be called again to change how reads behave.
void watch_interrupts(blocking_reads reads);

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
