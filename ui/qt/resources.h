// The pictures are compiled into the ui library; a static library's
// resources must be registered before first use.
#pragma once

namespace varnelle::qt {

void load_resources();

}  // namespace varnelle::qt
