// The companion file's name: the chosen path up to and including the first
// dot of its file name, then the ending ("enc" or "dec").
#pragma once

#include <string>
#include <string_view>

namespace varnelle {

// Only the last component counts, "/" and "\" both separating, and the
// leading dots of a hidden file's name are part of the name:
//   folder/notes.txt -> folder/notes.enc     archive.tar.gz -> archive.enc
//   my.docs/notes    -> my.docs/notes.enc    .profile       -> .profile.enc
//   notes.           -> notes.enc
std::string derive_output_path(std::string_view path, std::string_view ending);

}  // namespace varnelle
