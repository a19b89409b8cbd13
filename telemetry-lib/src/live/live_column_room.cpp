// Room in a live outing's per-row columns, built ahead of the rows that need
// it (see ColumnRoom).
#include "live/live_column_room.hpp"

#include "telemetry-lib/live/live_outing.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace kelvanor::telemetry {

namespace {

// Columns below this capacity are copied whole when they fill: that is cheap.
constexpr std::uint64_t smallest_built_ahead = 4096;
constexpr std::uint64_t smallest_capacity = 1024;
// A new column's first room when the writer has no plan (a live stream):
// 4,096 rows (68 s at 60 Hz), so that the first columns are not copied whole
// (every channel in one frame) while all their rows are still the mutable
// tail, which cannot be copied ahead.
constexpr std::uint64_t smallest_unplanned_capacity = 4096;

// Rows copied into a successor each frame: a successor started at three
// quarters of its column's capacity has to take in the whole column while a
// quarter of it is appended, so copying more than four rows a row appended
// completes it before the column fills.
std::uint64_t rows_to_copy(std::uint64_t rows) {
    return 5 * rows + 64;
}

template <typename T>
void copy_rows(std::vector<T>& values, std::span<const T> column, std::uint64_t end) {
    if (end > values.size()) {
        values.insert(values.end(), column.begin() + static_cast<std::ptrdiff_t>(values.size()),
                      column.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

// Pages are backed a few at a time, so that a column's next frames find
// theirs and a frame makes few calls for them.
constexpr std::size_t backed_ahead_bytes = std::size_t{64} << 10;
// Every column of an outing has as many rows as the others, so they all move
// to new storage in the same frame: backing all their next pages there made
// that frame many times slower than the rest. Beyond the pages its rows need
// now, a frame backs at most this many bytes, the columns taking turns.
constexpr std::size_t backed_ahead_per_frame_bytes = std::size_t{256} << 10;

std::size_t page_size() {
    static const auto size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Backs the pages of [data + from, data + to) that hold nothing yet (the
// one at `from` holds rows already). The kernel backs them without writing to
// them, so readers, which never look past a column's rows, see nothing of it.
void back_range(const void* data, std::size_t from, std::size_t to) {
    const std::size_t page = page_size();
    const auto start = reinterpret_cast<std::uintptr_t>(data) + from;
    const auto end = reinterpret_cast<std::uintptr_t>(data) + to;
    const std::uintptr_t first = (start + page - 1) / page * page;
    if (first < end) {
#ifdef MADV_POPULATE_WRITE
        (void)::madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#endif
    }
}

const void* storage_of(const ChannelValues& values) {
    if (values.is_int()) {
        return values.dense_ints().data();
    }
    return values.dense_floats().data();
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

ColumnRoom::ColumnRoom() = default;

ColumnRoom::~ColumnRoom() = default;

LiveOuting::ColumnRoomSlot::ColumnRoomSlot() : room(std::make_unique<ColumnRoom>()) {}
LiveOuting::ColumnRoomSlot::~ColumnRoomSlot() = default;
LiveOuting::ColumnRoomSlot::ColumnRoomSlot(ColumnRoomSlot&&) noexcept = default;
LiveOuting::ColumnRoomSlot& LiveOuting::ColumnRoomSlot::operator=(ColumnRoomSlot&&) noexcept =
    default;

template <typename T>
void ColumnRoom::prepare_one(std::optional<Successor<T>>& successor, std::span<const T> column,
                             std::uint64_t capacity, std::uint64_t rows, std::uint64_t settled,
                             std::uint64_t planned) {
    const std::uint64_t n = column.size();
    if (n + rows > capacity) {
        if (!successor) {
            successor.emplace();
            const std::uint64_t smallest =
                planned == 0 ? smallest_unplanned_capacity : smallest_capacity;
            successor->values.reserve(std::max({2 * capacity, n + rows, smallest}));
        }
        Successor<T>& s = *successor;
        if (s.values.capacity() < n + rows) {
            s.values.reserve(n + rows);  // only a column replaced meanwhile outgrows its successor
        }
        copy_rows(s.values, column, n);
        s.values.resize(n);
        s.source = column.data();
        s.length = n;
        s.complete = true;
        return;
    }
    const bool room_planned = planned != 0 && capacity >= planned;
    if (!successor && !room_planned && capacity >= smallest_built_ahead && 4 * n >= 3 * capacity) {
        successor.emplace();
        successor->values.reserve(2 * capacity);
    }
    if (successor) {
        copy_rows(successor->values, column,
                  std::min({settled, n, successor->values.size() + rows_to_copy(rows)}));
    }
}

template <typename T>
void ColumnRoom::note_target(AppendTarget& target, const std::optional<Successor<T>>& successor,
                             std::span<const T> column, std::uint64_t capacity) {
    if (successor && successor->complete) {
        const std::vector<T>& values = successor->values;
        const std::size_t used = values.size() * sizeof(T);
        target = {values.data(), sizeof(T), used, values.capacity() * sizeof(T), used};
        return;
    }
    const std::size_t used = column.size() * sizeof(T);
    if (target.data == column.data()) {
        target.used = used;
        return;
    }
    const std::size_t room = capacity * sizeof(T);
    target = {column.data(), sizeof(T), used, room, room};
}

void ColumnRoom::prepare(const TelemetryFileState& state, std::uint64_t rows, std::uint64_t settled,
                         std::uint64_t planned) {
    targets_.resize(4 + state.channels->size());
    std::size_t slot = 0;
    const auto prepare_column = [&](auto& successor, const auto& column) {
        AppendTarget& target = targets_[slot++];
        if (column) {
            prepare_one(successor, std::span(*column), column->capacity(), rows, settled, planned);
            note_target(target, successor, std::span(*column), column->capacity());
        } else {
            target = {};
        }
    };
    prepare_column(times_, state.timestamps);
    prepare_column(ids_, state.sample_ids);
    prepare_column(revisions_, state.sample_revisions);
    prepare_column(video_, state.video_positions);
    channels_.resize(state.channels->size());
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        const ChannelValues& values = (*state.channels)[c].values;
        ChannelColumn& room = channels_[c];
        if (values.is_int()) {
            prepare_one(room.ints, values.dense_ints(), values.capacity(), rows, settled, planned);
            note_target(targets_[4 + c], room.ints, values.dense_ints(), values.capacity());
            if (room.ints && room.ints->complete) {
                room.ready_source = room.ints->source;
                room.ready = ChannelValues::ints(std::move(room.ints->values), values.present());
                room.ints.reset();
            }
        } else {
            prepare_one(room.floats, values.dense_floats(), values.capacity(), rows, settled,
                        planned);
            note_target(targets_[4 + c], room.floats, values.dense_floats(), values.capacity());
            if (room.floats && room.floats->complete) {
                room.ready_source = room.floats->source;
                room.ready =
                    ChannelValues::floats(std::move(room.floats->values), values.present());
                room.floats.reset();
            }
        }
    }
}

void ColumnRoom::back_ahead(std::uint64_t rows) {
    std::size_t budget = backed_ahead_per_frame_bytes;
    const std::size_t count = targets_.size();
    std::size_t next = next_backed_ahead_;
    for (std::size_t k = 0; k < count; ++k) {
        const std::size_t index = (next_backed_ahead_ + k) % count;
        AppendTarget& target = targets_[index];
        const std::size_t needed = std::min(target.capacity, target.used + rows * target.element);
        // The rows written now always find their pages; the stretch after
        // them is topped up once less than half of it is left, as the
        // frame's budget allows.
        std::size_t end = std::max(target.backed, needed);
        const std::size_t ahead =
            std::min(target.capacity, std::max(needed, target.used + backed_ahead_bytes));
        const std::size_t low = std::min(target.capacity, target.used + backed_ahead_bytes / 2);
        if (end < low && ahead > end && budget > 0) {
            const std::size_t granted = std::min(ahead - end, budget);
            budget -= granted;
            end += granted;
            next = end < ahead ? index : (index + 1) % count;
        }
        if (end > target.backed) {
            back_range(target.data, target.backed, end);
            target.backed = end;
        }
    }
    next_backed_ahead_ = count == 0 ? 0 : next;
}

template <typename T>
void ColumnRoom::install_one(std::optional<Successor<T>>& successor,
                             std::shared_ptr<const std::vector<T>>& target) {
    if (!successor || !successor->complete) {
        return;
    }
    if (target && target->data() == successor->source && target->size() == successor->length) {
        const std::uint64_t bytes = target->capacity() * sizeof(T);
        replaced_.push_back({std::move(target), bytes});
        target = std::make_shared<const std::vector<T>>(std::move(successor->values));
    }
    successor.reset();
}

void ColumnRoom::install(TelemetryFileState& state) {
    install_one(times_, state.timestamps);
    install_one(ids_, state.sample_ids);
    install_one(revisions_, state.sample_revisions);
    install_one(video_, state.video_positions);
    std::vector<TelemetryChannel>* channels = nullptr;
    for (std::size_t c = 0; c < channels_.size(); ++c) {
        std::optional<ChannelValues>& ready = channels_[c].ready;
        if (!ready) {
            continue;
        }
        if (channels == nullptr) {
            channels = &state.channels_for_append();
        }
        ChannelValues& values = (*channels)[c].values;
        if (storage_of(values) == channels_[c].ready_source && values.size() == ready->size()) {
            // Moved, not copied: the column must own its storage alone, or
            // the next append would copy it again.
            const std::uint64_t bytes = values.capacity() * sizeof(double);
            replaced_.push_back({std::make_shared<const ChannelValues>(std::move(values)), bytes});
            values = std::move(*ready);
        }
        ready.reset();
    }
}

// Freeing a large column takes about as long as backing it: a budget spreads
// a batch over frames.
void ColumnRoom::release_replaced(std::uint64_t budget_bytes) {
    std::uint64_t freed = 0;
    while (!replaced_.empty() && (freed == 0 || freed + replaced_.front().bytes <= budget_bytes)) {
        freed += replaced_.front().bytes;
        replaced_.pop_front();
    }
}

}  // namespace kelvanor::telemetry
