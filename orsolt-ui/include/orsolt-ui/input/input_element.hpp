#pragma once
// The kit's text input component for an InputState: the field (its chrome, border and focus
// border), the text element, optional prefix and suffix, the key context "Input" with the
// listeners of every input action, and the pointer press that focuses it.

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/styled/size_step.hpp"

#include "ui-framework/accessibility.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/length.hpp"
#include "ui-framework/style.hpp"

#include <functional>
#include <memory>
#include <optional>

namespace orsolt::ui {

using ElementBuilder = std::function<kui::AnyElement(kui::Window&, kui::App&)>;

class Input {
  public:
    explicit Input(kui::Entity<InputState> state) : state_(std::move(state)) {}

    Input&& style(kui::StyleRefinement s) && {
        style_ = std::move(s);
        return std::move(*this);
    }
    // The alignment of a field's text (0 left, 1 centre, 2 right), over the one `style` sets.
    Input&& text_align(std::uint8_t align) && {
        text_align_ = align;
        return std::move(*this);
    }
    Input&& gap(kui::DefiniteLength g) && {
        gap_ = g;
        return std::move(*this);
    }
    Input&& min_w(kui::Length w) && {
        min_w_ = w;
        return std::move(*this);
    }
    Input&& height(kui::Length h) && {
        height_ = h;
        return std::move(*this);
    }
    Input&& size(SizeStep s) && {
        size_ = s;
        return std::move(*this);
    }
    // Handed to the state on every render, as are the size and the alignment: the state keeps
    // what its last render gave it.
    Input&& disabled(bool d) && {
        disabled_ = d;
        return std::move(*this);
    }
    // Builds the right-click menu in place of the default one; without one the default menu.
    Input&& context_menu(std::shared_ptr<const InputContextMenuBuilder> builder) && {
        context_menu_ = std::move(builder);
        return std::move(*this);
    }
    Input&& appearance(bool on) && {
        appearance_ = on;
        return std::move(*this);
    }
    Input&& bordered(bool on) && {
        bordered_ = on;
        return std::move(*this);
    }
    Input&& focus_bordered(bool on) && {
        focus_bordered_ = on;
        return std::move(*this);
    }
    // A clear button while the single-line field holds text and is neither disabled nor loading.
    Input&& cleanable(bool on) && {
        cleanable_ = on;
        return std::move(*this);
    }
    // A button that shows or hides the text of a masked field.
    Input&& mask_toggle(bool on) && {
        mask_toggle_ = on;
        return std::move(*this);
    }
    // A magnifier glyph while no clear button is shown and the field is not loading.
    Input&& search_icon(bool on) && {
        search_icon_ = on;
        return std::move(*this);
    }
    Input&& prefix(std::shared_ptr<const ElementBuilder> p) && {
        prefix_ = std::move(p);
        return std::move(*this);
    }
    Input&& suffix(std::shared_ptr<const ElementBuilder> s) && {
        suffix_ = std::move(s);
        return std::move(*this);
    }
    // What assistive technology is told the field is; without one, a text input of one line or
    // of several.
    Input&& role(kui::AccessRole r) && {
        role_ = r;
        return std::move(*this);
    }
    // The field's place in keyboard focus order: lower first, equal ones in drawing order.
    Input&& tab_index(int index) && {
        tab_index_ = index;
        return std::move(*this);
    }

    kui::Div render(kui::Window& window, kui::App& app) &&;

  private:
    kui::Entity<InputState> state_;
    kui::StyleRefinement style_;
    std::optional<std::uint8_t> text_align_;
    std::optional<kui::DefiniteLength> gap_;
    std::optional<kui::Length> min_w_;
    std::optional<kui::Length> height_;
    SizeStep size_;
    bool disabled_ = false;
    std::shared_ptr<const InputContextMenuBuilder> context_menu_;
    bool appearance_ = true;
    bool bordered_ = true;
    bool focus_bordered_ = true;
    bool cleanable_ = false;
    bool search_icon_ = false;
    bool mask_toggle_ = false;
    std::shared_ptr<const ElementBuilder> prefix_;
    std::shared_ptr<const ElementBuilder> suffix_;
    std::optional<kui::AccessRole> role_;
    int tab_index_ = 0;

    // Hands the state this render's settings (alignment, size, disabled, menu builder) before
    // anything reads them, in one update and only when one differs.
    void push_settings(kui::App& app) const;
    bool shows_clear(const InputState& state) const;
    // Whether a field action (the mask toggle, the magnifier or the clear button) is shown.
    bool shows_field_action(const InputState& state) const;
    // The row after the text: the spinner while loading, the mask toggle, the magnifier, the
    // clear button and the owner's suffix; none when there is nothing to show.
    std::optional<kui::Div> suffix_row(const InputState& state, kui::Window& window,
                                       kui::App& app) const;
};

}  // namespace orsolt::ui
