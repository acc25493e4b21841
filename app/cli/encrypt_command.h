// varnelle-cli encrypt: each FILE to its companion ending in "enc".
#pragma once

#include "app/cli/cli_command.h"

namespace varnelle {

class encrypt_command final : public cli_command {
public:
    using cli_command::cli_command;

private:
    transform_direction direction() const override { return transform_direction::encrypt; }
    // A typing slip would lock the files away for good.
    bool confirms_typed_password() const override { return true; }
};

}  // namespace varnelle
