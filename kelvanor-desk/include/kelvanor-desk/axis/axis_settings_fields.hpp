#pragma once
// What the axis settings of a plot make of the texts and choices the user gives them, apart
// from drawing the fields: the limit texts ("auto", a number, or neither) and which of Min and
// Max to mark, the repair of the limits when the scale turns logarithmic, the name an axis is
// shown under, a reference line's value and label texts, the colour positions of the reference
// line picker, and the trace style bounds. The grid step text is read by settings/axis_grid_step.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-application/records/plot/axis_records.hpp"

namespace kelvanor::desk::axis {

using application::records::plot::AxisSettings;
using application::records::plot::TraceSettings;

// Six decimals at most, trailing zeros and point removed, minus zero written 0.
std::string format_axis_value(double value);
// The name without surrounding white space, or "Axis {index + 1}" when that leaves nothing.
std::string axis_display_name(std::string_view name, std::size_t index);

struct AxisLimit {
    enum class Kind { automatic, manual, invalid };
    Kind kind = Kind::automatic;
    double value = 0.0;  // a manual limit's number
};
// Empty text or "auto" in any letter case is automatic; a finite number is manual.
AxisLimit parse_axis_limit(std::string_view text);
// Empty for an automatic or non-finite limit, else format_axis_value.
std::string axis_limit_text(double value, bool automatic);

struct AxisLimitMarks {
    bool min_valid = true;
    bool max_valid = true;
};
// Invalid text, a manual limit not above zero on a logarithmic axis, or a manual minimum not
// below a manual maximum; with an invalid minimum only Min is marked for the order.
AxisLimitMarks axis_limit_marks(std::string_view min_text, std::string_view max_text,
                                bool logarithmic);
// The settings with the Min (or Max) text applied; none when the text is invalid.
std::optional<AxisSettings> with_limit_text(AxisSettings settings, std::string_view text,
                                            bool minimum);

// The scale flipped; turning it logarithmic makes the minimum a positive finite number (else
// 0.1) and the maximum finite and above it (else ten times the minimum).
AxisSettings with_logarithmic_toggled(AxisSettings settings);

// At most 32 characters, none a control character (below U+0020, U+007F to U+009F).
bool is_valid_reference_label(std::string_view label);
// The trimmed text as a finite number.
std::optional<double> parse_reference_value(std::string_view text);
// Picker position 0 is "no colour"; positions 1 to 9 are colour indexes 0 to 8.
std::size_t reference_color_position(std::optional<std::uint64_t> color_index);
std::optional<std::uint64_t> reference_color_index(std::size_t position);

// Fill opacity from 0 to 1 and point radius from 0.5 to 8, both finite.
bool is_valid_trace_style(const TraceSettings& style);

}  // namespace kelvanor::desk::axis
