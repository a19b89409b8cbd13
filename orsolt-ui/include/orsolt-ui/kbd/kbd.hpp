#pragma once
// The kit's label for one keystroke: the keystroke written out ("Ctrl+Shift+P") in a small key
// cap, as tooltips and menu entries show the shortcut of their action. A stateless element built
// for one render.

#include "ui-framework/div.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/focus.hpp"
#include "ui-framework/keystroke.hpp"
#include "ui-framework/style.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace orsolt::ui {

class Kbd {
  public:
    explicit Kbd(kui::Keystroke keystroke) : keystroke_(std::move(keystroke)) {}

    // Modifiers (control, alt, shift, platform; never function) then the key: as words joined
    // by "+" with `text_names`, else as symbols run together.
    static std::string format_keystroke(const kui::Keystroke& keystroke, bool text_names);

    // The first keystroke of the binding the keymap prefers for the action named `action`: within
    // `context` when it is a valid key context name, else for the window's focus path.
    static std::optional<Kbd> binding_for_action(std::string_view action,
                                                 std::optional<std::string_view> context,
                                                 const kui::Window& window, kui::App& app);
    // The same for the key contexts of the element that tracks `focus` (none when no element
    // tracked it in the last frame).
    static std::optional<Kbd> binding_for_action_in(std::string_view action,
                                                    const kui::FocusHandle& focus,
                                                    const kui::Window& window, kui::App& app);

    Kbd key_cap(bool on) && {
        key_cap_ = on;
        return std::move(*this);
    }
    Kbd bordered(bool on) && {
        bordered_ = on;
        return std::move(*this);
    }
    Kbd style(kui::StyleRefinement s) && {
        style_ = std::move(s);
        return std::move(*this);
    }
    const kui::Keystroke& keystroke() const { return keystroke_; }

    kui::AnyElement render(kui::Window& window, kui::App& app) &&;

  private:
    kui::Keystroke keystroke_;
    bool key_cap_ = true;
    bool bordered_ = false;
    kui::StyleRefinement style_;
};

}  // namespace orsolt::ui
