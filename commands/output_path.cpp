/*
 * Builds the companion path by cutting after the first dot of the file name and appending the
 * ending.
 */
#include "commands/output_path.h"

namespace varnelle {

std::string derive_output_path(std::string_view path, std::string_view ending)
{
    const std::size_t separator = path.find_last_of("/\\");
    const std::size_t name = separator == std::string_view::npos ? 0 : separator + 1;
    std::size_t from = name;
    while (from < path.size() && path[from] == '.') {
        ++from;
    }
    // In "archive.tar.gz" the dot is at 7, so 8 characters stay; ".." has none left to find.
    const std::size_t dot = path.find('.', from);
    std::string result;
    if (dot == std::string_view::npos) {
        result.assign(path);
        result += '.';
    } else {
        result.assign(path.substr(0, dot + 1));
    }
    result += ending;
    return result;
}

}  // namespace varnelle
