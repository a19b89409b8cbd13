#pragma once
// The kit's on/off switch: a rounded track whose round thumb sits left when off and right when
// on, with an optional label beside it. The owner holds the value: a press, or Enter or Space
// while the switch has focus, asks the owner for the negated value, and the owner renders the
// switch again. The thumb then slides over the "switch_ms" motion time; the switch remembers the
// value it last showed still (in the window's keyed state) to know when to slide.

#include "orsolt-ui/tooltip/tooltip_trigger.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace orsolt::ui {

using ToggleClick = std::function<void(bool requested, kui::Window&, kui::App&)>;

enum class LabelSide { right, left };

class Switch {
  public:
    explicit Switch(kui::ElementId id) : id_(std::move(id)) {}

    Switch checked(bool on) && {
        checked_ = on;
        return std::move(*this);
    }
    Switch disabled(bool on) && {
        disabled_ = on;
        return std::move(*this);
    }
    Switch label(kui::SharedString text) && {
        label_ = std::move(text);
        return std::move(*this);
    }
    // The design colour of the label's text while enabled, in place of the foreground.
    Switch label_color(std::string token) && {
        label_color_ = std::move(token);
        return std::move(*this);
    }
    Switch label_side(LabelSide side) && {
        label_side_ = side;
        return std::move(*this);
    }
    Switch tooltip(TooltipSpec spec) && {
        tooltip_ = std::move(spec);
        return std::move(*this);
    }
    Switch style(kui::StyleRefinement s) && {
        style_ = std::move(s);
        return std::move(*this);
    }
    template <class F>
    Switch on_click(F&& handler) && {
        on_click_ = std::make_shared<const ToggleClick>(std::forward<F>(handler));
        return std::move(*this);
    }

    kui::Div render(kui::Window& window, kui::App& app) &&;

    // The focus handle of the switch `id` rendered at the window's current element path (made
    // the first time: tab index 0, not a tab stop).
    static kui::FocusHandle focus_state(kui::Window& window, const kui::ElementId& id);

    // The thumb's left offset in pixels when on, at a rem size of `rem_px`: inside the track's
    // one-design-pixel border.
    static float selected_offset_px(float rem_px);

  private:
    kui::ElementId id_;
    std::optional<kui::SharedString> label_;
    std::string label_color_ = "foreground";
    LabelSide label_side_ = LabelSide::right;
    TooltipSpec tooltip_;
    kui::StyleRefinement style_;
    std::shared_ptr<const ToggleClick> on_click_;
    bool checked_ = false;
    bool disabled_ = false;
};

}  // namespace orsolt::ui
