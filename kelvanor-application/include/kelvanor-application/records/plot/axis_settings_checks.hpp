#pragma once

// The value checks of axis settings.

#include <expected>

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"

namespace kelvanor::application::records::plot {

inline constexpr std::size_t max_reference_lines = 16;

// One line: a finite value, a label of at most 32 characters without control
// characters, a lap colour 0 to 8 or none, and no unit, an empty one or the
// name of a known unit. Failures are invalid_arguments with their own text.
std::expected<void, ApplicationError> validate_reference_line(const AxisReferenceLine& line);

// The label, colour, limits, logarithmic limits, step and reference lines, in
// that order; the first failure is returned.
std::expected<void, ApplicationError> validate_axis_settings(const AxisSettings& settings);

}  // namespace kelvanor::application::records::plot
