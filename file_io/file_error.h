// A file that could not be opened, read or written, with the system's reason.
#pragma once

#include <stdexcept>
#include <string>

namespace varnelle {

class file_error : public std::runtime_error {
public:
    // what() reads "The File <path> <failure>: <reason>", e.g.
    // "The File /tmp/a.txt cannot be opened: No such file or directory".
    file_error(std::string path, const std::string& failure, std::string reason)
        : std::runtime_error("The File " + path + " " + failure + ": " + reason),
          path_(std::move(path)),
          reason_(std::move(reason))
    {
    }

    // what() reads "The File <path> <statement>", for a failure that the
    // system did not report, e.g. "The File /tmp/a.txt changed while it was
    // read. Nothing was written.".
    file_error(std::string path, const std::string& statement)
        : std::runtime_error("The File " + path + " " + statement),
          path_(std::move(path)),
          reason_(statement)
    {
    }

    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

}  // namespace varnelle
