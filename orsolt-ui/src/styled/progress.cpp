#include "orsolt-ui/styled/progress.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"

#include "ui-framework/animation.hpp"
#include "ui-framework/clock.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

#include <algorithm>
#include <chrono>

namespace orsolt::ui {

namespace {

// The loading segment covers a quarter of the track and sweeps across it once in 1.6 s (100
// frames at 60 a second).
constexpr float loading_segment_fraction = 0.25f;
constexpr std::chrono::milliseconds loading_sweep{1600};

kui::Length track_height(const std::optional<float>& height_px) {
    if (height_px)
        return kui::px(*height_px);
    return kui::rems(design::design_geometry("slider_track"));
}

// A new value glides from the one last drawn over this long, easing out.
constexpr kui::Duration value_glide = std::chrono::milliseconds(150);

// What the bar drew last, kept under its id: the glide from `from` to `to` begun at `start`.
struct DrawnProgress {
    float from = 0;
    float to = 0;
    kui::Instant start{};

    float at(kui::Instant now) const {
        float t = std::clamp(
            std::chrono::duration<float>(now - start) / std::chrono::duration<float>(value_glide),
            0.f, 1.f);
        float eased = 1 - (1 - t) * (1 - t);
        return from + (to - from) * eased;
    }
    bool gliding(kui::Instant now) const { return from != to && now - start < value_glide; }
};

// The value to draw this frame: the target at once for a bar that is not animated or is drawn
// for the first time, else a glide from what is on screen now.
float shown_value(float target, bool animated, const kui::ElementId& id, kui::Window& window,
                  kui::App& app) {
    const kui::Instant now = app.clock().now();
    DrawnProgress& drawn = window.element_state<DrawnProgress>(id, [&] {
        return DrawnProgress{target, target, now};
    });
    if (!animated) {
        drawn = {target, target, now};
        return target;
    }
    if (target != drawn.to)
        drawn = {drawn.at(now), target, now};
    if (drawn.gliding(now))
        window.request_animation_frame();
    return drawn.at(now);
}

kui::Hsla default_fill(const kui::App& app) {
    if (const Theme* theme = app.try_global<Theme>())
        return theme->fills.at(theme_entry::primary).color;
    return design::design_color("primary");
}

}  // namespace

Progress Progress::make(kui::ElementId id) {
    return Progress(std::move(id));
}

kui::AnyElement Progress::render(kui::Window& window, kui::App& app) && {
    const kui::Hsla fill = color_ ? *color_ : default_fill(app);
    kui::Div track = kui::div();
    track.id(id_)
        .relative_position()
        .w_full()
        .h(track_height(height_px_))
        .overflow_hidden()
        .bg(design::design_color("secondary"));
    track.refine_style(style_);
    kui::Div bar = kui::div();
    bar.absolute().top(kui::px(0)).bottom(kui::px(0)).bg(fill);
    if (loading_) {
        // Timed by the clock, not by frames: it sweeps at one speed however often it is drawn,
        // and rests while it is out of sight.
        bar.w(kui::relative(loading_segment_fraction));
        auto sweep = kui::with_animation(
            std::move(bar), kui::ElementId("sweep"), kui::Animation(loading_sweep).repeating(),
            [](kui::Div b, float t) { return std::move(b).left(kui::relative(t)); });
        return kui::into_any(std::move(track).child(std::move(sweep)));
    }
    const float target = std::clamp(value_, 0.f, 100.f);
    bar.left(kui::px(0)).w(kui::relative(shown_value(target, animated_, id_, window, app) / 100));
    return kui::into_any(std::move(track).child(std::move(bar)));
}

}  // namespace orsolt::ui
