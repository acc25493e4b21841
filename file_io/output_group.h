// Many finished outputs (output_file::finish) made durable together, then
// named: one flush of each file system they are on where the system has
// one, in place of a flush of each file; then each takes its name; then
// the entries of each folder are forced to the disk once.
#pragma once

#include "file_io/output_file.h"

#include <optional>
#include <span>
#include <string>
#include <vector>

namespace varnelle {

// For each of `outputs`, in order: nullopt once it is durable and in place,
// else the failure that kept it out ("The File ... cannot be written: ..."),
// its temporary file gone and any old output as it was. A failure of one
// touches none of the others. A file system's flush goes through the
// output on it opened first, whatever their order: it reports the failures
// since its file was opened.
std::vector<std::optional<std::string>> commit_together(std::span<output_file* const> outputs);

}  // namespace varnelle
