#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/laps/lap.hpp"
#include "telemetry-lib/laps/lap_view.hpp"
#include "telemetry-lib/telemetry_files/first_index_by_value.hpp"

namespace kelvanor::telemetry {

// Where a position of an optimal lap lies on its source laps.
struct OptimalPiecePosition {
    std::size_t piece = 0;
    double source_position = 0.0;  // lap position in pieces[piece]
};

// The piece of an optimal lap a time falls in, and the time kept within that piece's interval
// [times[piece], times[piece + 1]] on the optimal lap's time axis.
struct OptimalPieceTime {
    std::size_t piece = 0;
    double time = 0.0;
};

// A lap assembled from the best sectors of several laps: sector k is sector k
// of pieces[k]. It holds no samples of its own; every question is answered by
// mapping it onto the source laps.
struct OptimalLap final : LapView {
    std::vector<LapPtr> pieces;
    // Cumulative lists, n + 1 entries each, starting at 0: sector starts on the
    // optimal lap's position, time and distance axes.
    std::vector<double> positions;
    std::vector<double> times;
    std::vector<double> distances;
    // The track's sector boundary distances the optimal lap was built against.
    std::vector<double> boundaries;
    std::vector<std::string> labels;
    // Sample positions on the optimal lap, never decreasing, and each distinct
    // position with the index of the first sample holding it.
    std::shared_ptr<const std::vector<double>> samples;
    std::shared_ptr<const FirstIndexMap> sample_lookup;

    // Shares `positions` as the lap's samples, with their lookup built once.
    void set_samples(std::vector<double> positions);

    // The fastest complete sector of each track sector among the laps, strung
    // together; nothing when the laps do not share one track or a sector has
    // no complete pass.
    static std::optional<OptimalLap> from_laps(const std::vector<LapPtr>& laps);

    std::optional<OptimalPiecePosition> locate_piece(double position) const;
    // Where a time of the optimal lap lies on the source lap of its piece, within that
    // piece's sector.
    std::optional<OptimalPiecePosition> locate_piece_at_time(double time) const;
    std::optional<double> axis_value(LapAxis axis, double position) const;

    LapHandle share() const override;
    double duration() const override { return times.empty() ? 0.0 : times.back(); }
    std::optional<double> distance_span() const override;
    TrackHandle track() const override;
    LapType lap_type() const override { return LapType::of(LapKind::OptimalLap); }
    std::optional<double> position_at(LapAxis axis, double value) const override;
    SamplePositions sample_positions(LapAxis axis, double from, double to) const override;
    std::optional<FileLocation> locate(double position) const override;
    double length() const override { return positions.empty() ? 0.0 : positions.back(); }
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
    std::vector<std::string> attached_names() const override { return labels; }
    std::optional<std::string> source_name() const override { return std::nullopt; }
    bool source_flag() const override;
    TelemetrySource source_kind() const override;
    Metadata properties() const override;
    std::optional<DateTime> start_datetime() const override { return std::nullopt; }
    std::optional<VideoAt> attachment_at(double position) const override;
    std::optional<FileSample> previous_sample() const override;
    std::optional<FileSample> next_sample() const override;
    std::optional<double> previous_sample_distance() const override;
    std::optional<double> next_sample_distance() const override;
    std::optional<double> previous_sample_time() const override;
    std::optional<double> next_sample_time() const override;
    std::optional<AxisValue> axis_value_at(LapAxis axis, double position) const override;
    std::optional<AxisValue> exact_axis_value_at(LapAxis axis, double position) const override;
    bool is_timed() const override { return true; }

    const std::vector<double>& axis_list(LapAxis axis) const;
};

// The piece of a cumulative list a value falls in: accepted within 1e-6 of the
// list's range, the last piece at its very end.
std::optional<std::size_t> piece_of(const std::vector<double>& cumulative, double value);

// The piece whose interval of the optimal lap's times holds a time, accepted within 1e-6 of
// the lap's first and last time (a time on a boundary between two pieces starts the later
// one, the lap's very end is the last piece's), with the time clamped into that interval;
// nothing outside the lap, or for a lap without pieces.
std::optional<OptimalPieceTime> segment_at_time(const OptimalLap& lap, double time);

// The fastest complete sector `index` among the laps, starting from an
// initial candidate (kept when no lap beats it). Equal durations keep the
// earlier lap.
struct SectorChoice {
    std::size_t lap = 0;
    double duration = 0.0;
};
std::optional<SectorChoice> fastest_sector(const std::vector<LapPtr>& laps, std::size_t index,
                                           std::optional<SectorChoice> initial);

// Duration of a sector span through its own lap view.
std::optional<double> sector_duration(const LapSectorSpan& span);
std::optional<double> sector_distance(const LapSectorSpan& span);

}  // namespace kelvanor::telemetry
