#pragma once
// A key binding's context written as a predicate over the key contexts on the focus path:
// names joined by "&&" and "||", negated with "!" and grouped with parentheses, "&&" binding
// tighter than "||":
//   "kelvanor-root && !Input"   "lap-details && !Input || kelvanor-root"
//
// A predicate holds on a context stack (root first) when it is true for the whole stack or for
// one of its leading parts (the stack cut after some context, down to the empty stack). On one
// part a name tests the innermost context of that part, "&&" and "||" combine as usual, and a
// negation is true only when its operand is false for every leading part of that part. So
// "kelvanor-root && !Input" holds on [kelvanor-root, Input] through its leading part
// [kelvanor-root], and a binding deeper in the focus path still wins over it.

#include <cstddef>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ui-framework/error.hpp"
#include "ui-framework/shared_string.hpp"

namespace kui {

class KeyContextPredicate {
  public:
    // Refuses an empty text, an unknown character, a name missing beside an operator and an
    // unbalanced parenthesis.
    static std::expected<KeyContextPredicate, UiError> parse(std::string_view text);

    // The length of the longest leading part of the stack on which the predicate is true, or
    // nothing when it is true on none (the empty part counts: length 0).
    std::optional<std::size_t> deepest_match(const std::vector<SharedString>& stack) const;
    bool holds_on(const std::vector<SharedString>& stack) const {
        return deepest_match(stack).has_value();
    }

    // The text as parsed.
    const std::string& text() const { return text_; }

    struct Node;

  private:
    std::string text_;
    std::shared_ptr<const Node> root_;
};

}  // namespace kui
