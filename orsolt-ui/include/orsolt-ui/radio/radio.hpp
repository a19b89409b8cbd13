#pragma once
// The kit's radio button: a ring with a dot while checked, then an optional label and further
// content. It keeps no group: a click asks the owner for the negated value and the owner decides.
// Once focused, Enter or Space clicks it; only its focus handle lives between frames.
// Its tooltip goes through the window's tooltip overlay.

#include "orsolt-ui/tooltip/tooltip_trigger.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/element_id.hpp"
#include "ui-framework/shared_string.hpp"
#include "ui-framework/style.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orsolt::ui {

using RadioClick = std::function<void(bool checked, kui::Window&, kui::App&)>;

class Radio {
  public:
    // A radio button under the id (name, number), unchecked and enabled.
    Radio(kui::SharedString name, std::uint64_t n) : id_(std::move(name), n) {}

    Radio label(kui::SharedString text) && {
        label_ = std::move(text);
        return std::move(*this);
    }
    Radio child(kui::AnyElement element) && {
        children_.push_back(std::move(element));
        return std::move(*this);
    }
    Radio checked(bool on) && {
        checked_ = on;
        return std::move(*this);
    }
    Radio disabled(bool on) && {
        disabled_ = on;
        return std::move(*this);
    }
    // The tab order index handed to its focus handle, and whether Tab stops at it.
    Radio tab_index(int index) && {
        tab_index_ = index;
        return std::move(*this);
    }
    Radio tab_stop(bool stop) && {
        tab_stop_ = stop;
        return std::move(*this);
    }
    Radio tooltip(TooltipSpec spec) && {
        tooltip_ = std::move(spec);
        return std::move(*this);
    }
    Radio style(kui::StyleRefinement s) && {
        style_ = std::move(s);
        return std::move(*this);
    }
    // Stores the handler in a shared cell, releasing the one stored before.
    template <class F>
    Radio on_click(F&& handler) && {
        on_click_ = std::make_shared<const RadioClick>(std::forward<F>(handler));
        return std::move(*this);
    }

    const kui::ElementId& id() const { return id_; }
    const std::shared_ptr<const RadioClick>& click_handler() const { return on_click_; }

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    kui::ElementId id_;
    std::optional<kui::SharedString> label_;
    std::vector<kui::AnyElement> children_;
    bool checked_ = false;
    bool disabled_ = false;
    int tab_index_ = 0;
    bool tab_stop_ = true;
    TooltipSpec tooltip_;
    kui::StyleRefinement style_;
    std::shared_ptr<const RadioClick> on_click_;
};

}  // namespace orsolt::ui
