#pragma once
// The kit's check box: a small square that shows a check mark while checked, then an optional
// label and further content in a text column. The owner holds the value: a click (or Enter or
// Space while it has focus) asks the owner for the negated value. Only its focus handle lives
// between frames, in the window's keyed state under the check box's id.

#include "orsolt-ui/switch/switch.hpp"
#include "orsolt-ui/tooltip/tooltip_trigger.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

class Checkbox {
  public:
    explicit Checkbox(kui::ElementId id) : id_(std::move(id)) {}

    Checkbox checked(bool on) && {
        checked_ = on;
        return std::move(*this);
    }
    Checkbox disabled(bool on) && {
        disabled_ = on;
        return std::move(*this);
    }
    Checkbox label(kui::SharedString text) && {
        label_ = std::move(text);
        return std::move(*this);
    }
    Checkbox child(kui::AnyElement element) && {
        children_.push_back(std::move(element));
        return std::move(*this);
    }
    Checkbox tooltip(TooltipSpec spec) && {
        tooltip_ = std::move(spec);
        return std::move(*this);
    }
    Checkbox tab_index(int index) && {
        tab_index_ = index;
        return std::move(*this);
    }
    Checkbox tab_stop(bool stop) && {
        tab_stop_ = stop;
        return std::move(*this);
    }
    Checkbox style(kui::StyleRefinement s) && {
        style_ = std::move(s);
        return std::move(*this);
    }
    // Stores the handler in a shared cell, replacing the one stored before.
    template <class F>
    Checkbox on_click(F&& handler) && {
        on_click_ = std::make_shared<const ToggleClick>(std::forward<F>(handler));
        return std::move(*this);
    }

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    kui::ElementId id_;
    std::optional<kui::SharedString> label_;
    std::vector<kui::AnyElement> children_;
    TooltipSpec tooltip_;
    kui::StyleRefinement style_;
    std::shared_ptr<const ToggleClick> on_click_;
    int tab_index_ = 0;
    bool tab_stop_ = true;
    bool checked_ = false;
    bool disabled_ = false;
};

}  // namespace orsolt::ui
