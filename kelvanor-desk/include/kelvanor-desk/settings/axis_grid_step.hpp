#pragma once
// The grid step typed into an axis settings panel: a positive number, or nothing (empty text or
// "auto", in any letter case) for automatic spacing.

#include <expected>
#include <optional>
#include <string_view>

#include "kelvanor-application/application_error.hpp"

namespace kelvanor::desk {

inline constexpr const char* grid_step_not_a_number_text = "A grid step must be a number.";
inline constexpr const char* grid_step_not_positive_text =
    "A grid step must be a positive number, or null for automatic spacing.";

std::expected<std::optional<double>, application::ApplicationError> parse_grid_step(
    std::string_view text);

}  // namespace kelvanor::desk
