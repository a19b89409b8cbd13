// The Samples path of a live outing: rows checked against the schema,
// corrections of the mutable tail told from new rows, new rows held until
// the ids below them are resolved, and the contiguous rows appended.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "live/live_column_room.hpp"
#include "telemetry-lib/live/live_outing.hpp"

namespace kelvanor::telemetry {

namespace {

constexpr std::uint64_t largest_id = std::numeric_limits<std::uint64_t>::max();

bool same_bits(double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

bool same_optional_bits(const std::optional<double>& a, const std::optional<double>& b) {
    return a.has_value() == b.has_value() && (!a || same_bits(*a, *b));
}

bool same_value(const AklnSampleValue& a, const AklnSampleValue& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (const auto* x = std::get_if<double>(&a)) {
        return same_bits(*x, std::get<double>(b));
    }
    if (const auto* p = std::get_if<AklnPoint>(&a)) {
        const auto& q = std::get<AklnPoint>(b);
        return same_bits(p->lat, q.lat) && same_bits(p->lon, q.lon);
    }
    return a == b;
}

bool same_contents(const AklnSampleRow& a, const AklnSampleRow& b) {
    if (!same_bits(a.time, b.time) || !same_optional_bits(a.video, b.video) ||
        a.values.size() != b.values.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.values.size(); ++i) {
        if (!same_value(a.values[i], b.values[i])) {
            return false;
        }
    }
    return true;
}

bool fits(const AklnSampleValue& value, ChannelType type) {
    return std::holds_alternative<std::monostate>(value) ||
           (std::holds_alternative<std::int64_t>(value) && type == ChannelType::Int) ||
           (std::holds_alternative<double>(value) && type == ChannelType::Float) ||
           (std::holds_alternative<AklnPoint>(value) && type == ChannelType::Point);
}

std::optional<double> float_of(const AklnSampleValue& value) {
    if (const auto* x = std::get_if<double>(&value)) {
        return *x;
    }
    return std::nullopt;
}

// A stored sample as a stream row, for comparing a correction with it.
AklnSampleRow stored_row(const TelemetryFileState& state, std::uint64_t position) {
    AklnSampleRow row;
    row.id = (*state.sample_ids)[position];
    row.revision = (*state.sample_revisions)[position];
    row.time = (*state.timestamps)[position];
    if (state.video_positions) {
        if (const auto& video = (*state.video_positions)[position]) {
            row.video = video->time;
        }
    }
    for (const TelemetryChannel& channel : *state.channels) {
        const SampleValue value = channel.values.value_at(position);
        if (value.int_value) {
            row.values.emplace_back(*value.int_value);
        } else if (value.float_value) {
            row.values.emplace_back(*value.float_value);
        } else {
            row.values.emplace_back(std::monostate{});
        }
    }
    return row;
}

void push_value(ChannelValues& column, const AklnSampleValue& value) {
    if (column.is_int()) {
        const auto* x = std::get_if<std::int64_t>(&value);
        column.push_int(x ? std::optional<std::int64_t>(*x) : std::nullopt);
    } else {
        column.push_float(float_of(value));
    }
}

std::uint64_t grown(std::uint64_t revision) {
    return revision == largest_id ? revision : revision + 1;
}

}  // namespace

bool rows_equal(const AklnSampleRow& a, const AklnSampleRow& b) {
    return a.id == b.id && a.revision == b.revision && same_contents(a, b);
}

struct LiveOuting::Drained {
    std::vector<AklnSampleRow> rows;
    std::vector<std::uint64_t> passed_gaps;
    std::vector<std::size_t> segment_starts;  // positions within `rows`
    std::uint64_t next_id = 0;
    bool trailing_flag = false;
};

std::uint64_t LiveOuting::mutable_tail_start() const {
    const StorageReadGuard guard = storage_.read();
    const std::span<const double> times = guard->time_column();
    const std::uint64_t n = times.size();
    if (n == 0) {
        return 0;
    }
    const std::uint64_t by_count = n < tail_max_samples ? 0 : n - tail_max_samples;
    const double limit = times[n - 1] - tail_window_seconds;
    const auto first_recent = std::lower_bound(times.begin(), times.end(), limit);
    return std::max(by_count, static_cast<std::uint64_t>(first_recent - times.begin()));
}

std::expected<std::optional<SamplesChange>, LiveStreamError> LiveOuting::apply_samples(
    const std::vector<AklnSampleRow>& rows) {
    for (const AklnSampleRow& row : rows) {
        if (row.values.size() != header_.channels.size()) {
            return std::unexpected(LiveStreamError::value_count_mismatch(
                row.id, header_.channels.size(), row.values.size()));
        }
        for (std::size_t c = 0; c < row.values.size(); ++c) {
            if (!fits(row.values[c], header_.channels[c].channel_type)) {
                return std::unexpected(LiveStreamError::invalid_value(row.id, c));
            }
        }
    }
    std::vector<const AklnSampleRow*> corrections;
    std::vector<const AklnSampleRow*> fresh;
    for (const AklnSampleRow& row : rows) {
        (row.id < next_sample_id_ ? corrections : fresh).push_back(&row);
    }
    if (!corrections.empty() && !fresh.empty()) {
        return std::unexpected(LiveStreamError::mixed_corrections());
    }
    if (!corrections.empty()) {
        return correct_and_drain(corrections);
    }
    std::map<std::uint64_t, AklnSampleRow> batch;
    for (const AklnSampleRow* row : fresh) {
        const AklnSampleRow* found = nullptr;
        if (auto it = batch.find(row->id); it != batch.end()) {
            found = &it->second;
        } else if (auto held = pending_.find(row->id); held != pending_.end()) {
            found = &held->second;
        }
        if (found == nullptr || row->revision > found->revision) {
            batch.insert_or_assign(row->id, *row);
        } else if (row->revision == found->revision && !rows_equal(*row, *found)) {
            return std::unexpected(LiveStreamError::revision_conflict(row->id, row->revision));
        }
    }
    return append_ready_rows(std::move(batch));
}

LiveOuting::Drained LiveOuting::drain(const std::map<std::uint64_t, AklnSampleRow>& batch) const {
    Drained drained;
    std::uint64_t id = next_sample_id_;
    bool flag = discontinuity_pending_;
    bool open = true;
    while (open) {
        auto gap = gaps_.upper_bound(id);
        if (gap != gaps_.begin() && std::prev(gap)->second.last >= id) {
            --gap;
            drained.passed_gaps.push_back(gap->first);
            flag = flag || gap->second.discontinuity;
            if (gap->second.last == largest_id) {
                id = largest_id;
                break;
            }
            id = gap->second.last + 1;
            continue;
        }
        const AklnSampleRow* row = nullptr;
        if (auto it = batch.find(id); it != batch.end()) {
            row = &it->second;
        } else if (auto held = pending_.find(id); held != pending_.end()) {
            row = &held->second;
        }
        if (row == nullptr) {
            break;
        }
        if (flag) {
            drained.segment_starts.push_back(drained.rows.size());
        }
        drained.rows.push_back(*row);
        flag = false;
        open = id != largest_id;
        if (open) {
            ++id;
        }
    }
    drained.next_id = id;
    drained.trailing_flag = flag;
    return drained;
}

std::uint64_t LiveOuting::waiting_row_limit() const {
    // A waiting row is a map node around the row and its values.
    constexpr std::uint64_t node_bytes = 48;
    const std::uint64_t row_bytes =
        node_bytes + sizeof(AklnSampleRow) + header_.channels.size() * sizeof(AklnSampleValue);
    return std::min(max_waiting_rows, max_waiting_bytes / row_bytes);
}

// The rows that wait after a batch: those already waiting and the batch's new
// ones, less the drained rows and those inside the gaps the drain passed.
std::expected<void, LiveStreamError> LiveOuting::check_waiting_rows(
    const std::map<std::uint64_t, AklnSampleRow>& batch, const Drained& drained) const {
    std::uint64_t waiting = pending_.size();
    for (const auto& entry : batch) {
        waiting += pending_.contains(entry.first) ? 0 : 1;
    }
    waiting -= drained.rows.size();
    const std::uint64_t limit = waiting_row_limit();
    if (waiting <= limit) {
        return {};
    }
    for (std::uint64_t first : drained.passed_gaps) {
        const std::uint64_t last = gaps_.at(first).last;
        for (auto it = pending_.lower_bound(first); it != pending_.end() && it->first <= last;
             ++it) {
            --waiting;
        }
        for (auto it = batch.lower_bound(first); it != batch.end() && it->first <= last; ++it) {
            waiting -= pending_.contains(it->first) ? 0 : 1;
        }
    }
    if (waiting <= limit) {
        return {};
    }
    return std::unexpected(LiveStreamError::too_many_waiting_rows(waiting, drained.next_id, limit));
}

std::expected<std::optional<SamplesChange>, LiveStreamError> LiveOuting::append_ready_rows(
    std::map<std::uint64_t, AklnSampleRow> batch) {
    const Drained drained = drain(batch);
    if (auto bounded = check_waiting_rows(batch, drained); !bounded) {
        return std::unexpected(bounded.error());
    }
    return append_drained(std::move(batch), drained);
}

// Rows may wait at the next id when no frame of new rows follows (a
// checkpoint passed the hole below them), so a frame of corrections appends
// them too. They are checked against the corrected file before the
// corrections are written, so that a refused frame changes nothing.
std::expected<std::optional<SamplesChange>, LiveStreamError> LiveOuting::correct_and_drain(
    const std::vector<const AklnSampleRow*>& rows) {
    // Without new rows the waiting rows only become fewer: no bound to check.
    const Drained drained = drain({});
    auto corrected = apply_corrections(rows, drained.rows);
    if (!corrected) {
        return std::unexpected(corrected.error());
    }
    auto appended = append_drained({}, drained);
    if (!appended) {
        return std::unexpected(appended.error());
    }
    if (!*corrected) {
        return appended;
    }
    if (*appended) {
        (*corrected)->merge(**appended);
    }
    return corrected;
}

std::expected<std::optional<SamplesChange>, LiveStreamError> LiveOuting::append_drained(
    std::map<std::uint64_t, AklnSampleRow> batch, const Drained& drained) {
    std::optional<SamplesChange> change;
    if (!drained.rows.empty()) {
        auto appended = append_rows(drained);
        if (!appended) {
            return std::unexpected(appended.error());
        }
        change = std::move(*appended);
    }
    for (auto& [id, row] : batch) {
        pending_.insert_or_assign(id, std::move(row));
    }
    for (const AklnSampleRow& row : drained.rows) {
        pending_.erase(row.id);
    }
    for (std::uint64_t first : drained.passed_gaps) {
        const std::uint64_t last = gaps_.at(first).last;
        pending_.erase(pending_.lower_bound(first), pending_.upper_bound(last));
        gaps_.erase(first);
    }
    next_sample_id_ = drained.next_id;
    discontinuity_pending_ = drained.trailing_flag;
    return change;
}

namespace {

// Where appended rows must continue: the file's last time (none for an empty
// file) and its last present distance.
struct OrderEnd {
    double time = -INFINITY;
    std::optional<double> distance;
};

OrderEnd order_end_of(const TelemetryFileState& state, std::size_t distance_channel) {
    OrderEnd end;
    if (!state.timestamps->empty()) {
        end.time = state.timestamps->back();
    }
    const ChannelValues& distance_column = (*state.channels)[distance_channel].values;
    if (auto last = distance_column.present().last()) {
        end.distance = distance_column.float_at(*last);
    }
    return end;
}

// Besides a decrease, a time or distance that is not finite is refused. A NaN
// is neither below nor at least any other value, so one accepted would leave
// the file unordered or refuse every later row, blocking the outing for good;
// an infinite time leaves no room on the time axis after it. A recorded
// publication of the file would refuse both later.
std::expected<void, LiveStreamError> check_appended_order(std::span<const AklnSampleRow> rows,
                                                          const OrderEnd& end,
                                                          std::size_t distance_channel) {
    double last_time = end.time;
    std::optional<double> last_distance = end.distance;
    for (const AklnSampleRow& row : rows) {
        if (!std::isfinite(row.time) || row.time < last_time) {
            return std::unexpected(LiveStreamError::timestamp_not_monotonic(row.id, row.time));
        }
        last_time = row.time;
        if (const auto d = float_of(row.values[distance_channel])) {
            if (!std::isfinite(*d) || (last_distance && *d < *last_distance)) {
                return std::unexpected(LiveStreamError::distance_not_monotonic(row.id, *d));
            }
            last_distance = d;
        }
    }
    return {};
}

// Freeing a column takes about as long as backing it, and a frame may
// replace every column at once: the replaced columns are freed over a few
// frames, this many bytes a frame.
constexpr std::uint64_t replaced_bytes_freed_per_frame = std::uint64_t{16} << 20;

}  // namespace

// This outing is the only writer of its samples, so what a read hold shows
// of them stays true until it writes: the order checks and the room for the
// rows are made under a read hold, the rows arranged by column and the room's
// pages backed with no hold, and the write hold only swaps pointers and copies
// whole column pieces. Rows older than the mutable tail never change again.
std::expected<SamplesChange, LiveStreamError> LiveOuting::append_rows(const Drained& drained) {
    const std::span<const AklnSampleRow> rows = drained.rows;
    ColumnRoom& room = *column_room_.room;
    ColumnShape shape;
    {
        const StorageReadGuard guard = storage_.read();
        const OrderEnd end = order_end_of(guard.state(), distance_channel_);
        if (auto order = check_appended_order(rows, end, distance_channel_); !order) {
            return std::unexpected(order.error());
        }
        shape = ColumnShape::of(guard.state());
        const std::uint64_t n = guard->sample_count();
        room.prepare(guard.state(), rows.size(), n > tail_max_samples ? n - tail_max_samples : 0);
    }
    const AppendedColumns columns = arrange_by_column(rows, shape);
    room.back_ahead(rows.size());
    SamplesChange change;
    std::uint64_t start = 0;
    {
        StorageWriteGuard guard = storage_.write();
        TelemetryFileState& state = guard.state();
        start = state.sample_count();
        room.install(state);
        append_columns(state, columns);
        if (!drained.segment_starts.empty()) {
            auto& gaps = make_unique_value(state.discontinuities);
            for (std::size_t s : drained.segment_starts) {
                gaps.push_back(start + s);
            }
        }
        change.revision_before = state.revision;
        state.revision = grown(state.revision);
        change.revision_after = state.revision;
    }
    room.release_replaced(replaced_bytes_freed_per_frame);
    for (std::size_t s : drained.segment_starts) {
        widen(change.segment_starts, start + s);
    }
    if (change.segment_starts) {
        widen(pending_segment_starts_, change.segment_starts);
    }
    const PositionRange appended{start, start + rows.size() - 1};
    change.rows.emplace_back(appended);
    for (std::size_t c = 0; c < columns.channels.size(); ++c) {
        change.channel_ranges[c] = appended;
    }
    change.timestamps = appended;
    change.distance = appended;
    if (latitude_channel_ && longitude_channel_) {
        change.position = appended;
    }
    if (shape.has_video) {
        change.video = appended;
    }
    return change;
}

// Corrections by position, each checked against the accepted revision and
// contents and against the mutable tail.
using Corrections = std::map<std::uint64_t, AklnSampleRow>;

namespace {

std::expected<Corrections, LiveStreamError> record_corrections(
    const std::vector<const AklnSampleRow*>& rows, const TelemetryFileState& state,
    std::uint64_t boundary, std::optional<std::uint64_t> watermark) {
    const std::span<const std::uint64_t> ids = *state.sample_ids;
    Corrections recorded;
    for (const AklnSampleRow* row : rows) {
        const auto found = std::lower_bound(ids.begin(), ids.end(), row->id);
        if (found == ids.end() || *found != row->id) {
            return std::unexpected(LiveStreamError::outside_mutable_tail(row->id));
        }
        const std::uint64_t position = static_cast<std::uint64_t>(found - ids.begin());
        auto earlier = recorded.find(position);
        const AklnSampleRow accepted =
            earlier != recorded.end() ? earlier->second : stored_row(state, position);
        if (row->revision < accepted.revision) {
            continue;
        }
        if (row->revision == accepted.revision) {
            if (!same_contents(*row, accepted)) {
                return std::unexpected(LiveStreamError::revision_conflict(row->id, row->revision));
            }
            continue;
        }
        if ((watermark && *watermark >= row->id) || position < boundary) {
            return std::unexpected(LiveStreamError::outside_mutable_tail(row->id));
        }
        recorded.insert_or_assign(position, *row);
    }
    return recorded;
}

// Times from just before the boundary, and present distances from the
// boundary, must not decrease with the corrections in place; gives where
// appended rows must then continue. Times and distances that are not finite
// are refused for the reasons check_appended_order gives.
std::expected<OrderEnd, LiveStreamError> check_corrected_order(const Corrections& recorded,
                                                               const TelemetryFileState& state,
                                                               std::uint64_t boundary,
                                                               std::size_t distance_channel) {
    const std::span<const std::uint64_t> ids = *state.sample_ids;
    const std::uint64_t n = state.sample_count();
    auto time_at = [&](std::uint64_t i) {
        auto it = recorded.find(i);
        return it != recorded.end() ? it->second.time : (*state.timestamps)[i];
    };
    for (std::uint64_t i = boundary == 0 ? 0 : boundary - 1; i + 1 < n; ++i) {
        const double next = time_at(i + 1);
        if (!std::isfinite(next) || next < time_at(i)) {
            return std::unexpected(LiveStreamError::timestamp_not_monotonic(ids[i + 1], next));
        }
    }
    const ChannelValues& distance = (*state.channels)[distance_channel].values;
    auto distance_at = [&](std::uint64_t i) -> std::optional<double> {
        auto it = recorded.find(i);
        if (it != recorded.end()) {
            return float_of(it->second.values[distance_channel]);
        }
        return distance.optional_float(i);
    };
    std::optional<double> last_distance;
    if (boundary > 0) {
        if (auto before = distance.present().last_at_or_before(boundary - 1)) {
            last_distance = distance.float_at(*before);
        }
    }
    for (std::uint64_t i = boundary; i < n; ++i) {
        if (const auto d = distance_at(i)) {
            if (!std::isfinite(*d) || (last_distance && *d < *last_distance)) {
                return std::unexpected(LiveStreamError::distance_not_monotonic(ids[i], *d));
            }
            last_distance = d;
        }
    }
    return OrderEnd{time_at(n - 1), last_distance};
}

// Columns have no in-place writes: a changed column is rebuilt from the first
// corrected position on, which lies within the short mutable tail.
void rebuild_column(ChannelValues& column, std::size_t channel, const Corrections& recorded,
                    std::uint64_t samples) {
    const std::uint64_t first = recorded.begin()->first;
    ChannelValues rebuilt = column.copy_range(0, first);
    for (std::uint64_t i = first; i < samples; ++i) {
        auto it = recorded.find(i);
        if (it != recorded.end()) {
            push_value(rebuilt, it->second.values[channel]);
        } else if (column.is_int()) {
            rebuilt.push_int(column.optional_int(i));
        } else {
            rebuilt.push_float(column.optional_float(i));
        }
    }
    column = std::move(rebuilt);
}

}  // namespace

std::expected<std::optional<SamplesChange>, LiveStreamError> LiveOuting::apply_corrections(
    const std::vector<const AklnSampleRow*>& rows, std::span<const AklnSampleRow> drained) {
    const std::uint64_t tail = mutable_tail_start();
    StorageWriteGuard guard = storage_.write();
    TelemetryFileState& state = guard.state();
    const std::uint64_t boundary = std::max(sealed_count_, tail);
    auto recorded = record_corrections(rows, state, boundary, watermark_);
    if (!recorded) {
        return std::unexpected(recorded.error());
    }
    if (recorded->empty()) {
        return std::nullopt;
    }
    auto end = check_corrected_order(*recorded, state, boundary, distance_channel_);
    if (!end) {
        return std::unexpected(end.error());
    }
    if (auto order = check_appended_order(drained, *end, distance_channel_); !order) {
        return std::unexpected(order.error());
    }
    return write_corrections(*recorded, state);
}

SamplesChange LiveOuting::write_corrections(const Corrections& recorded,
                                            TelemetryFileState& state) const {
    SamplesChange change;
    change.revision_before = state.revision;
    std::vector<TelemetryChannel>& channels = state.channels_for_change();
    auto& times = make_unique_value(state.timestamps);
    auto& revisions = make_unique_value(state.sample_revisions);
    std::vector<bool> changed_channels(channels.size(), false);
    for (const auto& [position, row] : recorded) {
        const AklnSampleRow before = stored_row(state, position);
        CorrectedSample corrected{position, {}};
        for (std::size_t c = 0; c < channels.size(); ++c) {
            if (same_value(before.values[c], row.values[c])) {
                continue;
            }
            corrected.channels.push_back(c);
            changed_channels[c] = true;
            std::optional<PositionRange> range;
            if (auto it = change.channel_ranges.find(c); it != change.channel_ranges.end()) {
                range = it->second;
            }
            widen(range, position);
            change.channel_ranges[c] = *range;
            if (c == distance_channel_) {
                widen(change.distance, position);
            }
            if (c == latitude_channel_ || c == longitude_channel_) {
                widen(change.position, position);
            }
        }
        if (!same_bits(before.time, row.time)) {
            times[position] = row.time;
            widen(change.timestamps, position);
        }
        if (state.video_positions && !same_optional_bits(before.video, row.video)) {
            auto& video = make_unique_value(state.video_positions);
            video[position] =
                row.video ? std::optional<VideoPosition>({std::nullopt, *row.video}) : std::nullopt;
            widen(change.video, position);
        }
        revisions[position] = row.revision;
        change.rows.emplace_back(std::move(corrected));
    }
    for (std::size_t c = 0; c < channels.size(); ++c) {
        if (changed_channels[c]) {
            rebuild_column(channels[c].values, c, recorded, state.sample_count());
        }
    }
    state.revision = grown(state.revision);
    change.revision_after = state.revision;
    return change;
}

}  // namespace kelvanor::telemetry
