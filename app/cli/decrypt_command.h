// varnelle-cli decrypt: each FILE to its companion ending in "dec", with
// what the result tells of the password: a result that does not read as
// text is stored only with --force, and the warnings name their file.
#pragma once

#include "app/cli/cli_command.h"

namespace varnelle {

class decrypt_command final : public cli_command {
public:
    using cli_command::cli_command;

private:
    transform_direction direction() const override { return transform_direction::decrypt; }
    void set_options(transform_options& options) const override;
    void tell_completed(const settled_file& settled) override;
    void tell_not_stored(const settled_file& settled) override;
};

}  // namespace varnelle
