// Room in a live outing's per-row columns, made before rows are appended.
// A vector that outgrows its storage copies itself whole: under the write
// lock, every snapshot taken meanwhile would wait for copies of every column
// (tens of milliseconds past 2^18 rows of 50 channels). So the columns that
// would reallocate are copied into larger storage first, with only the
// outing's own references keeping the old ones unchanged, and the copies are
// swapped in under a write hold that only exchanges pointers.
#include <algorithm>

#include "telemetry-lib/live/live_outing.hpp"
#include "util/backed_reserve.hpp"

namespace kelvanor::telemetry {

namespace {

// Columns double, as vectors do, so copies stay rare.
std::uint64_t grown_capacity(std::uint64_t size, std::uint64_t capacity, std::uint64_t rows) {
    return std::max(size + rows, capacity * 2);
}

// A shared column, and its larger copy once made.
template <typename T>
struct GrownColumn {
    std::shared_ptr<const std::vector<T>> old;
    std::shared_ptr<const std::vector<T>> grown;

    void take_if_short(const std::shared_ptr<const std::vector<T>>& column, std::uint64_t rows) {
        if (column && column->size() + rows > column->capacity()) {
            old = column;
        }
    }

    void copy(std::uint64_t rows) {
        if (!old) {
            return;
        }
        auto copy = std::make_shared<std::vector<T>>();
        reserve_backed(*copy, grown_capacity(old->size(), old->capacity(), rows));
        copy->assign(old->begin(), old->end());
        grown = std::move(copy);
    }

    // Swaps the copy in when the column is still the one copied; the old one
    // stays here, so that it is freed after the write hold.
    void install(std::shared_ptr<const std::vector<T>>& column) {
        if (grown && column == old) {
            column.swap(grown);
        }
    }
};

struct GrownChannel {
    std::size_t index = 0;
    ChannelValues old;
    ChannelValues grown;
};

struct ColumnRoom {
    GrownColumn<double> times;
    GrownColumn<std::uint64_t> ids;
    GrownColumn<std::uint32_t> revisions;
    GrownColumn<std::optional<VideoPosition>> video;
    std::vector<GrownChannel> channels;

    bool empty() const {
        return !times.old && !ids.old && !revisions.old && !video.old && channels.empty();
    }
};

ColumnRoom short_columns(const TelemetryFileState& state, std::uint64_t rows) {
    ColumnRoom room;
    room.times.take_if_short(state.timestamps, rows);
    room.ids.take_if_short(state.sample_ids, rows);
    room.revisions.take_if_short(state.sample_revisions, rows);
    room.video.take_if_short(state.video_positions, rows);
    for (std::size_t c = 0; c < state.channels->size(); ++c) {
        const ChannelValues& values = (*state.channels)[c].values;
        if (values.size() + rows > values.capacity()) {
            room.channels.push_back({c, values, {}});
        }
    }
    return room;
}

void copy_with_room(ColumnRoom& room, std::uint64_t rows) {
    room.times.copy(rows);
    room.ids.copy(rows);
    room.revisions.copy(rows);
    room.video.copy(rows);
    for (GrownChannel& channel : room.channels) {
        const ChannelValues& old = channel.old;
        channel.grown = old.copy_with_capacity(grown_capacity(old.size(), old.capacity(), rows));
    }
}

void install(ColumnRoom& room, TelemetryFileState& state) {
    room.times.install(state.timestamps);
    room.ids.install(state.sample_ids);
    room.revisions.install(state.sample_revisions);
    room.video.install(state.video_positions);
    if (room.channels.empty()) {
        return;
    }
    std::vector<TelemetryChannel>& channels = state.channels_for_append();
    for (GrownChannel& channel : room.channels) {
        ChannelValues& values = channels[channel.index].values;
        if (values.shares_storage_with(channel.old)) {
            // Moved, not copied: the column must own its storage alone, or
            // the next push would copy it again.
            std::swap(values, channel.grown);
        }
    }
}

}  // namespace

void LiveOuting::make_room_for(std::uint64_t rows) {
    ColumnRoom room = short_columns(storage_.read().state(), rows);
    if (room.empty()) {
        return;
    }
    // This outing is the only writer of its sample columns, and the
    // references taken above keep the old columns as they are.
    copy_with_room(room, rows);
    install(room, storage_.write().state());
}

}  // namespace kelvanor::telemetry
