/*
 * Both constructors set source_, which every read goes through.
 */
#include "commands/command_inputs.h"

namespace varnelle {

// own_ must stay declared before source_, which points into it.
input_bytes::input_bytes(const std::string& path)
    : own_(std::make_unique<file_source>(path)), source_(own_.get())
{
}

input_bytes::input_bytes(byte_source& stream) : source_(&stream) {}

}  // namespace varnelle
