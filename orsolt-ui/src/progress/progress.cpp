#include "orsolt-ui/progress/progress.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/animation.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/executor.hpp"
#include "ui-framework/into_element.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>

namespace orsolt::ui {

namespace {

// One sweep of the loading fill across the track.
constexpr std::chrono::seconds loading_sweep{1};
// A new value glides from the settled one over this long, at an even pace.
constexpr kui::Duration value_glide = std::chrono::milliseconds(150);

constexpr float full_percent = 100;

// The share of the track a percentage fills: 0..1, nothing for a value that is not a number.
float track_share(float percent) {
    if (std::isnan(percent))
        return 0;
    return std::clamp(percent / full_percent, 0.f, 1.f);
}

// Equal values, a value that is not a number being its own equal: such a value given again is no
// change to glide to.
bool same_value(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

// What the bar keeps under its id: the value the fill has finished showing, the last value given,
// and the glide that is drawn. A value that sets the resting bar in motion begins the next glide,
// whose animation starts afresh even when the last frame drawn held the end of the one before; a
// value given during a glide goes on with that glide and the time it began.
struct ProgressState {
    float settled_value = 0;
    float target_value = 0;
    std::uint64_t glide = 0;
};

struct KeptProgress {
    std::shared_ptr<ProgressState> state;
};

// The bar's state after this frame's value: a bar that is not animated rests at its value; a new
// value of an animated bar becomes the target and settles a glide's length later, by a timer that
// asks for no redraw (the glide has drawn the target by then).
const ProgressState& progress_state(float value, bool animated, const kui::ElementId& id,
                                    kui::Window& window, kui::App& app) {
    const std::shared_ptr<ProgressState> state =
        window
            .element_state<KeptProgress>(
                id, [&] { return KeptProgress{std::make_shared<ProgressState>(value, value)}; })
            .state;
    if (!animated) {
        state->settled_value = state->target_value = value;
        return *state;
    }
    if (same_value(value, state->target_value))
        return *state;
    if (same_value(state->settled_value, state->target_value))
        ++state->glide;
    state->target_value = value;
    app.foreground().post_after(value_glide, [weak = std::weak_ptr<ProgressState>(state)] {
        if (const std::shared_ptr<ProgressState> kept = weak.lock())
            kept->settled_value = kept->target_value;
    });
    return *state;
}

bool is_gliding(const ProgressState& state, float value, bool animated) {
    return animated && !same_value(value, state.settled_value);
}

kui::Hsla default_fill(const kui::App& app) {
    if (const Theme* theme = app.try_global<Theme>())
        return theme->fills.at(theme_entry::primary).color;
    return design::design_color("primary");
}

// Half the thickness, in the thickness's own unit.
kui::AbsoluteLength half_of(const std::optional<float>& height_px) {
    if (height_px)
        return kui::px(*height_px / 2);
    return kui::rems(design::design_geometry("slider_track") / 2);
}

kui::Length thickness(const std::optional<float>& height_px) {
    if (height_px)
        return kui::px(*height_px);
    return kui::rems(design::design_geometry("slider_track"));
}

// The fill's corners: the track's rounding, where the caller set no radius of its own.
kui::Corners<kui::AbsoluteLength> fill_corners(kui::AbsoluteLength rounding,
                                               const kui::StyleRefinement& caller) {
    const auto& set = caller.corner_radii;
    return {set.top_left.value_or(rounding), set.top_right.value_or(rounding),
            set.bottom_right.value_or(rounding), set.bottom_left.value_or(rounding)};
}

// The loading sweep: the fill's right edge runs from the left end to the right end once a
// second; its left edge stays put for the first half, then catches up at twice the speed.
kui::AnyElement sweeping(kui::Div fill) {
    return kui::into_any(kui::with_animation(
        std::move(fill), kui::ElementId("progress-loading"),
        kui::Animation(loading_sweep).repeating(), [](kui::Div f, float t) {
            const float left = t <= 0.5f ? 0.f : (t - 0.5f) * 2;
            return std::move(f).left(kui::relative(left)).right(kui::relative(1 - t));
        }));
}

// The glide from the settled value to `value`, at an even pace; it rests at `value` when done.
kui::AnyElement gliding(kui::Div fill, const ProgressState& state, float value) {
    const float from = state.settled_value;
    return kui::into_any(kui::with_animation(
        std::move(fill), kui::ElementId("progress-animation", state.glide),
        kui::Animation(value_glide), [from, value](kui::Div f, float t) {
            return std::move(f).w(kui::relative(track_share(from + (value - from) * t)));
        }));
}

}  // namespace

Progress Progress::make(kui::ElementId id) {
    return Progress(std::move(id));
}

kui::AnyElement Progress::render(kui::Window& window, kui::App& app) && {
    const kui::AbsoluteLength rounding = half_of(height_px_);
    kui::Div track = kui::div();
    track.id(id_)
        .relative_position()
        .w_full()
        .h(thickness(height_px_))
        .rounded(rounding)
        .role(kui::AccessRole::progress_bar)
        .aria_numeric_value(value_)
        .aria_value_range(0, full_percent);
    track.refine_style(style_);
    track.bg(design::design_color("border"));  // the caller's style never recolours the track

    const kui::Corners<kui::AbsoluteLength> corners = fill_corners(rounding, style_);
    kui::Div fill = kui::div();
    fill.absolute()
        .top(kui::px(0))
        .left(kui::px(0))
        .h_full()
        .bg(color_ ? *color_ : default_fill(app))
        .rounded_tl(corners.top_left)
        .rounded_tr(corners.top_right)
        .rounded_br(corners.bottom_right)
        .rounded_bl(corners.bottom_left);
    const ProgressState& state = progress_state(value_, animated_, id_, window, app);
    const bool full = loading_ || value_ >= full_percent;
    if (!full) {
        // A part-filled bar ends square where the fill stops.
        fill.rounded_tr(kui::px(0)).rounded_br(kui::px(0));
    }
    if (is_gliding(state, value_, animated_))
        return kui::into_any(std::move(track).child(gliding(std::move(fill), state, value_)));
    if (loading_)
        return kui::into_any(std::move(track).child(sweeping(std::move(fill))));
    fill.w(kui::relative(track_share(value_)));
    return kui::into_any(std::move(track).child(std::move(fill)));
}

}  // namespace orsolt::ui
