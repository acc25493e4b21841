// A cipher workspace ready for the file commands: tables loaded, password set.
#pragma once

#include "engine/cipher_workspace.h"

#include <string>

namespace varnelle::testing {

// The password every fixture of the file tests is encrypted under.
inline constexpr const char* fixture_password = "fixture1";

inline cipher_workspace loaded_workspace(const std::string& password = fixture_password)
{
    cipher_workspace workspace;
    workspace.load_tables();
    workspace.password = password;
    return workspace;
}

}  // namespace varnelle::testing
