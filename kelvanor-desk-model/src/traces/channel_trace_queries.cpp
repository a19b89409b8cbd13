// What widgets read of a trace's laps, and the refresh a view runs every frame.
#include <algorithm>
#include <cmath>

#include "kelvanor-desk-model/traces/channel_trace.hpp"
#include "kelvanor-desk-model/traces/page_gate_mark.hpp"
#include "telemetry-lib/scripting/channels/scripted_math_channel.hpp"

namespace kelvanor::desk::traces {

using telemetry::LapAxis;

// The lap's finished cache, looked up without taking a share of it: these reads run for every
// lap of a table's columns each frame.
const VersionedChannelCache* ChannelTrace::finished_cache(const TraceLap& lap) const {
    const auto found = lap_caches_.find(lap);
    if (found == lap_caches_.end() || !found->second->result)
        return nullptr;
    return &*found->second->result;
}

std::optional<double> ChannelTrace::lap_aggregate(const TraceLap& lap, Aggregation kind) const {
    const VersionedChannelCache* cache = finished_cache(lap);
    return cache ? cache->series.aggregate(kind) : std::nullopt;
}

std::optional<double> ChannelTrace::lap_value_at(const TraceLap& lap, double x,
                                                 LapAxis axis) const {
    const VersionedChannelCache* cache = finished_cache(lap);
    if (!cache)
        return std::nullopt;
    // At the cursor standing in this lap the value is the lap's own at the cursor's sample: the
    // drawn line may have dropped that sample (positions that do not advance on the axis, as
    // while the car stands still on the distance axis) and would show another's value there.
    if (const auto cursor = environment_->cursor_in_lap(lap); cursor && cursor->x == x)
        return value_at_own_position(cache->series, lap, cursor->position);
    return cache->series.value_at(x - environment_->alignment(lap).on(axis));
}

std::optional<double> ChannelTrace::value_at_own_position(const LapSeries& series,
                                                          const TraceLap& lap,
                                                          double position) const {
    const auto data = environment_->read_lap(lap);
    if (!data || !data->view)
        return std::nullopt;
    telemetry::SamplePositions samples = data->view->all_sample_positions();
    PositionColumn column;
    if (samples.contiguous) {
        column.start = samples.first;
        column.count = samples.count;
    } else {
        column.list = std::move(samples.list);
    }
    return series.raw_value_at(position, column);
}

std::optional<double> ChannelTrace::lap_value_at_shifted(const TraceLap& lap, double x_in_lap,
                                                         std::uint64_t& hint) const {
    const VersionedChannelCache* cache = finished_cache(lap);
    return cache ? cache->series.value_at(x_in_lap, hint) : std::nullopt;
}

std::optional<std::pair<double, double>> ChannelTrace::lap_y_range(const TraceLap& lap,
                                                                   bool logarithmic) const {
    const LapCacheHandle cache = lap_cache(lap);
    if (!cache || !cache->result)
        return std::nullopt;
    const LapSeries& series = cache->result->series;
    const auto summary = series.range_summary(0, series.points().size());
    if (!summary)
        return std::nullopt;
    if (logarithmic) {
        if (!std::isfinite(summary->min_positive) || !std::isfinite(summary->max) ||
            !(summary->max > 0.0))
            return std::nullopt;
        return std::pair{summary->min_positive, summary->max};
    }
    if (!std::isfinite(summary->min) || !std::isfinite(summary->max))
        return std::nullopt;
    return std::pair{summary->min, summary->max};
}

PointsSnapshot ChannelTrace::lap_points(const TraceLap& lap) {
    const LapSeries* series = lap_series(lap);
    return series ? series->points_snapshot() : nullptr;
}

// The first drawn lap that knows the channel, selected or not: a trace of fixed laps (a stint, a
// table of chosen laps) keeps its unit while nothing is selected.
std::optional<CanonicalUnit> ChannelTrace::source_quantity() const {
    if (!channel_)
        return std::nullopt;
    for (const TraceLap& lap : drawn_laps()) {
        const auto data = environment_->read_lap(lap);
        if (!data || !data->view)
            continue;
        if (auto quantity = channel_quantity(*channel_, *data->view))
            return quantity;
    }
    return std::nullopt;
}

// A script that declares a unit of its own is labelled by its text: no unit system knows it.
const std::string* ChannelTrace::script_unit_label() const {
    if (channel_)
        if (const auto* math = channel_->unsmoothed().math())
            if (const auto* script = math->scripted_channel();
                script && script->unit == telemetry::CanonicalUnit::Custom)
                return script->unit_label.get();
    return nullptr;
}

std::string ChannelTrace::display_unit_label() const {
    if (const std::string* own = script_unit_label())
        return *own;
    const auto quantity = source_quantity();
    if (!quantity)
        return {};
    return std::string(
        resolve_display_unit(*quantity, display_unit_override_, environment_->unit_system())
            .symbol());
}

std::optional<ConcreteUnit> ChannelTrace::lap_display_unit(const TraceLap& lap) const {
    if (!channel_)
        return std::nullopt;
    const auto data = environment_->read_lap(lap);
    if (!data || !data->view)
        return std::nullopt;
    const auto quantity = channel_quantity(*channel_, *data->view);
    if (!quantity)
        return std::nullopt;
    // The unit system the lap's series was converted with.
    return resolve_display_unit(*quantity, display_unit_override_, unit_system_);
}

std::string ChannelTrace::lap_unit_label(const TraceLap& lap) const {
    const auto unit = lap_display_unit(lap);
    if (!unit)
        return {};
    if (const std::string* own = script_unit_label())
        return *own;
    return std::string(unit->symbol());
}

void ChannelTrace::set_page_gate(std::shared_ptr<RefreshDeadline> gate) {
    if (gate == page_gate_)
        return;
    const std::uint64_t now = environment_->now_ms();
    const bool was_held = page_gate_expired(page_gate_, now);
    page_gate_ = std::move(gate);
    if (was_held && !page_gate_expired(page_gate_, now))
        refresh_unless_gated();
}

bool ChannelTrace::reference_moved() const {
    const auto reference = environment_->reference_lap();
    return reference.has_value() != reference_lap_.has_value() ||
           (reference && reference_lap_ && !(*reference == *reference_lap_));
}

bool ChannelTrace::reference_offsets_changed() const {
    if (suspended_ || !channel_ || !channel_->uses_reference() || !reference_lap_)
        return false;
    const double reference = environment_->alignment(*reference_lap_).on(x_axis_);
    for (const auto& [lap, version] : cache_versions_)
        if (version.reference_identity &&
            !same_offset(version.offset, reference - environment_->alignment(lap).on(x_axis_)))
            return true;
    return false;
}

void ChannelTrace::refresh_unless_gated() {
    // Once the frame's time for refreshes is up, nothing is dropped either: a later frame
    // catches up on the axis, the units and the reference together.
    if (suspended_ || page_gate_expired(page_gate_, environment_->now_ms()))
        return;
    if (x_axis_ != environment_->x_axis() || unit_system_ != environment_->unit_system()) {
        resync_selection();
        return;
    }
    if (channel_ && channel_->uses_reference() && reference_moved()) {
        reference_lap_ = environment_->reference_lap();
        lap_focus_ = environment_->lap_focus();
        ++generation_;  // every lap is computed again against the new reference
        // The lines drawn against the old reference go now, not when the new ones are in.
        if (!lap_caches_.empty() && !shared_->cancelled.load()) {
            shared_->version.fetch_add(1);
            environment_->request_redraw();
        }
    }
    if (still_settled())
        return;
    refresh_series(drawn_laps(), true);
}

PersistedTelemetryPlotChannel ChannelTrace::style_snapshot() const {
    PersistedTelemetryPlotChannel record;
    record.id = id_;
    record.channel = channel_;
    record.display_unit_override = display_unit_override_;
    record.fill_opacity = fill_opacity_;
    record.smoothness = smoothness_;
    record.line_style = line_style_;
    record.point_radius = clamp_point_radius(point_radius_);
    record.show_value = show_value_;
    return record;
}

}  // namespace kelvanor::desk::traces
