/*
 * Checks plot axis settings before they are accepted and reports the first rule broken as an
 * invalid-arguments error. validate_axis_settings tests the axis's own fields, then its grid step,
 * then its reference lines, each of which goes through validate_reference_line. That function is
 * also callable alone, so a single line meets the same rules in both cases. Nothing is corrected
 * or clamped, and no state is kept between calls.
 */
#include "kelvanor-application/records/plot/axis_settings_checks.hpp"

#include <cmath>
#include <span>

#include "kelvanor-application/settings/axis_settings.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::application::records::plot {
namespace {

constexpr std::uint64_t palette_size = 256;
constexpr std::uint64_t lap_colour_count = 9;
// The refusal in validate_reference_line spells this limit out as text, so the two must change
// together.
constexpr std::size_t max_line_label_characters = 32;

// Counts UTF-8 characters rather than bytes by skipping continuation bytes, whose top two bits are
// 10. For "é", stored as C3 A9, C3 masks to C0 and counts, A9 masks to 80 and does not, giving 1.
std::size_t scalar_count(std::string_view text) {
    std::size_t count = 0;
    for (const char c : text) {
        // Every scalar value has exactly one byte that is not a continuation byte.
        count += (static_cast<unsigned char>(c) & 0xC0U) != 0x80U ? 1 : 0;
    }
    return count;
}

// Matches a unit's symbol exactly, case included. Units without a symbol are skipped, so an empty
// name is never known here; validate_reference_line accepts an empty unit before asking.
bool is_known_unit_name(std::string_view name) {
    for (const auto unit : ::kelvanor::telemetry::all_concrete_units()) {
        if (!unit.symbol().empty() && unit.symbol() == name) {
            return true;
        }
    }
    return false;
}

std::expected<void, ApplicationError> validate_step(const std::optional<double>& step) {
    // The finite test is needed beside the comparison because infinity is also greater than 0. An
    // absent step passes and means automatic spacing.
    if (step && !(std::isfinite(*step) && *step > 0)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "A grid step must be a positive number, or null for automatic spacing."));
    }
    return {};
}

std::expected<void, ApplicationError> validate_lines(std::span<const AxisReferenceLine> lines) {
    if (lines.size() > max_reference_lines) {
        return std::unexpected(
            ApplicationError::invalid_arguments("An axis has at most 16 reference lines."));
    }
    for (const auto& line : lines) {
        if (auto valid = validate_reference_line(line); !valid) {
            return valid;
        }
    }
    return {};
}

}  // namespace

std::expected<void, ApplicationError> validate_reference_line(const AxisReferenceLine& line) {
    if (!std::isfinite(line.value)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("A reference line's value must be finite."));
    }
    if (scalar_count(line.label) > max_line_label_characters ||
        ::kelvanor::telemetry::utf8::has_control_characters(line.label)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "A reference line's label must be at most 32 characters without control characters."));
    }
    if (line.color_index && *line.color_index >= lap_colour_count) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "A reference line's color is one of the nine lap colors (0-8), or null for grey."));
    }
    if (line.unit && !line.unit->empty() && !is_known_unit_name(*line.unit)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Unknown reference line unit. Inspect plot_channels.units."));
    }
    return {};
}

std::expected<void, ApplicationError> validate_axis_settings(const AxisSettings& settings) {
    if (!is_plain_label(settings.name)) {
        return std::unexpected(ApplicationError::invalid_arguments(
            "Axis labels must be at most 256 bytes without control characters."));
    }
    if (settings.color_index >= palette_size) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Color index exceeds palette capacity."));
    }
    // Limits must be finite even when they are automatic. This also keeps NaN out of the
    // comparisons below.
    if (!std::isfinite(settings.min) || !std::isfinite(settings.max)) {
        return std::unexpected(ApplicationError::invalid_arguments("Axis limits must be finite."));
    }
    // Order matters only when both limits are manual. Equal limits are refused too, as they would
    // span no range.
    if (!settings.min_auto && !settings.max_auto && !(settings.min < settings.max)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("The maximum must exceed the minimum."));
    }
    // An automatic limit may hold zero or less on a logarithmic axis, since only manual limits are
    // tested. With min 0, min_auto set and a manual max of 10, the settings pass.
    const bool manual_min_not_positive = !settings.min_auto && settings.min <= 0;
    const bool manual_max_not_positive = !settings.max_auto && settings.max <= 0;
    if (settings.logarithmic && (manual_min_not_positive || manual_max_not_positive)) {
        return std::unexpected(
            ApplicationError::invalid_arguments("Manual logarithmic limits must be positive."));
    }
    if (auto step = validate_step(settings.step); !step) {
        return step;
    }
    return validate_lines(settings.reference_lines);
}

}  // namespace kelvanor::application::records::plot
