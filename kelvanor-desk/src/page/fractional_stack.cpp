/*
 * Keeps the fractions and kinds of a stack's rows as two parallel lists, where one index describes
 * the same row in both. Inserting and removing change both lists together and leave the arithmetic
 * to the relative size helpers.
 */
#include "kelvanor-desk/page/fractional_stack.hpp"

#include <algorithm>

#include "kelvanor-desk/page/relative_sizes.hpp"

namespace kelvanor::desk {

// The caller must pass lists of equal length in the same order.
void FractionalStack::set(std::vector<float> new_fractions, std::vector<RowKind> new_kinds) {
    fractions = std::move(new_fractions);
    kinds = std::move(new_kinds);
}

bool FractionalStack::holds_widget_row() const {
    return std::ranges::find(kinds, RowKind::Widgets) != kinds.end();
}

void FractionalStack::insert(std::size_t index, RowKind kind, float fraction) {
    // An index past the end appends: with 3 rows, index 7 becomes 3.
    const std::size_t at = std::min(index, kinds.size());
    kinds.insert(kinds.begin() + static_cast<std::ptrdiff_t>(at), kind);
    // Runs after the kind has gone in, so a first widget row already counts as present.
    insert_relative_size(fractions, fraction, at, normalize, holds_widget_row());
}

void FractionalStack::remove_at(std::size_t index) {
    if (index >= kinds.size())
        return;
    remove_relative_size(fractions, index);
    kinds.erase(kinds.begin() + static_cast<std::ptrdiff_t>(index));
    normalize_relative_sizes(fractions, normalize, holds_widget_row());
}

float FractionalStack::sum() const {
    return relative_sizes_sum(fractions);
}

}  // namespace kelvanor::desk
