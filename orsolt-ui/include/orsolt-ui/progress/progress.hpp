#pragma once
// The kit's horizontal progress bar: a rounded track in the `border` colour with a fill that
// shows a percentage, sweeps across the track again and again while the amount of work is
// unknown, and glides to a new value. It is made from an element id alone; everything else
// starts at a default and is changed by the builder calls. The value it settled at and the last
// value given are kept under the id between frames, so the id must be stable (a fixed text, or
// one built from a stable key).
//
// The value is not checked: the fill's width is the value clamped to 0..100 (a value that is not
// a number draws an empty fill), while assistive technology reads the value as given.

#include "ui-framework/color.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/style.hpp"
#include "ui-framework/styled.hpp"

#include <optional>

namespace orsolt::ui {

class Progress : public kui::Styled<Progress> {
  public:
    // A determinate bar at 0 %, animated, of the `slider_track` height in the theme's colours.
    static Progress make(kui::ElementId id);

    // Applied to the track; its corner radii, where set, shape the fill too. A background set
    // here does not change the track's colour.
    kui::StyleRefinement& style() { return style_; }
    // Percent; callers clamp to 0..100 before setting it.
    Progress&& value(float percent) {
        value_ = percent;
        return std::move(*this);
    }
    Progress&& loading(bool on) {
        loading_ = on;
        return std::move(*this);
    }
    Progress&& animated(bool on) {
        animated_ = on;
        return std::move(*this);
    }
    Progress&& color(kui::Hsla color) {
        color_ = color;
        return std::move(*this);
    }
    Progress&& bar_height(float pixels) {
        height_px_ = pixels;
        return std::move(*this);
    }

    const kui::StyleRefinement& style_overrides() const { return style_; }
    const std::optional<float>& height_px() const { return height_px_; }
    const kui::ElementId& id() const { return id_; }
    const std::optional<kui::Hsla>& fill_color() const { return color_; }
    float value_percent() const { return value_; }
    bool is_loading() const { return loading_; }
    bool is_animated() const { return animated_; }

    // The track and its fill: a glide from the value the bar last settled at while one runs, else
    // the sweep while loading, else the value's share of the track.
    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    explicit Progress(kui::ElementId id) : id_(std::move(id)) {}

    kui::StyleRefinement style_;
    std::optional<float> height_px_;
    kui::ElementId id_;
    std::optional<kui::Hsla> color_;
    float value_ = 0;
    bool loading_ = false;
    bool animated_ = true;
};

}  // namespace orsolt::ui
