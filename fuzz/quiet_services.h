// Dialog services for fuzz targets: the line codec only yields.
#pragma once

#include "commands/dialog_services.h"

namespace varnelle::fuzzing {

class quiet_services final : public dialog_services {
public:
    std::string choose_file() override { return {}; }
    void set_default_extension(const std::string& extension) override { extension_ = extension; }
    std::string default_extension() const override { return extension_; }
    std::optional<std::string> ask_text(const std::string& /*prompt*/) override { return std::nullopt; }
    void show_message(const std::string& /*text*/) override {}

private:
    std::string extension_;
};

}  // namespace varnelle::fuzzing
