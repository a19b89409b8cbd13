#pragma once
// Key bindings: a keystroke that produces an action while an element declaring the binding's key
// context lies on the focus path (no context: anywhere in the window), or while the binding's
// context predicate holds on the focus path's contexts. They are registered in batches; when
// several bindings match, the one whose context is deepest on the focus path wins, and among
// equals the one registered last.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "ui-framework/action.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/key_context_predicate.hpp"
#include "ui-framework/keystroke.hpp"
#include "ui-framework/shared_string.hpp"

namespace kui {

struct KeyBinding {
    Keystroke keystroke;
    std::shared_ptr<const Action> action;
    // A plain context name; a context written as a predicate sits in `predicate` instead.
    std::optional<SharedString> context;
    std::shared_ptr<const KeyContextPredicate> predicate;

    // Refuses a keystroke text the grammar does not allow and a context that is neither a name
    // (letters, digits, "_" and "-", as in "kelvanor-root") nor a predicate over names.
    static std::expected<KeyBinding, UiError> create(std::string_view keystroke,
                                                     const Action& action,
                                                     std::optional<std::string_view> context);
};

// Like KeyBinding::create for the fixed texts of a program: a text that does not parse is a bug
// and stops the program.
KeyBinding key_binding(std::string_view keystroke, const Action& action,
                       std::optional<std::string_view> context = std::nullopt);

// Registers the action type with the app, so it can be built by name (from a key-binding file).
template <class A>
void register_action(App& app) {
    app.actions().add(action_registration<A>());
}

class Keymap {
  public:
    void add(std::vector<KeyBinding> batch);
    // The bindings for the keystroke, best first, given the key contexts on the focus path from
    // the root (index 0) to the focused element. Each comes with the depth of its context.
    struct Match {
        const KeyBinding* binding;
        int depth;
    };
    std::vector<Match> matches(const Keystroke& keystroke,
                               const std::vector<const SharedString*>& context_path) const;
    std::size_t size() const { return bindings_.size(); }
    // Every binding, in registration order.
    const std::vector<KeyBinding>& bindings() const { return bindings_; }
    // Forgets every binding.
    void clear();

  private:
    std::vector<KeyBinding> bindings_;
    // Binding positions by keystroke text, in registration order.
    std::unordered_map<std::string, std::vector<std::size_t>> by_keystroke_;
};

}  // namespace kui
