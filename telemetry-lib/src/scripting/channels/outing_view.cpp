/*
 * Serves the channels of an outing as columns that hold one optional number per row, where an
 * empty entry marks a missing sample. The general view builds a column by asking for one value at
 * a time, while the single-file view reads recorded channels as whole columns and fits them to the
 * row count. Rows are the file's timestamps, so a row number is also a sample number in that file.
 * Recorded columns pass through shared_values and then column_of. The distance channel is fetched
 * on first use and kept for later row lookups.
 */
#include "telemetry-lib/scripting/channels/outing_view.hpp"

#include <algorithm>

#include "telemetry-lib/scripting/channels/script_support_values.hpp"

namespace kelvanor::telemetry::scripting {
namespace {

// The cast carries the number across unchanged, so the two enums must give a role the same value.
// The compiler does not check this when an enumerator is added or moved.
OptionalRole role_of(MandatoryChannel channel) {
    return static_cast<OptionalRole>(static_cast<std::uint8_t>(channel));
}

// The result has the requested number of rows whatever the channel holds. With 5 rows and 3
// values, count is 3 and rows 3 and 4 stay empty; absent values give 5 empty rows.
Column column_of(const std::optional<ChannelValues>& values, std::size_t rows) {
    Column column(rows);
    if (!values)
        return column;
    std::size_t count = std::min<std::size_t>(rows, values->size());
    if (values->present().count() == values->size()) {
        // Every sample present: the dense values are the column.
        if (values->is_float()) {
            std::span<const double> dense = values->dense_floats();
            for (std::size_t row = 0; row < count; ++row)
                column[row] = dense[row];
        } else {
            std::span<const std::int64_t> dense = values->dense_ints();
            for (std::size_t row = 0; row < count; ++row)
                column[row] = static_cast<double>(dense[row]);
        }
        return column;
    }
    // Reached when the presence count falls short of the size, so the dense arrays cannot be
    // copied row for row and samples are looked up one by one.
    for (std::size_t row = 0; row < count; ++row)
        column[row] = values->value_as_float(row);
    return column;
}

}  // namespace

Column OutingView::base_column(BaseChannel channel) const {
    Column column(times().size());
    for (std::size_t row = 0; row < column.size(); ++row)
        column[row] = base_value(channel, row);
    return column;
}

// The address of the shared storage serves as the identity, so two files holding the same storage
// give the same number. It has meaning only while that storage is alive and within this process.
std::uint64_t OutingPart::storage_identity() const {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(file.storage().get()));
}

FileOutingView::FileOutingView(TelemetryFile file, std::shared_ptr<const Track> track)
    : names_(file.mandatory_channel_names()), track_(std::move(track)) {
    // The timestamps, like the names above, must be read before the file is moved into parts_ at
    // the end of the constructor.
    time_column_ = file.shared_timestamps();
    times_ = *time_column_;
    parts_.push_back(OutingPart{std::move(file), std::nullopt});
}

std::optional<PartTime> FileOutingView::part_at(double time) const {
    // Both ends are inside: with times from 10 to 20, a time of 20 is accepted and 20.1 is not.
    // The negated comparison also turns away NaN, for which both tests are false.
    if (times_.empty() || !(time >= times_.front() && time <= times_.back()))
        return std::nullopt;
    // There is a single part, so its index is 0 and the outing time is already the part's local
    // time.
    return PartTime{0, time};
}

std::optional<ChannelName> FileOutingView::mandatory_channel(MandatoryChannel role) const {
    return names_.get(labeled_channel_of(role_of(role)));
}

bool FileOutingView::records_channel(const ChannelName& name) const {
    return file().has_channel(name);
}

std::optional<CanonicalUnit> FileOutingView::mandatory_unit(MandatoryChannel role) const {
    auto name = mandatory_channel(role);
    return name ? file().channel_unit(*name) : std::nullopt;
}

std::optional<CanonicalUnit> FileOutingView::channel_unit(const ChannelName& name) const {
    return file().channel_unit(name);
}

// Leaves out the names held by mandatory roles whose label is explicitly assigned to nothing. With
// no such role the file's list is returned as it is.
std::vector<ChannelName> FileOutingView::recorded_channels() const {
    std::vector<ChannelName> channels = file().channels();
    ChannelNameSet unbound;
    unbound_mandatory_channel_names(file().labeled_assignments(), names_, mandatory_roles(),
                                    unbound);
    if (unbound.empty())
        return channels;
    std::erase_if(channels, [&](const ChannelName& name) { return unbound.contains(name); });
    return channels;
}

Column FileOutingView::recorded_values(const ChannelName& name) const {
    if (times_.empty())
        return {};
    return column_of(shared_values(name), times_.size());
}

std::optional<ChannelValues> FileOutingView::shared_values(const ChannelName& name) const {
    // Without timestamps the size() - 1 below would wrap round to the largest std::size_t, so this
    // check has to come first.
    if (times_.empty())
        return std::nullopt;
    // The whole column is shared by the file, not copied.
    return file().channel_values_in(name, 0, times_.size() - 1);
}

std::optional<ChannelValues> FileOutingView::shared_base_values(BaseChannel channel) const {
    switch (channel) {
        // Time is not fetched as a recorded channel; base_value and base_column take it from the
        // timestamps instead.
        case BaseChannel::Time:
            return std::nullopt;
        case BaseChannel::Speed:
            return shared_values(names_.speed());
        case BaseChannel::Heading:
            return shared_values(names_.heading());
        case BaseChannel::Latitude:
            return shared_values(names_.latitude());
        case BaseChannel::Longitude:
            return shared_values(names_.longitude());
    }
    return std::nullopt;
}

std::optional<double> FileOutingView::base_value(BaseChannel channel, std::size_t row) const {
    if (row >= times_.size())
        return std::nullopt;
    switch (channel) {
        case BaseChannel::Time:
            return times_[row];
        case BaseChannel::Speed:
            return file().mandatory_value_at_sample(MandatoryValueRole::Speed, row);
        case BaseChannel::Heading:
            return file().mandatory_value_at_sample(MandatoryValueRole::Heading, row);
        case BaseChannel::Latitude:
        case BaseChannel::Longitude: {
            // Both coordinates come from one position lookup, so a row without a position yields
            // neither of them.
            auto point = file().position_at_sample(row);
            if (!point)
                return std::nullopt;
            return channel == BaseChannel::Latitude ? point->lat : point->lon;
        }
    }
    return std::nullopt;
}

// Gives the base channels as whole columns instead of one lookup per row. The row-by-row version
// of the base class is left for a value outside the listed channels.
Column FileOutingView::base_column(BaseChannel channel) const {
    switch (channel) {
        case BaseChannel::Time:
            return Column(times_.begin(), times_.end());
        case BaseChannel::Speed:
            return recorded_values(names_.speed());
        case BaseChannel::Heading:
            return recorded_values(names_.heading());
        case BaseChannel::Latitude:
            return recorded_values(names_.latitude());
        case BaseChannel::Longitude:
            return recorded_values(names_.longitude());
    }
    return OutingView::base_column(channel);
}

// Projects the row's position onto the track on each call. The result is empty without a track,
// for a row past the end, for a row without a position, or when the track finds no nearest point.
std::optional<double> FileOutingView::track_distance(std::size_t row) const {
    if (!has_track())
        return std::nullopt;
    const auto point = row < times_.size() ? file().position_at_sample(row) : std::nullopt;
    if (!point)
        return std::nullopt;
    const std::optional<NearestTrackPoint> nearest =
        track_->nearest_track_distance({point->lat, point->lon});
    if (!nearest)
        return std::nullopt;
    return nearest->track_distance;
}

const std::optional<ChannelValues>& FileOutingView::distance_values() const {
    // Concurrent first callers wait for one load and then share its result. A missing distance
    // channel is remembered too, so it is not looked up again.
    std::call_once(distance_once_, [this] { distance_ = shared_values(names_.distance()); });
    return distance_;
}

std::optional<double> FileOutingView::distance_traveled(std::size_t row) const {
    const std::optional<ChannelValues>& distance = distance_values();
    // The channel's own size is the bound here, since it need not match the number of timestamps.
    if (!distance || row >= distance->size())
        return std::nullopt;
    return distance->value_as_float(row);
}

std::optional<double> FileOutingView::elapsed_time(std::size_t row) const {
    if (row >= times_.size())
        return std::nullopt;
    // Counts from the first timestamp: a row at 12.5 in a file that starts at 10.0 gives 2.5.
    return times_[row] - times_.front();
}

}  // namespace kelvanor::telemetry::scripting
