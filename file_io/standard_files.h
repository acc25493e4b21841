// Standard input and output as files: the command-line tool's "-" and
// "-o -". Their bytes pass untouched (no text mode on Windows).
#pragma once

#include "file_io/platform_files.h"

#include <cstddef>
#include <optional>
#include <string>

namespace varnelle::platform {

// Handles of their own on the two streams: closing them leaves the streams
// open. Throw file_error naming `name` when there is no such stream.
native_file standard_input(const std::string& name);
native_file standard_output(const std::string& name);

// The regular file a stream is redirected to (`> a.txt`, `>> a.txt`,
// `< a.txt`), to be told from the files read; nullopt for a pipe, a
// terminal or a device.
std::optional<file_state> file_behind(const native_file& stream);

// Writes all of `data` to a stream; false when its reader has gone (a
// closed pipe), with nothing more to be written. Other failures throw
// file_error naming `name`.
bool write_to_stream(native_file& stream, const unsigned char* data, std::size_t size,
                     const std::string& name);

}  // namespace varnelle::platform
