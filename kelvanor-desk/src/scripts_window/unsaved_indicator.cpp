/*
 * Builds a small round dot with a hover text for unsaved changes; it checks no editor state
 * itself, so the caller decides when the dot shows.
 */
#include "kelvanor-desk/scripts_window/unsaved_indicator.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

// Serves as both width and height; unequal sides would stretch the circle into a pill.
constexpr float dot_px = 8;

}  // namespace

kui::AnyView unsaved_changes_tooltip(kui::Window& window, kui::App& app) {
    // `text_tooltip` returns a builder, which is called at once to make the view.
    return orsolt::ui::text_tooltip(kui::SharedString("Unsaved changes"))(window, app);
}

kui::AnyElement render_unsaved_indicator() {
    // `flex_none` stops a crowded flex row from squeezing the dot out of round.
    return kui::into_any(kui::div()
                             .id("unsaved-indicator")
                             .w(kui::px(dot_px))
                             .h(kui::px(dot_px))
                             .flex_none()
                             .rounded(kui::px(9999))
                             .bg(orsolt::ui::design::design_color("foreground"))
                             .tooltip(unsaved_changes_tooltip));
}

}  // namespace kelvanor::desk
