#pragma once
// The kit's progress bar. It is made from an element id alone; everything else starts at a
// default and is changed by the builder calls. The bar's value last drawn is kept under its id
// between frames, so the id must be stable (a fixed text, or one built from a stable key).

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

    // The track and its fill, which glides to a new value from the one last drawn when the bar
    // is animated, or a sweeping segment while loading.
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
