#include "orsolt-ui/progress/progress.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/animation.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace orsolt::ui {

namespace {

// One sweep of the loading fill across the track.
constexpr std::chrono::seconds loading_sweep{1};
// A new value glides from the one on screen over this long, at an even pace.
constexpr kui::Duration value_glide = std::chrono::milliseconds(150);

constexpr float full_percent = 100;

// The share of the track a percentage fills: 0..1, nothing for a value that is not a number.
float track_share(float percent) {
    if (std::isnan(percent))
        return 0;
    return std::clamp(percent / full_percent, 0.f, 1.f);
}

// What the bar drew last, kept under its id: the glide from `from` to `to` begun at `start`.
struct DrawnProgress {
    float from = 0;
    float to = 0;
    kui::Instant start{};

    float at(kui::Instant now) const {
        const float t = std::clamp(
            std::chrono::duration<float>(now - start) / std::chrono::duration<float>(value_glide),
            0.f, 1.f);
        return from + (to - from) * t;
    }
    bool gliding(kui::Instant now) const { return from != to && now - start < value_glide; }
};

// The value on screen this frame, or nothing when the bar rests at `target`: a bar that is not
// animated, or is drawn for the first time, shows its value at once; a changed value glides from
// what is on screen.
std::optional<float> glide_value(float target, bool animated, const kui::ElementId& id,
                                 kui::Window& window, kui::App& app) {
    const kui::Instant now = app.clock().now();
    DrawnProgress& drawn = window.element_state<DrawnProgress>(id, [&] {
        return DrawnProgress{target, target, now};
    });
    if (!animated) {
        drawn = {target, target, now};
        return std::nullopt;
    }
    if (target != drawn.to)
        drawn = {drawn.at(now), target, now};
    if (!drawn.gliding(now))
        return std::nullopt;
    window.request_animation_frame();
    return drawn.at(now);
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
    const std::optional<float> gliding = glide_value(value_, animated_, id_, window, app);
    const bool full = loading_ || value_ >= full_percent;
    if (!full) {
        // A part-filled bar ends square where the fill stops.
        fill.rounded_tr(kui::px(0)).rounded_br(kui::px(0));
    }
    if (gliding) {
        fill.w(kui::relative(track_share(*gliding)));
    } else if (loading_) {
        return kui::into_any(std::move(track).child(sweeping(std::move(fill))));
    } else {
        fill.w(kui::relative(track_share(value_)));
    }
    return kui::into_any(std::move(track).child(std::move(fill)));
}

}  // namespace orsolt::ui
