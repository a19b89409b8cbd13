#pragma once
// One value axis of a plot row: its identity, its settings and the saved traces drawn against
// it. Every change of the settings passes the axis checks first; a refused change leaves the axis
// as it was. Reference lines are changed by index, each change going through `apply_settings`.
//
// A change of the axis's structure (settings applied with announcement, traces added or removed)
// calls the owner's `on_structure_changed`, which defers the page's trace refresh.

#include "kelvanor-application/application_error.hpp"
#include "kelvanor-application/records/plot/axis_records.hpp"
#include "kelvanor-application/uuid.hpp"
#include "telemetry-lib/units/concrete_unit.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk::axis {

using application::ApplicationError;
using application::Uuid;
using application::records::plot::AxisReferenceLine;
using application::records::plot::AxisSettings;
using application::records::plot::PersistedTelemetryPlotAxis;
using application::records::plot::PersistedTelemetryPlotChannel;

class TelemetryPlotAxis {
  public:
    // A new axis: automatic limits 0 to 1, linear, no grid, no values, automatic step, no lines,
    // colour 0 and a fresh id.
    explicit TelemetryPlotAxis(std::string name,
                               std::vector<PersistedTelemetryPlotChannel> channels = {});
    // A saved axis never fails to restore: logarithmic limits are repaired, an invalid step and
    // invalid lines (and lines past sixteen) are dropped; the rest is taken as saved.
    static TelemetryPlotAxis from_persisted(const PersistedTelemetryPlotAxis& saved);
    // An axis from a command's prepared record: as a restore, but the limits are taken as given.
    static TelemetryPlotAxis from_prepared(Uuid id, const AxisSettings& prepared,
                                           std::vector<PersistedTelemetryPlotChannel> channels);

    const Uuid& id() const { return id_; }
    AxisSettings settings() const { return settings_; }
    const std::vector<PersistedTelemetryPlotChannel>& channels() const { return channels_; }
    PersistedTelemetryPlotAxis to_persisted() const;

    // Checks the settings and takes them whole; with `announce` the structure change follows.
    // A colour index past the palette is refused here, though a saved one is kept as it is.
    std::expected<void, ApplicationError> apply_settings(const AxisSettings& settings,
                                                         bool announce);
    void structure_changed();
    void set_on_structure_changed(std::function<void()> hook) {
        on_structure_changed_ = std::move(hook);
    }

    // The line is taken in `display_unit`, the unit the axis shows; returns its index.
    std::expected<std::size_t, ApplicationError> add_reference_line(
        double value, std::optional<telemetry::ConcreteUnit> display_unit);
    std::expected<void, ApplicationError> replace_reference_line(std::size_t index,
                                                                 const AxisReferenceLine& line);
    std::expected<void, ApplicationError> remove_reference_line(std::size_t index);
    std::expected<void, ApplicationError> set_reference_line_color(
        std::size_t index, std::optional<std::uint64_t> color_index);
    std::expected<void, ApplicationError> set_reference_line_label(std::size_t index,
                                                                   std::string label);
    // An edited value is taken in the unit the axis shows at the time of the edit.
    std::expected<void, ApplicationError> set_reference_line_value(
        std::size_t index, double value, std::optional<telemetry::ConcreteUnit> display_unit);

  private:
    TelemetryPlotAxis(Uuid id, AxisSettings settings,
                      std::vector<PersistedTelemetryPlotChannel> channels);

    // Hands a copy of the line at `index` to `edit` and puts the result in its place.
    std::expected<void, ApplicationError> edit_line(
        std::size_t index, const std::function<void(AxisReferenceLine&)>& edit);

    Uuid id_;
    AxisSettings settings_;
    std::vector<PersistedTelemetryPlotChannel> channels_;
    std::function<void()> on_structure_changed_;
};

}  // namespace kelvanor::desk::axis
