#include "orsolt-ui/styled/progress.hpp"

#include "orsolt-ui/design/token_lookups.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

#include <algorithm>

namespace orsolt::ui {

namespace {

// The loading segment covers a quarter of the track and sweeps across it once per 100 frames.
constexpr float loading_segment_fraction = 0.25f;
constexpr std::uint64_t loading_sweep_frames = 100;

kui::Length track_height(const std::optional<float>& height_px) {
    if (height_px)
        return kui::px(*height_px);
    return kui::rems(design::design_geometry("slider_track"));
}

}  // namespace

Progress Progress::make(kui::ElementId id) {
    return Progress(std::move(id));
}

kui::AnyElement Progress::render(kui::Window& window, kui::App&) && {
    const kui::Hsla fill = color_.value_or(design::design_color("primary"));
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
        const float phase = static_cast<float>(window.frame_count() % loading_sweep_frames) /
                            static_cast<float>(loading_sweep_frames);
        bar.left(kui::relative(phase)).w(kui::relative(loading_segment_fraction));
        window.request_animation_frame();
    } else {
        bar.left(kui::px(0)).w(kui::relative(std::clamp(value_, 0.f, 100.f) / 100));
    }
    return kui::into_any(std::move(track).child(std::move(bar)));
}

}  // namespace orsolt::ui
