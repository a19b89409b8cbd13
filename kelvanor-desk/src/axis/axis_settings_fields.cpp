/*
 * Reads, checks and formats the values behind the axis settings form. Limit text is trimmed and
 * read as automatic, manual or invalid, and this one reading serves both the field marks and the
 * changed settings. The marks also check sign and order, which with_limit_text does not. Settings
 * come in by value and go back as changed copies, so no state is held here.
 */
#include "kelvanor-desk/axis/axis_settings_fields.hpp"

#include <charconv>
#include <cmath>

#include "kelvanor-desk-model/traces/trace_style.hpp"
#include "kelvanor-desk/axis/axis_field_text.hpp"
#include "telemetry-lib/telemetry_files/csv/csv_header.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::desk::axis {
namespace {

constexpr std::size_t max_reference_label_characters = 32;
constexpr double logarithmic_minimum_repair = 0.1;
constexpr double logarithmic_span_repair = 10.0;

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && is_space(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && is_space(text.back()))
        text.remove_suffix(1);
    return text;
}

// Folds ASCII letters by hand, so "Auto" and "AUTO" match whatever the locale.
bool is_auto(std::string_view text) {
    if (text.size() != 4)
        return false;
    constexpr std::string_view word = "auto";
    for (std::size_t i = 0; i < word.size(); ++i) {
        const char lower = (text[i] >= 'A' && text[i] <= 'Z') ? char(text[i] - 'A' + 'a') : text[i];
        if (lower != word[i])
            return false;
    }
    return true;
}

// The whole text as a finite number; a leading "+" is read as the sign it is.
std::optional<double> finite_number(std::string_view text) {
    // std::from_chars does not accept a leading plus sign, so it is removed first.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // "12abc" fails because reading stops before the end, and "1e999" because it is out of range.
    // "inf" and "nan" do parse, so they need the finite check.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() ||
        !std::isfinite(value))
        return std::nullopt;
    return value;
}

bool manual_not_positive(const AxisLimit& limit) {
    return limit.kind == AxisLimit::Kind::manual && limit.value <= 0.0;
}

// Equal limits count as out of order too. The question arises only when both limits are manual.
bool out_of_order(const AxisLimit& min, const AxisLimit& max) {
    return min.kind == AxisLimit::Kind::manual && max.kind == AxisLimit::Kind::manual &&
           !(min.value < max.value);
}

}  // namespace

std::string format_axis_value(double value) {
    return axis_field_text(value);
}

// The index counts from zero, so a blank name at index 0 is shown as "Axis 1".
std::string axis_display_name(std::string_view name, std::size_t index) {
    const std::string_view shown = trimmed(name);
    if (shown.empty())
        return "Axis " + std::to_string(index + 1);
    return std::string(shown);
}

AxisLimit parse_axis_limit(std::string_view text) {
    const std::string_view limit = trimmed(text);
    if (limit.empty() || is_auto(limit))
        return {};
    const auto number = finite_number(limit);
    if (!number)
        return {.kind = AxisLimit::Kind::invalid};
    return {.kind = AxisLimit::Kind::manual, .value = *number};
}

// An automatic limit gives empty text, which parse_axis_limit reads back the same way as "auto".
std::string axis_limit_text(double value, bool automatic) {
    if (automatic || !std::isfinite(value))
        return {};
    return format_axis_value(value);
}

AxisLimitMarks axis_limit_marks(std::string_view min_text, std::string_view max_text,
                                bool logarithmic) {
    const AxisLimit min = parse_axis_limit(min_text);
    const AxisLimit max = parse_axis_limit(max_text);
    const bool min_invalid = min.kind == AxisLimit::Kind::invalid;
    const bool max_invalid = max.kind == AxisLimit::Kind::invalid;
    AxisLimitMarks marks;
    // Limits in the wrong order mark both fields, as with 5 and 3. On a logarithmic axis, -1 and
    // 10 mark only the minimum.
    marks.min_valid =
        !min_invalid && !(logarithmic && manual_not_positive(min)) && !out_of_order(min, max);
    marks.max_valid = !max_invalid && !(logarithmic && manual_not_positive(max)) &&
                      (min_invalid || !out_of_order(min, max));
    return marks;
}

std::optional<AxisSettings> with_limit_text(AxisSettings settings, std::string_view text,
                                            bool minimum) {
    const AxisLimit limit = parse_axis_limit(text);
    if (limit.kind == AxisLimit::Kind::invalid)
        return std::nullopt;
    bool& automatic = minimum ? settings.min_auto : settings.max_auto;
    double& value = minimum ? settings.min : settings.max;
    automatic = limit.kind == AxisLimit::Kind::automatic;
    // Going automatic leaves the stored number as it was; only the flag changes.
    if (!automatic)
        value = limit.value;
    return settings;
}

AxisSettings with_logarithmic_toggled(AxisSettings settings) {
    settings.logarithmic = !settings.logarithmic;
    if (!settings.logarithmic)
        return settings;
    // The minimum is repaired first because the maximum is checked against it: -5 and 0.05 become
    // 0.1 and then 1. Automatic limits are repaired as well, and switching back to linear does not
    // undo it.
    if (!std::isfinite(settings.min) || settings.min <= 0.0)
        settings.min = logarithmic_minimum_repair;
    if (!std::isfinite(settings.max) || !(settings.max > settings.min))
        settings.max = settings.min * logarithmic_span_repair;
    return settings;
}

bool is_valid_reference_label(std::string_view label) {
    std::size_t characters = 0;
    for (const char c : label) {
        // Every character has exactly one byte that is not a continuation byte.
        characters += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    // The limit is on characters, not bytes: "é" takes two bytes in UTF-8 but counts once.
    return characters <= max_reference_label_characters &&
           !telemetry::utf8::has_control_characters(label);
}

std::optional<double> parse_reference_value(std::string_view text) {
    // A pasted value may bring a no-break or other Unicode space with it.
    return finite_number(telemetry::trim_unicode_whitespace(text));
}

// Position 0 stands for no colour index, so real indexes move up by one: index 2 is position 3.
// reference_color_index is the inverse.
std::size_t reference_color_position(std::optional<std::uint64_t> color_index) {
    return color_index ? static_cast<std::size_t>(*color_index) + 1 : 0;
}

std::optional<std::uint64_t> reference_color_index(std::size_t position) {
    // Besides meaning no index, 0 must be caught here because the unsigned subtraction below would
    // wrap around.
    if (position == 0)
        return std::nullopt;
    return position - 1;
}

// Looks only at the fill opacity and point radius; the validated result itself is dropped.
bool is_valid_trace_style(const TraceSettings& style) {
    return traces::validate_trace_style(style.fill_opacity, style.point_radius).has_value();
}

}  // namespace kelvanor::desk::axis
