#include "kelvanor-desk/page/column_shares.hpp"

#include <cmath>
#include <variant>

#include "kelvanor-desk/page/relative_sizes.hpp"

namespace kelvanor::desk {
namespace {

// Shares divided by their sum add up to 1 only within rounding; dividing them again would move
// them by that rounding, and a page read back would no longer equal the record it was read from.
constexpr float filled_slack = 1.0e-5F;

float& row_height(saved::PersistedTelemetryRow& row) {
    return std::visit([](auto& value) -> float& { return value.height; }, row.value);
}

}  // namespace

std::vector<float> column_shares(const saved::PersistedPageColumn& column) {
    if (column.rows.empty())
        return {1.0F};
    std::vector<float> shares{column.video_height};
    for (const auto& row : column.rows)
        shares.push_back(std::visit([](const auto& value) { return value.height; }, row.value));
    if (std::abs(relative_sizes_sum(shares) - 1.0F) > filled_slack)
        normalize_relative_sizes(shares, true, false);
    return shares;
}

void share_out_column(saved::PersistedPageColumn& column) {
    const std::vector<float> shares = column_shares(column);
    column.video_height = shares.front();
    for (std::size_t i = 0; i < column.rows.size(); ++i)
        row_height(column.rows[i]) = shares[i + 1];
}

}  // namespace kelvanor::desk
