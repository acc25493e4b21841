/*
 * Looks up a window's controls by name and lists them in Tab order, handing out references and
 * pointers into the table itself, not copies.
 */
#include "ui/logic/window_layout.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace varnelle {

const control_layout& window_layout::control(std::string_view control_name) const
{
    for (const control_layout& each : controls) {
        if (each.name == control_name) {
            return each;
        }
    }
    throw std::out_of_range("no control " + std::string(control_name) + " on " + std::string(name));
}

std::vector<const control_layout*> window_layout::tab_order() const
{
    std::vector<const control_layout*> order;
    for (const control_layout& each : controls) {
        if (each.tab_index >= 0) {
            order.push_back(&each);
        }
    }
    // Sorted by tab_index alone, so indexes must differ within a window: equal ones come out in no
    // set order.
    std::ranges::sort(order, {}, &control_layout::tab_index);
    return order;
}

}  // namespace varnelle
