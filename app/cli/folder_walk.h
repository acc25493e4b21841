// -r: the FILEs that are folders, walked into the files a command takes.
// Encryption takes every file not ending in .enc, decryption every file
// ending in .enc (any case); links to folders are not followed. Each file
// goes to its companion beside it, as one named on the command line does.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_set>
#include <vector>

namespace varnelle {

struct walked_files {
    std::vector<std::string> files;     // to be done, in order
    std::vector<std::string> failures;  // folders that could not be read, for the user
    std::size_t skipped = 0;            // entries of the folders not taken
    // The walked files whose output (derive_output_path) was not in their
    // folder's listing: nothing there can be the file itself, so the check
    // before the password need not look (the run looks as it starts each).
    std::unordered_set<std::string> output_unlisted;
};

// `named`, each folder replaced by the files in it and below it, in name
// order; the files are listed before any is done, so that the outputs of
// the run are not taken up by it. Other FILEs stay as they are.
walked_files walk_folders(const std::vector<std::string>& named, bool encrypting);

}  // namespace varnelle
