#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

#include "vbo_problem.hpp"

namespace kelvanor::telemetry {

// A decimal number as VBO tokens write it: optional sign, digits with an
// optional fraction and exponent, or inf, infinity, nan in any letter case;
// the whole token must be used.
std::optional<double> parse_vbo_number(std::string_view token);

// Truncates toward zero into an unsigned count; negative and NaN give 0,
// values of 2^64 or more the largest count.
std::uint64_t saturating_count(double value);

// The column readers of one data row: an absent column reads 0, a missing
// token or a malformed number is refused naming the column.
std::expected<double, VboProblem> read_vbo_number_token(std::span<const std::string_view> tokens,
                                                        std::optional<std::size_t> position,
                                                        std::string_view column);
std::expected<std::uint64_t, VboProblem> read_vbo_count_token(
    std::span<const std::string_view> tokens, std::optional<std::size_t> position,
    std::string_view column);

}  // namespace kelvanor::telemetry
