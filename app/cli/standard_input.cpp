/*
 * Waits for input before each read, so that a false result from wait_for_input becomes
 * command_interrupted before the platform read is entered, where the program could otherwise sit
 * blocked.
 */
#include "app/cli/standard_input.h"

#include "app/cli/interrupt.h"
#include "lines/work_control.h"
#include "file_io/standard_files.h"

namespace varnelle {

standard_input_source::standard_input_source() : stream_(platform::standard_input(standard_input_name)) {}

std::size_t standard_input_source::read(unsigned char* into, std::size_t capacity)
{
#ifdef _WIN32
    const int fd = 0;  // the wait only looks at the flag there
#else
    const int fd = stream_.handle();
#endif
    if (!wait_for_input(fd)) {
        throw command_interrupted{};
    }
    return platform::read_some(stream_, into, capacity, standard_input_name);
}

}  // namespace varnelle
