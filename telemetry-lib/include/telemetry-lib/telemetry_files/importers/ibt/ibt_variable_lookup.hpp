#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "telemetry-lib/telemetry_files/importers/ibt/ibt_layout.hpp"

namespace kelvanor::telemetry {

// Position of the first variable whose decoded name equals `name` exactly
// (case-sensitive, whole name); nothing when none does.
std::optional<std::size_t> find_ibt_variable(std::span<const IbtVariableHeader> variables,
                                             std::string_view name);

// `found` when it holds a position, otherwise the position of `fallback`:
// quantities that files record under either of two names.
std::optional<std::size_t> find_ibt_variable_or(std::optional<std::size_t> found,
                                                std::span<const IbtVariableHeader> variables,
                                                std::string_view fallback);

}  // namespace kelvanor::telemetry
