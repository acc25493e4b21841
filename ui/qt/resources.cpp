#include "ui/qt/resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE names a function in the global namespace.
static void register_pictures()
{
    Q_INIT_RESOURCE(varnelle);
}

namespace varnelle::qt {

void load_resources()
{
    static const bool loaded = (register_pictures(), true);
    (void)loaded;
}

}  // namespace varnelle::qt
