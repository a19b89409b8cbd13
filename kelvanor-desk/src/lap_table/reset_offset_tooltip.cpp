#include "kelvanor-desk/lap_table/reset_offset_tooltip.hpp"

#include "orsolt-ui/looks/state_looks.hpp"

namespace kelvanor::desk {

kui::AnyView reset_offset_tooltip(kui::Window& window, kui::App& app) {
    return orsolt::ui::text_tooltip(reset_offset_text)(window, app);
}

}  // namespace kelvanor::desk
