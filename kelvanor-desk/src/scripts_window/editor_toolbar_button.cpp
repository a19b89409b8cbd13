#include "scripts_window/editor_toolbar_button.hpp"

#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {

kui::AnyElement editor_toolbar_button(EditorToolbarButton button) {
    const auto side = kui::rems(orsolt::ui::design::design_geometry("compact_glyph"));
    return kui::into_any(orsolt::ui::Button(button.id)
                             .icon(kui::SharedString(button.icon))
                             .accessible_label(std::move(button.name))
                             .tooltip(std::move(button.tooltip))
                             .disabled(button.disabled)
                             .selected(button.selected)
                             .style(kui::StyleRefinement().w(side).h(side))
                             .on_click(std::move(button.on_click)));
}

}  // namespace kelvanor::desk
