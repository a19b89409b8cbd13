#pragma once
// Relative sizes: the heights of a page's rows and the widths of a row's widgets are lists of
// shares. Removing or inserting one keeps the others in proportion, so a user's arrangement
// survives structural changes.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "kelvanor-application/records/layout/layout_records.hpp"

namespace kelvanor::desk {

// A list summing to at most this fills the whole: a sum above 1 by single-precision rounding only.
inline constexpr float relative_sizes_filled_upper = 1.0001F;

// Removes entry `index` (nothing when out of range); the rest are scaled up so that the list
// keeps its sum, when it had a finite sum and something positive remains.
void remove_relative_size(std::vector<float>& sizes, std::size_t index);

// Divides every entry by the sum when the sum is positive and either `always` is set, or `keep`
// is clear and the sum exceeds 1.
void normalize_relative_sizes(std::vector<float>& sizes, bool always, bool keep);

// Inserts `size` at min(index, length). A list that already fills the whole (sum in
// (0.0001, 1.0001]) and would overflow is first shrunk to make room; then the list is normalised
// as `normalize_relative_sizes` does. Returns the sum after insertion, before normalising.
float insert_relative_size(std::vector<float>& sizes, float size, std::size_t index, bool always,
                           bool keep);

float relative_sizes_sum(const std::vector<float>& sizes);

// One item of a container as its layout sees it: the item's identity and its share.
using LayoutEntry = application::records::layout::ItemSize;

// A container's items in order; a container marked to ignore fractions is laid out by its
// items' order alone.
struct ContainerLayout {
    std::span<const LayoutEntry> entries;
    bool ignore_fractions = false;
};

// Whether `other` lays out the same items in the same order and, unless the container ignores
// fractions, with exactly the same shares: a NaN share never matches, 0 matches -0.
bool same_layout(const ContainerLayout& container, std::span<const LayoutEntry> other);

// A weight the layout can share space by: every entry that is not finite and above zero (zero,
// a negative number, an infinity, NaN) becomes 0.1; the order stays and nothing is dropped. A
// leading weight, when given, comes first.
inline constexpr float fallback_layout_weight = 0.1F;
std::vector<float> sanitize_layout_weights(std::optional<float> leading,
                                           const std::vector<float>& weights);

}  // namespace kelvanor::desk
