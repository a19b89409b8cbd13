#pragma once
// The kit's slider element over a SliderState: the track with its fill, one thumb for a single
// value or two for a range, presses and drags on the track and thumbs, key steps on a focused
// thumb and the thumbs' accessibility nodes. Built anew every frame; what lasts lives in the
// state and in each thumb's focus handle, which the window keeps.

#include "orsolt-ui/slider/slider_state.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/entity.hpp"
#include "ui-framework/style.hpp"

namespace orsolt::ui {

class Slider {
  public:
    explicit Slider(kui::Entity<SliderState> state) : state_(std::move(state)) {}

    Slider vertical() && {
        horizontal_ = false;
        return std::move(*this);
    }
    Slider disabled(bool on = true) && {
        disabled_ = on;
        return std::move(*this);
    }

    // The caller's style refines the outer element; its background colours the fill, its text
    // colour the thumbs and its corner radii the track and the thumbs' hit boxes.
    Slider style(kui::StyleRefinement s) && {
        style_ = std::move(s);
        return std::move(*this);
    }

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    kui::Div render_thumb(float fraction, bool is_start, kui::Hsla colour,
                          const kui::StyleRefinement& corners, kui::Window& window,
                          kui::App& app) const;

    kui::Entity<SliderState> state_;
    bool horizontal_ = true;
    bool disabled_ = false;
    kui::StyleRefinement style_;
};

}  // namespace orsolt::ui
