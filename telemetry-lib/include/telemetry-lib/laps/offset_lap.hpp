#pragma once

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/lap_view.hpp"

namespace kelvanor::telemetry {

// Another lap view moved by a fixed offset along one axis (seconds or metres).
// Positions are not moved: only values measured along the axis are shifted,
// and arguments on that axis are shifted back before they reach the inner view.
struct OffsetLap final : LapView {
    LapHandle inner;
    double offset = 0.0;
    LapAxis axis = LapAxis::Time;

    OffsetLap(LapHandle inner_view, double offset_value, LapAxis offset_axis)
        : inner(std::move(inner_view)), offset(offset_value), axis(offset_axis) {}

    LapHandle share() const override;
    double duration() const override { return inner->duration(); }
    std::optional<double> distance_span() const override { return inner->distance_span(); }
    TrackHandle track() const override { return inner->track(); }
    LapType lap_type() const override { return inner->lap_type(); }
    std::optional<double> position_at(LapAxis on, double value) const override;
    bool contains(double position) const override { return inner->contains(position); }
    SamplePositions sample_positions(LapAxis on, double from, double to) const override;
    std::optional<FileLocation> locate(double position) const override {
        return inner->locate(position);
    }
    double length() const override { return inner->length(); }
    std::optional<double> time_at(double position) const override;
    std::optional<double> distance_at(double position) const override;
    std::optional<double> track_distance_at(double position) const override;
    std::optional<LapSectorSpan> sector(std::size_t index) const override {
        return inner->sector(index);
    }
    std::optional<LapSectorSpan> sector_at(double position) const override {
        return inner->sector_at(position);
    }
    bool has_channel(const ChannelName& name) const override { return inner->has_channel(name); }
    std::optional<CanonicalUnit> channel_unit(const ChannelName& name) const override {
        return inner->channel_unit(name);
    }
    std::vector<ChannelCatalogEntry> channels() const override { return inner->channels(); }
    bool has_labeled_channel(OptionalRole role) const override {
        return inner->has_labeled_channel(role);
    }
    std::optional<CanonicalUnit> labeled_channel_unit(OptionalRole role) const override {
        return inner->labeled_channel_unit(role);
    }
    std::vector<std::string> attached_names() const override { return inner->attached_names(); }
    std::optional<std::string> source_name() const override { return inner->source_name(); }
    bool source_flag() const override { return inner->source_flag(); }
    TelemetrySource source_kind() const override { return inner->source_kind(); }
    Metadata properties() const override { return inner->properties(); }
    std::optional<FileSample> previous_sample() const override { return inner->previous_sample(); }
    std::optional<FileSample> next_sample() const override { return inner->next_sample(); }
    std::optional<double> previous_sample_distance() const override;
    std::optional<double> next_sample_distance() const override;
    std::optional<double> previous_sample_time() const override;
    std::optional<double> next_sample_time() const override;
    std::optional<DateTime> start_datetime() const override { return inner->start_datetime(); }
    std::optional<AxisValue> exact_axis_value_at(LapAxis on, double position) const override;
    std::optional<VideoAt> attachment_at(double position) const override {
        return inner->attachment_at(position);
    }

  private:
    std::optional<double> shifted(LapAxis on, std::optional<double> value) const;
};

// The view shifted by an offset along an axis: the handle itself for an offset
// of 0 or one that is not finite; offsets on the same axis are added together.
LapHandle offset_lap(const LapHandle& handle, LapAxis axis, double offset);

// The source laps behind a handle: the lap itself, an optimal lap's pieces, or
// those of the view an offset lap wraps.
std::vector<LapPtr> source_laps(const LapHandle& handle);

}  // namespace kelvanor::telemetry
