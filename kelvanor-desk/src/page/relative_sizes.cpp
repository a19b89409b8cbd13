/*
 * Keeps lists of relative sizes, such as shares of a row, consistent while entries are added and
 * removed, and compares and cleans layout data. Removal lets the remaining entries grow into the
 * gap, while insertion shrinks the others to make room. The lists are changed in place and keep
 * their order.
 */
#include "kelvanor-desk/page/relative_sizes.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace kelvanor::desk {

namespace {

// A list whose sum lies in (lower, upper] already fills the whole; the slack absorbs rounding.
constexpr float filled_lower = 0.0001F;
constexpr float filled_upper = relative_sizes_filled_upper;

void scale_all(std::vector<float>& sizes, float factor) {
    for (float& size : sizes)
        size *= factor;
}

}  // namespace

float relative_sizes_sum(const std::vector<float>& sizes) {
    return std::accumulate(sizes.begin(), sizes.end(), 0.0F);
}

// Scales the rest so that the old sum is kept: removing 0.5 from {0.25, 0.25, 0.5} leaves a sum of
// 0.5, the factor is 1 / 0.5 = 2, and the result is {0.5, 0.5}.
void remove_relative_size(std::vector<float>& sizes, std::size_t index) {
    if (index >= sizes.size())
        return;
    const float before = relative_sizes_sum(sizes);
    sizes.erase(sizes.begin() + static_cast<std::ptrdiff_t>(index));
    const float after = relative_sizes_sum(sizes);
    if (!sizes.empty() && after > 0.0F && std::isfinite(before) && after < before)
        scale_all(sizes, before / after);
}

void normalize_relative_sizes(std::vector<float>& sizes, bool always, bool keep) {
    const float sum = relative_sizes_sum(sizes);
    // Written as a negation so that a NaN sum is caught as well as zero and negative ones.
    if (sizes.empty() || !(sum > 0.0F))
        return;
    // always wins over keep. Without always, a sum below 1 is left alone.
    if (always || (!keep && sum > 1.0F)) {
        for (float& size : sizes)
            size /= sum;
    }
}

float insert_relative_size(std::vector<float>& sizes, float size, std::size_t index, bool always,
                           bool keep) {
    const float sum = relative_sizes_sum(sizes);
    // Inserting 0.5 into {0.5, 0.5} first scales the old entries by (1 - 0.5) / 1 to {0.25, 0.25}.
    // A size of 1 or more scales them to zero.
    if (!sizes.empty() && sum > filled_lower && sum <= filled_upper && sum + size > filled_upper)
        scale_all(sizes, std::max(1.0F - size, 0.0F) / sum);
    sizes.insert(sizes.begin() + static_cast<std::ptrdiff_t>(std::min(index, sizes.size())), size);
    const float total = relative_sizes_sum(sizes);
    normalize_relative_sizes(sizes, always, keep);
    // This is the sum before normalizing, so it can differ from what the list now adds up to.
    return total;
}

bool same_layout(const ContainerLayout& container, std::span<const LayoutEntry> other) {
    return std::ranges::equal(
        container.entries, other, [&](const LayoutEntry& a, const LayoutEntry& b) {
            return a.id == b.id && (container.ignore_fractions || a.fraction == b.fraction);
        });
}

namespace {

float layout_weight(float weight) {
    return std::isfinite(weight) && weight > 0.0F ? weight : fallback_layout_weight;
}

}  // namespace

std::vector<float> sanitize_layout_weights(std::optional<float> leading,
                                           const std::vector<float>& weights) {
    std::vector<float> out;
    out.reserve(weights.size() + (leading ? 1 : 0));
    if (leading)
        out.push_back(layout_weight(*leading));
    for (float weight : weights)
        out.push_back(layout_weight(weight));
    return out;
}

}  // namespace kelvanor::desk
