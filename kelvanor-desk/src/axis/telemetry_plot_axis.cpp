/*
 * Holds one axis's id, settings and channels, and controls how the settings change. Restoring is
 * lenient and replaces or drops unusable parts, whereas editing is strict: a refused change
 * returns an error and leaves the settings as they were. Every reference line edit alters a copy
 * of the settings and hands it to apply_settings, which validates the whole copy, stores it and
 * announces the change. The setters for a single property get there through edit_line and
 * replace_reference_line.
 */
#include "kelvanor-desk/axis/telemetry_plot_axis.hpp"

#include "kelvanor-application/records/plot/axis_settings_checks.hpp"

#include <cmath>

namespace kelvanor::desk::axis {

namespace {

using application::ErrorCode;
namespace checks = application::records::plot;

// A restored logarithmic axis with an unusable lower limit starts at 0.1, and an upper limit
// that is not above the lower one becomes ten times the lower one.
constexpr double repaired_log_min = 0.1;
constexpr double repaired_log_span_factor = 10.0;

ApplicationError no_line_at_index() {
    return ApplicationError::invalid_arguments("There is no reference line at that index.");
}

// An absent step is valid; a present one must be finite and above zero.
bool is_valid_step(std::optional<double> step) {
    return !step || (std::isfinite(*step) && *step > 0.0);
}

// The lower limit is repaired first because the upper one is compared with it: limits of -5 and
// 0.05 become 0.1 and 1. Linear axes keep their limits.
void repair_log_limits(AxisSettings& settings) {
    if (!settings.logarithmic)
        return;
    if (!(std::isfinite(settings.min) && settings.min > 0.0))
        settings.min = repaired_log_min;
    if (!(std::isfinite(settings.max) && settings.max > settings.min))
        settings.max = settings.min * repaired_log_span_factor;
}

// The valid lines in their order, at most sixteen; invalid ones do not count.
std::vector<AxisReferenceLine> valid_lines(const std::vector<AxisReferenceLine>& lines) {
    std::vector<AxisReferenceLine> kept;
    for (const AxisReferenceLine& line : lines) {
        if (kept.size() == checks::max_reference_lines)
            break;
        if (checks::validate_reference_line(line))
            kept.push_back(line);
    }
    return kept;
}

// A bad step or line is dropped instead of failing the restore, so one unusable entry does not
// cost the user the whole axis.
AxisSettings restored_settings(AxisSettings settings) {
    if (!is_valid_step(settings.step))
        settings.step = std::nullopt;
    settings.reference_lines = valid_lines(settings.reference_lines);
    return settings;
}

std::optional<std::string> unit_symbol(std::optional<telemetry::ConcreteUnit> unit) {
    if (!unit)
        return std::nullopt;
    return std::string(unit->symbol());
}

}  // namespace

TelemetryPlotAxis::TelemetryPlotAxis(Uuid id, AxisSettings settings,
                                     std::vector<PersistedTelemetryPlotChannel> channels)
    : id_(id), settings_(std::move(settings)), channels_(std::move(channels)) {}

// A new axis gets a random id and keeps the default settings apart from its name.
TelemetryPlotAxis::TelemetryPlotAxis(std::string name,
                                     std::vector<PersistedTelemetryPlotChannel> channels)
    : id_(Uuid::random_v4()), channels_(std::move(channels)) {
    settings_.name = std::move(name);
}

TelemetryPlotAxis TelemetryPlotAxis::from_persisted(const PersistedTelemetryPlotAxis& saved) {
    AxisSettings settings = application::records::plot::axis_settings_of(saved);
    repair_log_limits(settings);
    return {saved.id, restored_settings(std::move(settings)), saved.channels};
}

// Only the step and the reference lines are checked here. Logarithmic limits are taken as given,
// unlike in from_persisted.
TelemetryPlotAxis TelemetryPlotAxis::from_prepared(
    Uuid id, const AxisSettings& prepared, std::vector<PersistedTelemetryPlotChannel> channels) {
    return {id, restored_settings(prepared), std::move(channels)};
}

PersistedTelemetryPlotAxis TelemetryPlotAxis::to_persisted() const {
    // The conversion receives only settings and channels, so the id has to be set afterwards for
    // the saved axis to keep its identity.
    PersistedTelemetryPlotAxis saved =
        application::records::plot::persisted_axis(settings_, channels_);
    saved.id = id_;
    return saved;
}

std::expected<void, ApplicationError> TelemetryPlotAxis::apply_settings(
    const AxisSettings& settings, bool announce) {
    // Validation comes before the assignment, so the settings are replaced completely or not at
    // all.
    if (auto valid = checks::validate_axis_settings(settings); !valid)
        return valid;
    settings_ = settings;
    // Announced after the assignment so that the callback reads the new settings.
    if (announce)
        structure_changed();
    return {};
}

void TelemetryPlotAxis::structure_changed() {
    if (on_structure_changed_)
        on_structure_changed_();
}

// The edit works on a copy of the line, so a result that fails validation leaves the stored line
// untouched. The index is checked first because the copy reads from the list.
std::expected<void, ApplicationError> TelemetryPlotAxis::edit_line(
    std::size_t index, const std::function<void(AxisReferenceLine&)>& edit) {
    if (index >= settings_.reference_lines.size())
        return std::unexpected(no_line_at_index());
    AxisReferenceLine line = settings_.reference_lines[index];
    edit(line);
    return replace_reference_line(index, line);
}

std::expected<std::size_t, ApplicationError> TelemetryPlotAxis::add_reference_line(
    double value, std::optional<telemetry::ConcreteUnit> display_unit) {
    // With 15 lines one more is accepted; with 16 the call is refused before anything is built.
    if (settings_.reference_lines.size() >= checks::max_reference_lines)
        return std::unexpected(
            ApplicationError::invalid_arguments("An axis has at most 16 reference lines."));
    const AxisReferenceLine line{
        .value = value, .unit = unit_symbol(display_unit), .label = {}, .color_index = {}};
    if (auto valid = checks::validate_reference_line(line); !valid)
        return std::unexpected(valid.error());
    // The stored list is not touched until the changed copy has been accepted.
    AxisSettings changed = settings();
    changed.reference_lines.push_back(line);
    if (auto applied = apply_settings(changed, true); !applied)
        return std::unexpected(applied.error());
    // The line was appended, so its index is the new size less one: the first line added to an
    // empty list returns 0.
    return settings_.reference_lines.size() - 1;
}

std::expected<void, ApplicationError> TelemetryPlotAxis::replace_reference_line(
    std::size_t index, const AxisReferenceLine& line) {
    if (index >= settings_.reference_lines.size())
        return std::unexpected(no_line_at_index());
    if (auto valid = checks::validate_reference_line(line); !valid)
        return valid;
    AxisSettings changed = settings();
    changed.reference_lines[index] = line;
    return apply_settings(changed, true);
}

std::expected<void, ApplicationError> TelemetryPlotAxis::remove_reference_line(std::size_t index) {
    if (index >= settings_.reference_lines.size())
        return std::unexpected(no_line_at_index());
    AxisSettings changed = settings();
    // Later lines move down by one, so an index above the removed one, if kept by a caller, now
    // names a different line or none.
    changed.reference_lines.erase(changed.reference_lines.begin() +
                                  static_cast<std::ptrdiff_t>(index));
    return apply_settings(changed, true);
}

std::expected<void, ApplicationError> TelemetryPlotAxis::set_reference_line_color(
    std::size_t index, std::optional<std::uint64_t> color_index) {
    return edit_line(index, [&](AxisReferenceLine& line) { line.color_index = color_index; });
}

std::expected<void, ApplicationError> TelemetryPlotAxis::set_reference_line_label(
    std::size_t index, std::string label) {
    return edit_line(index, [&](AxisReferenceLine& line) { line.label = std::move(label); });
}

std::expected<void, ApplicationError> TelemetryPlotAxis::set_reference_line_value(
    std::size_t index, double value, std::optional<telemetry::ConcreteUnit> display_unit) {
    // Value and unit change in one edit, so the new number is never stored or announced with the
    // old unit. Without a display unit the line's unit is cleared.
    return edit_line(index, [&](AxisReferenceLine& line) {
        line.value = value;
        line.unit = unit_symbol(display_unit);
    });
}

}  // namespace kelvanor::desk::axis
