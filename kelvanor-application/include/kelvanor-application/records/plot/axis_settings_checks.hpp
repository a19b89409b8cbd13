#pragma once

// The value checks of axis settings, and the field-wise copy and compare by
// which a recorded change of an axis is taken back.

#include <expected>
#include <span>
#include <string>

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

// The named fields of `source` replace those of `target`; names that are no
// field are skipped.
void copy_named_fields(AxisSettings& target, const AxisSettings& source,
                       std::span<const std::string> names);
// Whether the two agree on every named field; false at the first name that is
// no field (so a change naming an unknown field is never taken back in part).
// Numbers compare as numbers: a NaN equals nothing.
bool named_fields_equal(const AxisSettings& a, const AxisSettings& b,
                        std::span<const std::string> names);

}  // namespace kelvanor::application::records::plot
