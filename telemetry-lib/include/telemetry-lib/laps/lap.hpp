#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap_type.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/laps/projection.hpp"

namespace kelvanor::telemetry {

// One sector of a lap: fractional sample indices inside the lap.
struct LapSector {
    double start = 0.0;
    double end = 0.0;
    SectorStatus status = SectorStatus::Complete;

    bool operator==(const LapSector&) const = default;
};

// A crossing of a sector start line while a lap is detected; entry 0 is the
// finish crossing that began the lap. Absent entries are lines passed unrecorded.
struct SectorCrossing {
    bool present = false;
    double index = 0.0;
};

// One lap of one telemetry file. Immutable once built; keeps its file alive.
struct Lap final : LapView {
    // The sample whose step detected the closing finish crossing.
    std::optional<std::uint64_t> confirmation;
    std::optional<Projection> projection;
    LapType kind;
    // Exactly one slot per sector of the track (or finish point) detected against.
    std::vector<std::optional<LapSector>> sector_slots;
    std::vector<std::string> attached_name_list;
    FileHandle file;
    double start = 0.0;  // fractional sample index
    double end = 0.0;    // fractional sample index, never before start
    bool starts_at_finish = false;
    bool ends_at_finish = false;

    LapHandle share() const override;
    double duration() const override;
    std::optional<double> distance_span() const override;
    TrackHandle track() const override;
    LapType lap_type() const override { return kind; }
    std::optional<double> position_at(LapAxis axis, double value) const override;
    SamplePositions sample_positions(LapAxis axis, double from, double to) const override;
    std::optional<FileLocation> locate(double position) const override;
    double length() const override { return end - start; }
    std::optional<double> time_at(double position) const override;
    std::optional<double> distance_at(double position) const override;
    std::optional<double> track_distance_at(double position) const override;
    std::optional<LapSectorSpan> sector(std::size_t index) const override;
    std::optional<LapSectorSpan> sector_at(double position) const override;
    bool has_channel(const ChannelName& name) const override;
    std::optional<CanonicalUnit> channel_unit(const ChannelName& name) const override;
    std::vector<ChannelCatalogEntry> channels() const override;
    bool has_labeled_channel(OptionalRole role) const override;
    std::optional<CanonicalUnit> labeled_channel_unit(OptionalRole role) const override;
    std::vector<std::string> attached_names() const override { return attached_name_list; }
    std::optional<std::string> source_name() const override;
    bool source_flag() const override;
    TelemetrySource source_kind() const override;
    Metadata properties() const override;
    std::optional<DateTime> start_datetime() const override;
    std::optional<FileSample> previous_sample() const override;
    std::optional<FileSample> next_sample() const override;
    std::optional<double> previous_sample_distance() const override;
    std::optional<double> next_sample_distance() const override;
    std::optional<double> previous_sample_time() const override;
    std::optional<double> next_sample_time() const override;
    std::optional<AxisValue> exact_axis_value_at(LapAxis axis, double position) const override;
    // The fractional index of `file` that `locate` gives for the position, without a copy of
    // the file's handle: what a whole lap's per-sample reads use.
    std::optional<double> file_index_at(double position) const { return absolute(position); }

  private:
    std::optional<double> absolute(double position) const;
    std::optional<double> track_length() const;
    std::optional<LapSectorSpan> refined_sector(std::size_t index, LapSectorSpan recorded) const;
};

using LapPtr = std::shared_ptr<const Lap>;

}  // namespace kelvanor::telemetry
