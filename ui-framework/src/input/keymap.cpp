#include <algorithm>
#include <cctype>

#include "ui-framework/fatal.hpp"
#include "ui-framework/key_binding.hpp"

namespace kui {

namespace {

bool is_context_name(std::string_view name) {
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

}  // namespace

std::expected<KeyBinding, UiError> KeyBinding::create(std::string_view keystroke,
                                                      const Action& action,
                                                      std::optional<std::string_view> context) {
    auto parsed = Keystroke::parse(keystroke);
    if (!parsed)
        return std::unexpected(parsed.error());
    if (context && !is_context_name(*context))
        return std::unexpected(UiError{"invalid key context \"" + std::string(*context) + "\""});
    KeyBinding out{std::move(*parsed), std::shared_ptr<const Action>(action.boxed_clone()),
                   std::nullopt};
    if (context)
        out.context = SharedString(std::string(*context));
    return out;
}

KeyBinding key_binding(std::string_view keystroke, const Action& action,
                       std::optional<std::string_view> context) {
    auto binding = KeyBinding::create(keystroke, action, context);
    if (!binding)
        fatal(binding.error().message);
    return std::move(*binding);
}

void Keymap::add(std::vector<KeyBinding> batch) {
    for (KeyBinding& b : batch) {
        by_keystroke_[b.keystroke.unparse()].push_back(bindings_.size());
        bindings_.push_back(std::move(b));
    }
}

std::vector<Keymap::Match> Keymap::matches(
    const Keystroke& keystroke, const std::vector<const SharedString*>& context_path) const {
    std::vector<Match> out;
    auto it = by_keystroke_.find(keystroke.unparse());
    if (it == by_keystroke_.end())
        return out;
    for (std::size_t index : it->second) {
        const KeyBinding& b = bindings_[index];
        int depth = -1;
        if (!b.context) {
            depth = 0;
        } else {
            for (int d = static_cast<int>(context_path.size()) - 1; d >= 0; --d) {
                if (context_path[d] && *context_path[d] == *b.context) {
                    depth = d + 1;
                    break;
                }
            }
        }
        if (depth >= 0)
            out.push_back({&b, depth});
    }
    // Deepest first; later registrations before earlier ones at the same depth.
    std::stable_sort(out.begin(), out.end(), [](const Match& a, const Match& b) {
        if (a.depth != b.depth)
            return a.depth > b.depth;
        return a.binding > b.binding;
    });
    return out;
}

}  // namespace kui
