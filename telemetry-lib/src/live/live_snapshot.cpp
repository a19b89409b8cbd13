/*
 * Copies a range of a live recording in two steps, so that the storage is not locked for the whole
 * copy. LiveSnapshot::take copies the rows from the sealed count onward under one read guard and
 * remembers the bounds and the handle. into_telemetry_file later reads the earlier rows in chunks,
 * each under its own guard, and puts the remembered tail after them. The parts fit together only
 * if the rows below the sealed count stay unchanged in between.
 */
#include "telemetry-lib/live/live_snapshot.hpp"

#include <algorithm>

#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {

namespace {

// Rows copied under one read guard; a larger value takes the lock less often but holds it longer
// each time.
constexpr std::uint64_t sealed_read_chunk = 128;

// Copies the half-open range from..to. The bounds are not checked here; copy_storage_range has
// done that against the sample count.
template <typename T>
std::shared_ptr<const std::vector<T>> slice(const std::vector<T>& column, std::uint64_t from,
                                            std::uint64_t to) {
    return share_value(std::vector<T>(column.begin() + static_cast<std::ptrdiff_t>(from),
                                      column.begin() + static_cast<std::ptrdiff_t>(to)));
}

template <typename T>
void extend(std::shared_ptr<const std::vector<T>>& target, const std::vector<T>& source) {
    auto& column = make_unique_value(target);
    column.insert(column.end(), source.begin(), source.end());
}

// Moves a marker into the coordinates of a range and clamps it to the range. For 100..150, a
// marker at 120 becomes 20, one at 90 becomes 0 and one at 400 becomes 50.
std::optional<std::uint64_t> rebased_marker(std::optional<std::uint64_t> marker, std::uint64_t from,
                                            std::uint64_t to) {
    if (!marker) {
        return std::nullopt;
    }
    // The comparison comes first because the unsigned subtraction would wrap for a marker before
    // the range, and the clamp would then put it at the end instead of the start.
    const std::uint64_t relative = *marker < from ? 0 : *marker - from;
    return std::min(to - from, relative);
}

}  // namespace

// An empty range is valid: it yields a file with the same channels and description but no rows,
// which into_telemetry_file uses as its starting point.
TelemetryFileState copy_storage_range(const TelemetryFileState& source, std::uint64_t from,
                                      std::uint64_t to) {
    if (from > to || to > source.sample_count()) {
        fail_invariant("a copied sample range lies outside its file");
    }
    // The copy shares everything descriptive (names, events, metadata, video
    // files) and gets new per-sample columns.
    TelemetryFileState copy = source;
    copy.timestamps = slice(*source.timestamps, from, to);
    copy.sample_ids = slice(*source.sample_ids, from, to);
    copy.sample_revisions = slice(*source.sample_revisions, from, to);
    std::vector<TelemetryChannel> channels = *source.channels;
    for (TelemetryChannel& channel : channels) {
        channel.values = channel.values.copy_range(from, to);
    }
    copy.channels = share_value(std::move(channels));
    if (source.video_positions) {
        copy.video_positions = slice(*source.video_positions, from, to);
    }
    // The binary search relies on ascending gap positions. A gap at from is kept as 0 and one at
    // to is left out: gaps 5, 10 and 20 in the range 10..20 give just 0.
    const std::span<const std::uint64_t> gaps = source.discontinuity_list();
    std::vector<std::uint64_t> inside;
    for (auto it = std::lower_bound(gaps.begin(), gaps.end(), from); it != gaps.end() && *it < to;
         ++it) {
        inside.push_back(*it - from);
    }
    copy.discontinuities = share_value(std::move(inside));
    copy.input_boundary = rebased_marker(source.input_boundary, from, to);
    copy.derived_cache.clear();
    return copy;
}

void append_storage_content(TelemetryFileState& target, const TelemetryFileState& source) {
    // Read before the columns grow, because the source counts its gaps from its own first row: a
    // gap at 3 appended to 128 rows belongs at 131.
    const std::uint64_t offset = target.sample_count();
    extend(target.timestamps, *source.timestamps);
    extend(target.sample_ids, *source.sample_ids);
    extend(target.sample_revisions, *source.sample_revisions);
    if (!source.discontinuities->empty()) {
        auto& gaps = make_unique_value(target.discontinuities);
        for (std::uint64_t d : *source.discontinuities) {
            gaps.push_back(offset + d);
        }
    }
    std::vector<TelemetryChannel>& channels = target.channels_for_append();
    if (channels.size() != source.channels->size()) {
        fail_invariant("appended samples have other channels");
    }
    for (std::size_t i = 0; i < channels.size(); ++i) {
        if (!channels[i].values.append((*source.channels)[i].values)) {
            fail_invariant("appended samples change a channel's kind");
        }
    }
    if (target.video_positions && source.video_positions) {
        extend(target.video_positions, *source.video_positions);
    }
}

LiveSnapshot LiveSnapshot::take(const StorageHandle& storage, std::uint64_t sealed_count,
                                std::uint64_t range_start, std::uint64_t range_end) {
    const StorageReadGuard guard = storage.read();
    const TelemetryFileState& state = guard.state();
    // With 1000 samples, 900 of them sealed, and a requested range of 800..2000, end is 1000, base
    // is 800 and tail_start is 900. 100 rows are copied now and 100 are left for later. Taking
    // base from end also keeps the bounds of the clamp in order.
    const std::uint64_t end = std::min(range_end, state.sample_count());
    const std::uint64_t base = std::min(range_start, end);
    const std::uint64_t tail_start = std::clamp(sealed_count, base, end);
    LiveSnapshot snapshot(copy_storage_range(state, tail_start, end), storage);
    // The copied tail has its own boundary relative to tail_start, so the marker for the whole
    // range is worked out separately from base.
    snapshot.marker_ = rebased_marker(state.input_boundary, base, end);
    snapshot.base_ = base;
    snapshot.tail_start_ = tail_start;
    return snapshot;
}

TelemetryFile LiveSnapshot::into_telemetry_file() && {
    TelemetryFileState result = copy_storage_range(content_, 0, 0);
    // Replaces the boundary of the empty copy, which was clamped to 0.
    result.input_boundary = marker_;
    const std::uint64_t total = tail_start_ - base_ + content_.sample_count();
    make_unique_value(result.timestamps).reserve(total);
    for (std::uint64_t b = base_; b < tail_start_; b += sealed_read_chunk) {
        const std::uint64_t e = std::min(b + sealed_read_chunk, tail_start_);
        // The guard lives only inside the lambda, so appending happens with the lock released.
        TelemetryFileState chunk = [&] {
            const StorageReadGuard guard = storage_.read();
            return copy_storage_range(guard.state(), b, e);
        }();
        append_storage_content(result, chunk);
    }
    append_storage_content(result, content_);
    result.derived_cache.clear();
    return TelemetryFile::from_state(std::move(result));
}

}  // namespace kelvanor::telemetry
