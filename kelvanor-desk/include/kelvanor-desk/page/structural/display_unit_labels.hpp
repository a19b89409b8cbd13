#pragma once
// The display-unit labels a trace's override may name: one entry per concrete unit, kind by
// kind in the kinds' order ({"label": the unit's symbol, "canonical_unit": its kind's name}),
// 40 in all. A label selects the first unit listed with exactly that text, so "g" is always
// the acceleration and the empty text the count; "automatic" selects no override.

#include <expected>
#include <optional>
#include <string_view>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/json.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

namespace kelvanor::desk::structural {

inline constexpr std::string_view automatic_display_unit = "automatic";

application::Json display_unit_listing();

// The override a label names: none for "automatic", else the first listed unit with that label;
// "Unknown display-unit label. Inspect plot_channels.units." otherwise (no case folding).
std::expected<std::optional<telemetry::ConcreteUnit>, application::ApplicationError>
display_unit_of_label(std::string_view label);

}  // namespace kelvanor::desk::structural
