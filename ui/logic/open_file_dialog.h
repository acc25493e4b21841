// The open-file dialog's rules, the same in every front end: its title, and
// which name filters it offers for the default extension the commands set.
//
// How a front end uses it: title the dialog `open_file_title`; offer
// `open_file_filters(default extension)` in that order with the first one
// selected, showing each as "description (patterns)" (on Windows "All
// files" shows and matches "*.*"); append `default_suffix(...)` to a typed
// name that has no extension (QFileDialog::setDefaultSuffix, the
// lpstrDefExt of GetOpenFileNameW).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace varnelle {

inline constexpr std::string_view open_file_title = "Select File...";

struct name_filter {
    std::string description;  // "All files", "Encrypted files"
    std::string pattern;      // "*", "*.enc"
    bool every_file = false;  // the pattern that matches every name
};

// "All files" first, so the dialog never hides a file; with a default
// extension such as "*.enc" a filter for it as the second choice
// ("Encrypted files (*.enc)").
std::vector<name_filter> open_file_filters(const std::string& default_extension);

// What the dialog appends to a typed name without an extension: "enc" for
// "*.enc", nothing for "*.*" or no extension.
std::string default_suffix(const std::string& default_extension);

}  // namespace varnelle
