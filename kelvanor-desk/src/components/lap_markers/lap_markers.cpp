/*
 * Builds two lap markers with tooltips: a dot for a live lap, which blinks unless reduced motion
 * is asked for, and a wrapper that adds the partial lap text to content from the caller.
 */
#include "kelvanor-desk/components/lap_markers/lap_markers.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/looks/state_looks.hpp"
#include "ui-framework/animation.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

kui::Div live_dot() {
    const float size = design::design_geometry("lap_marker");
    auto dot = kui::div();
    dot.w(kui::rems(size))
        .h(kui::rems(size))
        .rounded(kui::px(9999))
        .bg(design::design_color("live"));
    return dot;
}

}  // namespace

float live_lap_dot_opacity(float t) {
    return t < 0.5F ? 1.0F : live_lap_dimmed_opacity;
}

kui::AnyElement live_lap_indicator(kui::ElementId id, kui::Window&, kui::App& app) {
    const float tile = design::design_geometry("compact_tile");
    auto marker = kui::div();
    // The tile has a fixed size and neither grows nor shrinks, so its place in a row stays the
    // same whichever way the dot is drawn.
    marker.id(std::move(id))
        .w(kui::rems(tile))
        .h(kui::rems(tile))
        .flex_grow(0)
        .flex_shrink_0()
        .flex()
        .flex_row()
        .items_center()
        .justify_end()
        .tooltip(kit::text_tooltip(kui::SharedString(live_lap_text)));
    // With reduced motion the dot is added without an animation and stays at full opacity.
    if (design::design_reduced_motion(app)) {
        marker.child(live_dot());
    } else {
        marker.child(kui::with_animation(
            live_dot(), kui::ElementId("live-lap-blink"),
            kui::Animation(design::design_motion("live_blink_ms")).repeating(),
            [](kui::Div dot, float t) { return std::move(dot).opacity(live_lap_dot_opacity(t)); }));
    }
    return kui::into_any(std::move(marker));
}

kui::AnyElement partial_lap_marker(kui::ElementId id, kui::AnyElement content) {
    auto marker = kui::div();
    marker.id(std::move(id))
        .flex_grow(0)
        .flex_shrink_0()
        .tooltip(kit::text_tooltip(kui::SharedString(partial_lap_text)))
        .child(std::move(content));
    return kui::into_any(std::move(marker));
}

}  // namespace kelvanor::desk
