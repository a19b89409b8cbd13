#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/building.hpp"
#include "telemetry-lib/telemetry_files/storage.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"

namespace kelvanor::telemetry {

// One entry of a file's channel catalog.
struct ChannelCatalogEntry {
    ChannelName name;
    std::uint64_t position = 0;
    CanonicalUnit unit = CanonicalUnit::None;
    ChannelType kind = ChannelType::Float;
    friend bool operator==(const ChannelCatalogEntry&, const ChannelCatalogEntry&) = default;
};

// The roles that mandatory_value_at_sample reads.
enum class MandatoryValueRole : std::uint8_t { Speed, Heading, Distance };

// A video file index and the time in that video (microseconds) at a fractional index.
struct VideoAt {
    std::optional<std::uint64_t> file;
    double time = 0.0;
    friend bool operator==(const VideoAt&, const VideoAt&) = default;
};

using Interpolation = std::function<double(double, double, double)>;

// The samples a reader may use: all of them, or only those below the input boundary of a file
// still being received (`unbounded` false).
struct BoundedSampleCount {
    std::uint64_t count = 0;
    bool unbounded = true;
    friend bool operator==(const BoundedSampleCount&, const BoundedSampleCount&) = default;
};

// The identity and time of the sample at a fractional index.
struct SampleAt {
    std::optional<std::uint64_t> sample_id;
    double time = 0.0;
    friend bool operator==(const SampleAt&, const SampleAt&) = default;
};

// One loaded outing: a shared handle to its storage. Copies see the same state;
// any thread may query. Each query holds the file's lock for one read or one
// change; the try_ query answers "not complete" at once while a writer holds or
// waits for the lock. Results are copies or shared immutable values.
class TelemetryFile {
  public:
    // Checked construction from a reader's complete output. Input that breaks a
    // file invariant (damaged source) is refused with an error, never aborted on.
    static std::expected<TelemetryFile, TelemetryBuildError> from_samples(TelemetrySamples samples);
    // An empty file that grows under the write lock as samples arrive.
    static std::expected<TelemetryFile, TelemetryBuildError> from_stream_parts(
        TelemetryStreamParts parts);
    // A new file around a state (a copy of some state); alive and unlocked.
    static TelemetryFile from_state(TelemetryFileState state);
    // The file behind an existing storage handle (a stream receiver's result).
    static TelemetryFile from_storage(StorageHandle storage) {
        return TelemetryFile(std::move(storage));
    }

    const StorageHandle& storage() const { return storage_; }

    // Drops the channels of the five mandatory roles and unbinds those roles
    // (readers whose roles the import configuration binds later).
    void detach_labeled_channels() const;

    // Counts, times and sample identities.
    std::uint64_t sample_count() const;
    BoundedSampleCount bounded_sample_count() const;
    bool try_is_complete() const;
    double time_at_sample(std::uint64_t index) const;
    std::optional<std::vector<double>> timestamps_in(std::uint64_t start, std::uint64_t end) const;
    // Every sample's time, shared with the file rather than copied; the file
    // keeps its own when it changes them.
    std::shared_ptr<const std::vector<double>> shared_timestamps() const;
    std::optional<std::uint64_t> sample_id_at(std::uint64_t index) const;
    TelemetryRevision revision() const;

    // Header fields.
    std::optional<std::string> display_name() const;
    void set_display_name(std::optional<std::string> name) const;
    std::optional<DateTime> start_time() const;
    void set_start_time(std::optional<DateTime> time) const;
    TelemetrySource source() const;
    bool is_exact() const;
    std::optional<Point> finish_point() const;
    MandatoryChannelNames mandatory_channel_names() const;
    LabeledAssignments labeled_assignments() const;
    Metadata metadata() const;
    std::vector<std::string> attached_names() const;

    // Source units.
    bool has_source_units() const;
    std::optional<TimeUnit> source_time_unit() const;
    std::optional<ConcreteUnit> source_unit(const ChannelName& name) const;
    void reset_source_units() const;

    // Events.
    TelemetryEvents events() const;
    void set_events(TelemetryEvents events) const;
    std::expected<std::vector<EventHandle>, std::string> insert_events(
        const std::vector<TelemetryEvent>& events) const;
    std::expected<std::vector<EventHandle>, std::string> insert_event(
        const TelemetryEvent& event) const;
    // The event types, or nothing at once while a writer holds or waits for the lock.
    std::shared_ptr<const EventTypeSet> try_event_types() const;

    // Channels and values at whole sample indices.
    std::vector<ChannelName> channels() const;
    std::vector<ChannelCatalogEntry> channel_catalog() const;
    std::vector<ChannelName> additional_channel_names() const;
    bool has_channel(const ChannelName& name) const;
    std::optional<CanonicalUnit> channel_unit(const ChannelName& name) const;
    bool has_labeled_channel(OptionalRole role) const;
    std::optional<CanonicalUnit> labeled_channel_unit(OptionalRole role) const;
    // The element at index of the named channel, of the channel's kind and maybe absent;
    // nothing when no channel has the name or index is past its column.
    std::optional<SampleValue> channel_sample(const ChannelName& name, std::uint64_t index) const;
    std::optional<ChannelValues> channel_values_in(const ChannelName& name, std::uint64_t first,
                                                   std::uint64_t last) const;
    // For each channel row in order: nothing when the channel holds at least one value, else
    // the absent value of its kind, which every read of it would give.
    std::vector<std::optional<SampleValue>> unpopulated_values(
        const std::vector<std::size_t>& rows) const;
    std::optional<double> mandatory_value_at_sample(MandatoryValueRole role,
                                                    std::uint64_t index) const;
    std::optional<double> indexed_distance_at_sample(std::uint64_t index) const;
    std::optional<Point> position_at_sample(std::uint64_t index) const;
    // Every sample's position as position_at_sample gives it, read under one lock;
    // empty when the file has no latitude and longitude columns.
    std::vector<std::optional<Point>> positions() const;

    // Discontinuities.
    bool is_discontinuity(std::uint64_t index) const;
    std::vector<std::uint64_t> discontinuities() const;
    std::vector<std::uint64_t> discontinuities_in(std::uint64_t start, std::uint64_t end) const;
    // Replaces the discontinuities by these indices, each below the sample count.
    void set_discontinuities(const std::set<std::uint64_t>& indices) const;
    void set_discontinuities_from_flags(const std::vector<bool>& flags) const;

    // Distance and time indexes: the sample of the smallest / largest key in
    // [low, high].
    std::optional<std::uint64_t> first_sample_at_distance(double low, double high) const;
    std::optional<std::uint64_t> last_sample_at_distance(double low, double high) const;
    std::optional<std::uint64_t> first_sample_at_time(double low, double high) const;
    std::optional<std::uint64_t> last_sample_at_time(double low, double high) const;

    // Video positions.
    bool has_video_positions() const;
    std::optional<VideoPositions> video_positions() const;

    // Whole state and snapshots.
    TelemetryFileState state_copy() const;
    // A new file around a copy of this one's state, taken under the read lock; nothing at once
    // while a writer holds or waits for the lock, or while the file is still being received.
    std::optional<TelemetryFile> try_snapshot() const;
    static bool can_be_extended_by(const TelemetryFile& first, const TelemetryFile& second);

    // Fractional index queries.
    double time_at_index(double x) const;
    // The sample id and time at x without waiting: nothing while a writer holds or waits for
    // the lock, and for an x outside the file or its segments.
    std::optional<SampleAt> try_sample_at(double x) const;
    std::optional<double> fractional_index_at_time(double t) const;
    std::optional<double> fractional_index_at_distance(double d) const;
    std::optional<double> channel_value_at(LabeledChannel role, double x,
                                           const Interpolation& interpolation) const;
    std::optional<double> speed_at_index(double x) const;
    std::optional<double> heading_at_index(double x) const;
    std::optional<Point> position_at_index(double x) const;
    std::vector<SampleValue> channel_row_values_at(const std::vector<std::size_t>& rows,
                                                   double x) const;
    std::optional<SampleValue> channel_value_by_name_at(const ChannelName& name, double x) const;
    std::optional<SampleValue> labeled_channel_value_at(OptionalRole role, double x) const;
    std::optional<VideoAt> video_position_at(double x) const;

    friend bool operator==(const TelemetryFile& a, const TelemetryFile& b) {
        return a.storage_ == b.storage_;
    }

  private:
    explicit TelemetryFile(StorageHandle storage) : storage_(std::move(storage)) {}

    StorageHandle storage_;
};

}  // namespace kelvanor::telemetry
