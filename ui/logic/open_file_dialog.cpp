/*
 * Turns the default extension into the dialog's filter list and the suffix for typed names. Both
 * treat an empty extension, "*" and "*.*" alike, as no particular extension.
 */
#include "ui/logic/open_file_dialog.h"

namespace varnelle {

namespace {

constexpr std::string_view every_name = "*";
constexpr std::string_view any_extension = "*.*";
constexpr std::string_view encrypted_extension = "*.enc";

bool is_every_file(const std::string& extension)
{
    return extension.empty() || extension == any_extension || extension == every_name;
}

}  // namespace

std::vector<name_filter> open_file_filters(const std::string& default_extension)
{
    std::vector<name_filter> filters{{"All files", std::string(every_name), true}};
    if (is_every_file(default_extension)) {
        return filters;
    }
    // The match is exact: "*.ENC" would be offered as plain "Files".
    if (default_extension == encrypted_extension) {
        filters.push_back({"Encrypted files", default_extension, false});
    } else {
        filters.push_back({"Files", default_extension, false});
    }
    return filters;
}

std::string default_suffix(const std::string& default_extension)
{
    if (is_every_file(default_extension)) {
        return {};
    }
    // Only the part after the last dot is kept, so "*.tar.gz" gives "gz"; without a dot the whole
    // text is used.
    const auto dot = default_extension.rfind('.');
    std::string suffix = dot == std::string::npos ? default_extension : default_extension.substr(dot + 1);
    // A wildcard cannot be part of a real name, so "*.tx?" gives no suffix.
    if (suffix.find_first_of("*?") != std::string::npos) {
        return {};
    }
    return suffix;
}

}  // namespace varnelle
