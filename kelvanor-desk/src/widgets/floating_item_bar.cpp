/*
 * Lays header actions out as one row of buttons on a floating panel background, in list order, and
 * gives each button its position in the list together with its action.
 */
#include "kelvanor-desk/widgets/floating_item_bar.hpp"

#include "kelvanor-desk/components/settings_form/floating_panel.hpp"
#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {

// An empty list still returns the panel, just without buttons.
kui::AnyElement floating_item_bar(const std::vector<HeaderAction>& items, kui::Window& window,
                                  kui::App& app) {
    namespace design = orsolt::ui::design;
    auto bar = settings_form::floating_panel_background(orsolt::ui::styled_widget_panel());
    bar.flex_row().items_center().flex_none().gap(kui::rems(design::design_geometry("action_gap")));
    for (std::size_t index = 0; index < items.size(); ++index)
        bar.child(render_header_item_button(items[index], index, window, app));
    return kui::into_any(std::move(bar));
}

}  // namespace kelvanor::desk
