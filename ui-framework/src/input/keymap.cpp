/*
 * Creates key bindings from text and finds the ones that apply to a keystroke on a focus path. A
 * binding may carry a plain context name or a parsed predicate, and the keymap files it under the
 * keystroke's unparsed text. Lookup uses the same text, works out how deep in the path each
 * candidate applies, and returns the matches in order of precedence.
 */
#include <algorithm>
#include <cctype>

#include "ui-framework/fatal.hpp"
#include "ui-framework/key_binding.hpp"

namespace kui {

namespace {

// Plain names are told apart here so that they need no predicate. Empty text is no name and goes
// on to the predicate parser, which refuses it.
bool is_context_name(std::string_view name) {
    if (name.empty())
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
}

// The named contexts of a focus path, with the path depth of each.
struct ContextStack {
    std::vector<SharedString> names;
    std::vector<int> depths;
};

ContextStack context_stack(const std::vector<const SharedString*>& context_path) {
    ContextStack stack;
    for (std::size_t d = 0; d < context_path.size(); ++d) {
        // Path entries without a context are null and skipped. A path of null, editor, null, menu
        // gives the names editor and menu with depths 2 and 4.
        if (context_path[d]) {
            stack.names.push_back(*context_path[d]);
            stack.depths.push_back(static_cast<int>(d) + 1);
        }
    }
    return stack;
}

// The path depth of the deepest context through which the predicate holds (0 for the empty
// part), or -1 when it holds nowhere on the path.
int predicate_depth(const KeyContextPredicate& predicate, const ContextStack& stack) {
    const auto length = predicate.deepest_match(stack.names);
    if (!length)
        return -1;
    // Turns a length in the stack of names back into a path depth: in the example above, length 1
    // gives depth 2.
    return *length == 0 ? 0 : stack.depths[*length - 1];
}

}  // namespace

std::expected<KeyBinding, UiError> KeyBinding::create(std::string_view keystroke,
                                                      const Action& action,
                                                      std::optional<std::string_view> context) {
    auto parsed = Keystroke::parse(keystroke);
    if (!parsed)
        return std::unexpected(parsed.error());
    // The binding holds its own clone, so the caller's action need not outlive it. At most one of
    // context and predicate is set afterwards.
    KeyBinding out{std::move(*parsed), std::shared_ptr<const Action>(action.boxed_clone()),
                   std::nullopt, nullptr};
    if (!context)
        return out;
    if (is_context_name(*context)) {
        out.context = SharedString(std::string(*context));
        return out;
    }
    auto predicate = KeyContextPredicate::parse(*context);
    if (!predicate)
        return std::unexpected(predicate.error());
    out.predicate = std::make_shared<const KeyContextPredicate>(std::move(*predicate));
    return out;
}

KeyBinding key_binding(std::string_view keystroke, const Action& action,
                       std::optional<std::string_view> context) {
    auto binding = KeyBinding::create(keystroke, action, context);
    if (!binding)
        fatal(binding.error().message);
    // Reached only with a valid binding as long as fatal does not return.
    return std::move(*binding);
}

void Keymap::add(std::vector<KeyBinding> batch) {
    for (KeyBinding& b : batch) {
        // The size is read before the push, so it is the position the new binding is about to
        // take. Positions stay valid while bindings_ grows.
        by_keystroke_[b.keystroke.unparse()].push_back(bindings_.size());
        bindings_.push_back(std::move(b));
    }
}

void Keymap::clear() {
    // Both must be emptied together, or the index would refer to bindings that are gone.
    bindings_.clear();
    by_keystroke_.clear();
}

// The results point into bindings_, so they should not be kept across a later add or clear.
std::vector<Keymap::Match> Keymap::matches(
    const Keystroke& keystroke, const std::vector<const SharedString*>& context_path) const {
    std::vector<Match> out;
    auto it = by_keystroke_.find(keystroke.unparse());
    if (it == by_keystroke_.end())
        return out;
    ContextStack stack = context_stack(context_path);
    for (std::size_t index : it->second) {
        const KeyBinding& b = bindings_[index];
        int depth = -1;
        if (b.predicate) {
            depth = predicate_depth(*b.predicate, stack);
        } else if (!b.context) {
            // A binding without a context applies everywhere but ranks below those found deeper in
            // the path.
            depth = 0;
        } else {
            // Searches from the focused end, so a name that occurs twice on the path counts at its
            // deepest place.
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
        // Comparing addresses gives registration order because later bindings lie at higher
        // addresses in bindings_. Candidates 1 and 5 at depth 2 and 7 at depth 0 come out as 5, 1,
        // 7.
        return a.binding > b.binding;
    });
    return out;
}

}  // namespace kui
