// Room in a live outing's per-row columns, made before rows are appended.
// A vector that outgrows its storage copies itself whole: under the write
// lock, every snapshot taken meanwhile would wait for copies of every column
// (tens of milliseconds past 2^18 rows of 50 channels). So the columns that
// would reallocate are copied into larger storage first, with only the
// outing's own references keeping the old ones unchanged, and the copies are
// swapped in under a write hold that only exchanges pointers.
#include "live/live_column_room.hpp"

#include <algorithm>

#include "util/backed_reserve.hpp"

namespace kelvanor::telemetry {

namespace {

// Columns double, as vectors do, so copies stay rare.
std::uint64_t grown_capacity(std::uint64_t size, std::uint64_t capacity, std::uint64_t rows) {
    return std::max(size + rows, capacity * 2);
}

template <typename T>
bool overflows(const std::shared_ptr<const std::vector<T>>& column, std::uint64_t rows) {
    return column && column->size() + rows > column->capacity();
}

template <typename T>
std::shared_ptr<const std::vector<T>> copy_with_room(const std::vector<T>& old,
                                                     std::uint64_t rows) {
    auto copy = std::make_shared<std::vector<T>>();
    reserve_backed(*copy, grown_capacity(old.size(), old.capacity(), rows));
    copy->assign(old.begin(), old.end());
    return copy;
}

template <typename T>
void swap_if_unchanged(std::shared_ptr<const std::vector<T>>& column,
                       std::shared_ptr<const std::vector<T>>& old,
                       std::shared_ptr<const std::vector<T>>& grown) {
    if (grown && column == old) {
        column.swap(grown);
    }
}

template <typename T>
void append_piece(std::shared_ptr<const std::vector<T>>& column, const std::vector<T>& piece) {
    auto& values = make_unique_value(column);
    values.insert(values.end(), piece.begin(), piece.end());
}

void push_value(ChannelValues& column, const AklnSampleValue& value) {
    if (column.is_int()) {
        const auto* x = std::get_if<std::int64_t>(&value);
        column.push_int(x ? std::optional<std::int64_t>(*x) : std::nullopt);
        return;
    }
    const auto* x = std::get_if<double>(&value);
    column.push_float(x ? std::optional<double>(*x) : std::nullopt);
}

std::optional<VideoPosition> video_of(const AklnSampleRow& row) {
    if (!row.video) {
        return std::nullopt;
    }
    return VideoPosition{std::nullopt, *row.video};
}

}  // namespace

ColumnShape ColumnShape::of(const TelemetryFileState& state) {
    ColumnShape shape;
    for (const TelemetryChannel& channel : *state.channels) {
        shape.channel_kinds.push_back(channel.values.kind());
    }
    shape.has_video = state.video_positions != nullptr;
    return shape;
}

AppendedColumns arrange_by_column(std::span<const AklnSampleRow> rows, const ColumnShape& shape) {
    AppendedColumns columns;
    columns.times.reserve(rows.size());
    columns.ids.reserve(rows.size());
    columns.revisions.reserve(rows.size());
    for (const AklnSampleRow& row : rows) {
        columns.times.push_back(row.time);
        columns.ids.push_back(row.id);
        columns.revisions.push_back(row.revision);
    }
    if (shape.has_video) {
        columns.video.reserve(rows.size());
        for (const AklnSampleRow& row : rows) {
            columns.video.push_back(video_of(row));
        }
    }
    columns.channels.reserve(shape.channel_kinds.size());
    for (std::size_t c = 0; c < shape.channel_kinds.size(); ++c) {
        ChannelValues piece = ChannelValues::empty(shape.channel_kinds[c]);
        piece.reserve(rows.size());
        for (const AklnSampleRow& row : rows) {
            push_value(piece, row.values[c]);
        }
        columns.channels.push_back(std::move(piece));
    }
    return columns;
}

void append_columns(TelemetryFileState& state, const AppendedColumns& columns) {
    append_piece(state.timestamps, columns.times);
    append_piece(state.sample_ids, columns.ids);
    append_piece(state.sample_revisions, columns.revisions);
    if (state.video_positions) {
        append_piece(state.video_positions, columns.video);
    }
    std::vector<TelemetryChannel>& channels = state.channels_for_append();
    for (std::size_t c = 0; c < channels.size(); ++c) {
        // The piece was made in the column's own kind.
        (void)channels[c].values.append(columns.channels[c]);
    }
}

ColumnRoom::ColumnRoom(const TelemetryFileState& state, std::uint64_t rows) : rows_(rows) {
    // Only the outing writes these columns, and the references taken here
    // keep the old ones as they are while they are copied.
    const auto take = [&](auto& grown, const auto& column) {
        if (overflows(column, rows)) {
            grown.old = column;
        }
    };
    take(times_, state.timestamps);
    take(ids_, state.sample_ids);
    take(revisions_, state.sample_revisions);
    take(video_, state.video_positions);
    for (std::size_t c = 0; c < state.channels->size(); ++c) {
        const ChannelValues& values = (*state.channels)[c].values;
        if (values.size() + rows > values.capacity()) {
            channels_.push_back({c, values, {}});
        }
    }
}

void ColumnRoom::copy() {
    const auto copy_taken = [&](auto& grown) {
        if (grown.old) {
            grown.grown = copy_with_room(*grown.old, rows_);
        }
    };
    copy_taken(times_);
    copy_taken(ids_);
    copy_taken(revisions_);
    copy_taken(video_);
    for (GrownChannel& channel : channels_) {
        const ChannelValues& old = channel.old;
        channel.grown = old.copy_with_capacity(grown_capacity(old.size(), old.capacity(), rows_));
    }
}

ColumnRoom::~ColumnRoom() = default;

void ColumnRoom::install(TelemetryFileState& state) {
    swap_if_unchanged(state.timestamps, times_.old, times_.grown);
    swap_if_unchanged(state.sample_ids, ids_.old, ids_.grown);
    swap_if_unchanged(state.sample_revisions, revisions_.old, revisions_.grown);
    swap_if_unchanged(state.video_positions, video_.old, video_.grown);
    if (channels_.empty()) {
        return;
    }
    std::vector<TelemetryChannel>& channels = state.channels_for_append();
    for (GrownChannel& channel : channels_) {
        ChannelValues& values = channels[channel.index].values;
        if (values.shares_storage_with(channel.old)) {
            // Moved, not copied: the column must own its storage alone, or
            // the next append would copy it again.
            std::swap(values, channel.grown);
        }
    }
}

}  // namespace kelvanor::telemetry
