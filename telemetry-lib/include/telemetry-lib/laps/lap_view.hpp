#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "telemetry-lib/laps/geo_math.hpp"
#include "telemetry-lib/laps/lap_type.hpp"
#include "telemetry-lib/laps/projection.hpp"
#include "telemetry-lib/laps/typed_column.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::telemetry {

class LapView;
using FileHandle = std::shared_ptr<const TelemetryFile>;

// Positions given to a lap view may lie this far outside the lap; they are
// then clamped into it.
inline constexpr double kLapPositionTolerance = 1e-6;

enum class LapAxis : std::uint8_t { Time = 0, Distance = 1, TrackDistance = 2 };

// A value on one lap axis, tagged with the axis it was asked for.
struct AxisValue {
    LapAxis axis = LapAxis::Time;
    double value = 0.0;

    bool operator==(const AxisValue&) const = default;
};

// The whole samples of a lap inside a window: a run of positions first,
// first + 1, ... (count of them), or an explicit list. Empty means no sample.
struct SamplePositions {
    bool contiguous = true;
    double first = 0.0;
    std::uint64_t count = 0;
    std::vector<double> list;

    static SamplePositions run(double first, std::uint64_t count) {
        return {true, first, count, {}};
    }
    static SamplePositions of_list(std::vector<double> positions) {
        return {false, 0.0, 0, std::move(positions)};
    }
    std::size_t size() const { return contiguous ? count : list.size(); }
    bool empty() const { return size() == 0; }
    double at(std::size_t i) const { return contiguous ? first + static_cast<double>(i) : list[i]; }
    bool operator==(const SamplePositions&) const = default;
};

// One sector of a lap view as lap positions.
struct LapSectorSpan {
    const LapView* view = nullptr;  // the view that answered, valid while it lives
    double start = 0.0;
    double end = 0.0;
    std::size_t index = 0;
    SectorStatus status = SectorStatus::Complete;
};

// A file and a fractional sample index of it.
struct FileLocation {
    FileHandle file;
    double index = 0.0;
};

// A file and a whole sample index of it.
struct FileSample {
    FileHandle file;
    std::uint64_t index = 0;
};

enum class LapHandleKind : std::uint8_t { OptimalLap = 0, Lap = 1, OffsetLap = 2 };

// A shared lap view with its kind.
struct LapHandle {
    LapHandleKind kind = LapHandleKind::Lap;
    std::shared_ptr<const LapView> view;

    const LapView* operator->() const { return view.get(); }
    const LapView& operator*() const { return *view; }
};

// The values of one channel at the sampled positions of a lap.
struct LapChannelColumn {
    ChannelName name;
    CanonicalUnit unit = CanonicalUnit::None;
    ChannelType kind = ChannelType::Float;
    std::vector<std::optional<double>> floats;      // a Float column
    std::vector<std::optional<std::int64_t>> ints;  // an Int column
};

// Which channels of a lap a caller wants, given the lap as context.
using LapChannelFilter = std::function<bool(const ChannelCatalogEntry&, const LapView&)>;

// Accepts a lap position within the tolerance and clamps it into 0..length.
std::optional<double> accept_lap_position(double position, double length);

// What plots, tables, maps, scripts and exports ask of a lap, answered alike by
// a lap of one file, an optimal lap of several and a lap shifted along an axis.
// Positions are offsets from the lap start in sample-index units; anything
// that cannot be answered yields nothing.
class LapView {
  public:
    virtual ~LapView() = default;

    virtual LapHandle share() const = 0;
    virtual double duration() const = 0;
    virtual std::optional<double> distance_span() const = 0;
    virtual TrackHandle track() const = 0;
    virtual LapType lap_type() const = 0;
    virtual std::optional<double> position_at(LapAxis axis, double value) const = 0;
    virtual bool contains(double position) const;
    virtual SamplePositions sample_positions(LapAxis axis, double from, double to) const = 0;
    virtual SamplePositions all_sample_positions() const;
    virtual std::optional<FileLocation> locate(double position) const = 0;
    virtual double length() const = 0;
    virtual std::optional<double> time_at(double position) const = 0;
    virtual std::optional<double> distance_at(double position) const = 0;
    virtual std::optional<double> track_distance_at(double position) const = 0;
    virtual std::optional<LapSectorSpan> sector(std::size_t index) const = 0;
    virtual std::optional<LapSectorSpan> sector_at(double position) const = 0;

    virtual bool has_channel(const ChannelName& name) const = 0;
    virtual std::optional<CanonicalUnit> channel_unit(const ChannelName& name) const = 0;
    virtual std::vector<ChannelCatalogEntry> channels() const = 0;
    virtual bool has_labeled_channel(OptionalRole role) const = 0;
    virtual std::optional<CanonicalUnit> labeled_channel_unit(OptionalRole role) const = 0;
    virtual std::vector<std::string> attached_names() const = 0;
    virtual std::optional<std::string> source_name() const = 0;
    virtual bool source_flag() const = 0;
    virtual TelemetrySource source_kind() const = 0;
    virtual Metadata properties() const = 0;
    virtual std::optional<FileSample> previous_sample() const = 0;
    virtual std::optional<FileSample> next_sample() const = 0;
    virtual std::optional<double> previous_sample_distance() const = 0;
    virtual std::optional<double> next_sample_distance() const = 0;
    virtual std::optional<double> previous_sample_time() const = 0;
    virtual std::optional<double> next_sample_time() const = 0;
    virtual std::optional<DateTime> start_datetime() const = 0;

    virtual std::optional<Point> geo_position_at(double position) const;
    virtual std::optional<Vec2> track_frame_position_at(double position) const;
    virtual std::optional<double> speed_at(double position) const;
    virtual std::optional<double> heading_at(double position) const;
    virtual std::optional<SampleValue> channel_value_at(double position,
                                                        const ChannelName& name) const;
    virtual std::optional<SampleValue> labeled_channel_value_at(double position,
                                                                OptionalRole role) const;
    virtual std::optional<AxisValue> axis_value_at(LapAxis axis, double position) const;
    virtual std::optional<AxisValue> exact_axis_value_at(LapAxis axis, double position) const = 0;
    virtual std::optional<VideoAt> attachment_at(double position) const;

    virtual std::size_t track_sector_count() const;
    virtual std::vector<std::optional<LapSectorSpan>> sectors() const;
    virtual bool is_timed() const;
    // The values of the channels that pass the filter at every position whose
    // mask flag is set (the mask has one flag per position). A channel without
    // a unit or without any value there gets no column.
    virtual std::vector<LapChannelColumn> channel_columns_at(const SamplePositions& positions,
                                                             const std::vector<bool>& mask,
                                                             const LapChannelFilter& filter) const;
};

}  // namespace kelvanor::telemetry
