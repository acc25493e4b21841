// Any bytes as a chosen path: the companion name stays in the chosen file's
// folder (everything up to its last "/" or "\" is kept as it is), is a file
// name there (not empty, not "." or ".."), ends in the ending, and names the
// chosen path itself only when that path already ends in it after its first
// dot, the case the commands refuse before opening anything.
#include "commands/output_path.h"
#include "fuzz/fuzz_input.h"
#include "fuzz/fuzz_target.h"

#include <string>
#include <string_view>

namespace {

std::string_view folder_of(std::string_view path)
{
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string_view::npos ? std::string_view() : path.substr(0, separator + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    varnelle::fuzzing::fuzz_input input(data, size);
    const std::string_view ending = (input.take_byte() & 1) != 0 ? "dec" : "enc";
    const std::string path = input.rest();

    const std::string output = varnelle::derive_output_path(path, ending);
    const std::string_view folder = folder_of(path);
    const std::string_view name = std::string_view(output).substr(folder.size());

    FUZZ_CHECK(output.starts_with(folder));
    FUZZ_CHECK(folder_of(output) == folder);
    FUZZ_CHECK(!name.empty() && name != "." && name != "..");
    FUZZ_CHECK(name.ends_with(std::string(".") + std::string(ending)));
    FUZZ_CHECK(output.size() <= path.size() + 1 + ending.size());
    if (output == path) {
        // The file name's first dot after its leading ones.
        std::string_view chosen_name = std::string_view(path).substr(folder.size());
        const std::size_t from = chosen_name.find_first_not_of('.');
        FUZZ_CHECK(from != std::string_view::npos);
        const std::size_t dot = chosen_name.find('.', from);
        FUZZ_CHECK(dot != std::string_view::npos && chosen_name.substr(dot + 1) == ending);
    }
    return 0;
}
