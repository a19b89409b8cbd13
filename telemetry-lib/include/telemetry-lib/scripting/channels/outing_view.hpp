#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "telemetry-lib/scripting/channels/channel.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::telemetry::scripting {

// One value or gap per outing row.
using Column = std::vector<std::optional<double>>;

// One stored part of an outing: its storage, and the identity of its track
// when it has one.
struct OutingPart {
    TelemetryFile file;
    std::optional<std::uint64_t> track_identity;

    // Stable for the life of the storage; names the part in caches and run names.
    std::uint64_t storage_identity() const;
};

struct PartTime {
    std::size_t part = 0;
    double local_time = 0.0;
};

// How channel code reads one outing. No query fails: "absent" is the only
// negative answer.
class OutingView {
  public:
    virtual ~OutingView() = default;

    // One time per row, in row order.
    virtual std::span<const double> times() const = 0;
    // The same times as a column that can be shared, where the view holds one.
    virtual std::shared_ptr<const std::vector<double>> shared_times() const { return nullptr; }
    virtual const std::vector<OutingPart>& parts() const = 0;
    // The part holding an outing time and the time within that part.
    virtual std::optional<PartTime> part_at(double time) const = 0;
    virtual bool has_track() const = 0;
    virtual MandatoryChannelNames mandatory_channel_names() const = 0;

    // The recorded channel mapped to a role, or recorded under a name.
    virtual std::optional<ChannelName> mandatory_channel(MandatoryChannel role) const = 0;
    virtual bool records_channel(const ChannelName& name) const = 0;
    // The recorded channels in file order.
    virtual std::vector<ChannelName> recorded_channels() const = 0;
    virtual std::optional<CanonicalUnit> mandatory_unit(MandatoryChannel role) const = 0;
    virtual std::optional<CanonicalUnit> channel_unit(const ChannelName& name) const = 0;
    // A recorded channel's values at every row (absent where it has none).
    virtual Column recorded_values(const ChannelName& name) const = 0;
    // A recorded channel's stored values, shared with its file rather than
    // copied, where the view's rows are that file's samples; nothing where the
    // values must be read as recorded_values builds them. Absent elements and
    // rows past the end are gaps, as in recorded_values.
    virtual std::optional<ChannelValues> shared_values(const ChannelName&) const {
        return std::nullopt;
    }
    // The same for a base channel stored as a recorded one.
    virtual std::optional<ChannelValues> shared_base_values(BaseChannel) const {
        return std::nullopt;
    }

    // Base values at a row: Time in s, Speed canonical, Heading in degrees.
    virtual std::optional<double> base_value(BaseChannel channel, std::size_t row) const = 0;
    // The same for every row at once.
    virtual Column base_column(BaseChannel channel) const;
    virtual std::optional<double> track_distance(std::size_t row) const = 0;
    virtual std::optional<double> distance_traveled(std::size_t row) const = 0;
    virtual std::optional<double> elapsed_time(std::size_t row) const = 0;
};

// The view of one loaded file as a one-part outing, with the track its laps were timed against
// when there is one: a row's track distance is its position placed on that track's outline.
class FileOutingView final : public OutingView {
  public:
    explicit FileOutingView(TelemetryFile file, std::shared_ptr<const Track> track = nullptr);

    std::span<const double> times() const override { return times_; }
    std::shared_ptr<const std::vector<double>> shared_times() const override {
        return time_column_;
    }
    const std::vector<OutingPart>& parts() const override { return parts_; }
    std::optional<PartTime> part_at(double time) const override;
    bool has_track() const override { return track_ && track_->geometry().has_value(); }
    MandatoryChannelNames mandatory_channel_names() const override { return names_; }
    std::optional<ChannelName> mandatory_channel(MandatoryChannel role) const override;
    bool records_channel(const ChannelName& name) const override;
    // The file's channels less those of mandatory roles it leaves unassigned.
    std::vector<ChannelName> recorded_channels() const override;
    std::optional<CanonicalUnit> mandatory_unit(MandatoryChannel role) const override;
    std::optional<CanonicalUnit> channel_unit(const ChannelName& name) const override;
    Column recorded_values(const ChannelName& name) const override;
    std::optional<ChannelValues> shared_values(const ChannelName& name) const override;
    std::optional<ChannelValues> shared_base_values(BaseChannel channel) const override;
    std::optional<double> base_value(BaseChannel channel, std::size_t row) const override;
    Column base_column(BaseChannel channel) const override;
    std::optional<double> track_distance(std::size_t row) const override;
    std::optional<double> distance_traveled(std::size_t row) const override;
    std::optional<double> elapsed_time(std::size_t row) const override;

    const TelemetryFile& file() const { return parts_.front().file; }

  private:
    const std::optional<ChannelValues>& distance_values() const;

    std::vector<OutingPart> parts_;
    // The file's own time column, held so that `times_` stays valid.
    std::shared_ptr<const std::vector<double>> time_column_;
    std::span<const double> times_;
    MandatoryChannelNames names_;
    std::shared_ptr<const Track> track_;
    // Read on first use: one lock of the file instead of one per row. Shared
    // with the file, so a run reads the distances without copying them.
    mutable std::once_flag distance_once_;
    mutable std::optional<ChannelValues> distance_;
};

}  // namespace kelvanor::telemetry::scripting
