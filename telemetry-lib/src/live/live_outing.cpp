/*
 * Keeps one live stream's state and turns each incoming frame into changes of a shared telemetry
 * storage plus an outcome for the caller. After create, a frame passes through apply_frame: its
 * sequence is checked, apply_message picks the handler for its kind, and after_frame runs only if
 * that succeeded. Sample ids below next_sample_id_ are settled; from there on, rows wait in
 * pending_ and announced holes in gaps_ until they join up. A new epoch enters through
 * accept_header and then needs a state snapshot before other messages are taken.
 */
#include "telemetry-lib/live/live_outing.hpp"

#include <limits>

#include "telemetry-lib/live/stream_header_check.hpp"
#include "telemetry-lib/telemetry_files/internal_failure.hpp"

namespace kelvanor::telemetry {

namespace {

constexpr std::uint64_t largest_id = std::numeric_limits<std::uint64_t>::max();
// An end frame with this scope closes the outing for good; with another scope, a new epoch may
// still follow.
constexpr std::uint32_t session_scope = 1;

// The header fields a new epoch must keep.
bool same_schema(const AklnStreamHeader& a, const AklnStreamHeader& b) {
    // Name, metadata and finish point are left out, so a difference in them does not refuse an
    // epoch.
    return a.protocol == b.protocol && a.schema_fingerprint == b.schema_fingerprint &&
           a.channels == b.channels && a.mandatory_channel_names == b.mandatory_channel_names &&
           a.start_time_microseconds == b.start_time_microseconds && a.is_exact == b.is_exact &&
           a.has_video == b.has_video;
}

}  // namespace

// Sets only the header and storage; create must still fill in the channel indexes, the first
// expected id and the lap trackers.
LiveOuting::LiveOuting(AklnStreamHeader header, StorageHandle storage)
    : header_(std::move(header)), storage_(std::move(storage)) {}

std::expected<LiveOuting, LiveStreamError> LiveOuting::create(const AklnStreamHeader& header) {
    auto channels = check_stream_header(header);
    if (!channels) {
        return std::unexpected(channels.error());
    }
    TelemetryStreamParts parts = TelemetryStreamParts::with_names(header.mandatory_channel_names);
    parts.display_name = header.name;
    if (header.start_time_microseconds) {
        parts.start_time = start_time_from_microseconds(*header.start_time_microseconds);
    }
    if (header.finish_point) {
        parts.finish_point = Point{header.finish_point->lat, header.finish_point->lon};
    }
    parts.metadata = Metadata(header.metadata.begin(), header.metadata.end());
    parts.is_exact = header.is_exact;
    parts.has_video = header.has_video;
    parts.channels = std::move(*channels);
    auto file = TelemetryFile::from_stream_parts(std::move(parts));
    if (!file) {
        // The header checks above admit only what a stream file can hold.
        fail_invariant("a checked live header could not make a file");
    }
    LiveOuting outing(header, file->storage());
    {
        StorageWriteGuard guard = outing.storage_.write();
        // No sample is sealed yet. after_frame moves this boundary on to sealed_count_, and
        // closing the outing clears it.
        guard->input_boundary = 0;
        const MandatoryChannelNames& names = guard->mandatory_channel_names;
        // Dereferenced unchecked, so a checked header must provide the distance channel. Latitude
        // and longitude may be absent; append_rows reports a position range only when both exist.
        outing.distance_channel_ = *guard->channel_index(names.distance());
        outing.latitude_channel_ = guard->channel_index(names.latitude());
        outing.longitude_channel_ = guard->channel_index(names.longitude());
    }
    outing.next_sample_id_ = header.first_sample_id;
    outing.file_ =
        std::make_shared<const TelemetryFile>(TelemetryFile::from_storage(outing.storage_));
    std::optional<Point> finish;
    if (header.finish_point) {
        finish = Point{header.finish_point->lat, header.finish_point->lon};
    }
    outing.lap_tracker_ =
        GapLapTracker::create(outing.storage_, nullptr, finish, outing.producer_laps_);
    outing.sealed_tracker_ = outing.lap_tracker_;
    return outing;
}

std::expected<bool, LiveStreamError> LiveOuting::accept_header(const AklnStreamHeader& header) {
    // Tested before closed_, so repeating the current header is harmless even after the outing has
    // closed.
    if (header == header_) {
        return false;
    }
    if (closed_) {
        return std::unexpected(LiveStreamError::stream_ended());
    }
    if (header.logical_session_id != header_.logical_session_id) {
        return std::unexpected(LiveStreamError::session_changed());
    }
    if (header.stream_epoch_id == header_.stream_epoch_id) {
        return std::unexpected(LiveStreamError::second_header());
    }
    if (!same_schema(header, header_)) {
        return std::unexpected(LiveStreamError::schema_changed());
    }
    // The next id does not move back: with 320 expected, a first id of 100 leaves 320, while 500
    // skips 320 to 499.
    next_sample_id_ = std::max(next_sample_id_, header.first_sample_id);
    header_ = header;
    ++producer_laps_.generation;
    // With no last sequence, the new epoch may start its numbering anywhere.
    last_sequence_.reset();
    ended_ = false;
    await_checkpoint();
    return true;
}

// Forgets waiting rows and gaps and blocks everything but a snapshot. The pending discontinuity
// makes drain start a new segment at the next appended row.
void LiveOuting::await_checkpoint() {
    pending_.clear();
    gaps_.clear();
    discontinuity_pending_ = true;
    awaiting_checkpoint_ = true;
}

LiveFrameOutcome LiveOuting::outcome() const {
    LiveFrameOutcome outcome;
    fill_lap_fields(outcome);
    return outcome;
}

// Changes nothing. After sequence 7, 8 passes, 10 is refused as a gap unless it is a snapshot, and
// 7 is refused even for a snapshot.
std::expected<void, LiveStreamError> LiveOuting::check_sequence(const AklnFrame& frame) const {
    const bool checkpoint = std::holds_alternative<AklnStateSnapshot>(frame.message);
    if (ended_) {
        return std::unexpected(LiveStreamError::stream_ended());
    }
    if (awaiting_checkpoint_ && !checkpoint) {
        return std::unexpected(LiveStreamError::awaiting_checkpoint());
    }
    if (last_sequence_) {
        // This test must come before the subtraction below, which is unsigned and would wrap for
        // an older frame.
        if (frame.sequence <= *last_sequence_) {
            return std::unexpected(
                LiveStreamError::sequence_regressed(frame.sequence, *last_sequence_));
        }
        if (frame.sequence - *last_sequence_ > 1 && !checkpoint) {
            return std::unexpected(
                LiveStreamError::sequence_gap(*last_sequence_ + 1, frame.sequence));
        }
    }
    return {};
}

std::expected<LiveFrameOutcome, LiveStreamError> LiveOuting::apply_frame(const AklnFrame& frame) {
    if (const auto* header = std::get_if<AklnStreamHeader>(&frame.message)) {
        // A repeated identical header does not count in the sequence; a different one has to go
        // through accept_header.
        if (*header != header_) {
            return std::unexpected(LiveStreamError::second_header());
        }
        return outcome();
    }
    if (auto sequence = check_sequence(frame); !sequence) {
        return std::unexpected(sequence.error());
    }
    // append_rows widens this range, so it is cleared first to let after_frame report only the
    // segments this frame started.
    pending_segment_starts_.reset();
    auto applied = apply_message(frame.message);
    // A refused frame leaves last_sequence_ alone, so a frame with the same number can still be
    // accepted.
    if (applied) {
        after_frame(frame.sequence, *applied);
    }
    return applied;
}

std::expected<LiveFrameOutcome, LiveStreamError> LiveOuting::apply_message(
    const AklnMessage& message) {
    if (const auto* samples = std::get_if<AklnSamples>(&message)) {
        auto change = apply_samples(samples->rows);
        if (!change) {
            return std::unexpected(change.error());
        }
        LiveFrameOutcome result = outcome();
        result.samples = std::move(*change);
        return result;
    }
    if (const auto* gap = std::get_if<AklnGap>(&message)) {
        return apply_gap(*gap);
    }
    if (const auto* mark = std::get_if<AklnWatermark>(&message)) {
        return apply_watermark(*mark);
    }
    if (const auto* snapshot = std::get_if<AklnStateSnapshot>(&message)) {
        return apply_checkpoint(*snapshot);
    }
    if (const auto* delta = std::get_if<AklnTimingDelta>(&message)) {
        LiveFrameOutcome result = outcome();
        result.timing_delta = *delta;
        apply_producer_timing(
            producer_laps_.apply_timings(delta->newly_completed, delta->current_lap), result);
        return result;
    }
    if (const auto* end = std::get_if<AklnEnd>(&message)) {
        return apply_end(*end);
    }
    // The last remaining kind: std::get throws if a message type is added without its own branch
    // above.
    return apply_events(std::get<AklnEvents>(message));
}

// Keeps gaps_ as separate ranges that neither overlap nor touch, keyed by first id. With 5–9 and
// 20–25 stored, adding 10–19 absorbs both and leaves 5–25.
void LiveOuting::merge_gap(std::uint64_t first, std::uint64_t last, bool discontinuity) {
    auto it = gaps_.upper_bound(first);
    // The range starting at or before `first` may reach into the new one; since ranges are
    // disjoint, stepping back once is enough.
    if (it != gaps_.begin()) {
        --it;
    }
    while (it != gaps_.end()) {
        const std::uint64_t start = it->first;
        const std::uint64_t end = it->second.last;
        // The comparisons with largest_id keep the additions from wrapping to zero.
        const bool touches_below = end == largest_id || end + 1 >= first;
        const bool touches_above = last == largest_id || start <= last + 1;
        if (!touches_above) {
            break;
        }
        if (!touches_below) {
            ++it;
            continue;
        }
        first = std::min(first, start);
        last = std::max(last, end);
        // One discontinuity marks the whole merged range, so the row after it starts a new
        // segment.
        discontinuity = discontinuity || it->second.discontinuity;
        it = gaps_.erase(it);
    }
    gaps_[first] = LiveGapRange{last, discontinuity};
}

std::expected<LiveFrameOutcome, LiveStreamError> LiveOuting::apply_gap(const AklnGap& gap) {
    if (gap.last < gap.first) {
        return std::unexpected(LiveStreamError::invalid_gap_range());
    }
    LiveFrameOutcome result = outcome();
    // A gap wholly below the next id adds no range, since those ids are settled; it is still
    // reported.
    if (gap.last >= next_sample_id_) {
        // Merging may absorb neighbouring ranges, so undoing a refused append needs the whole map
        // back, not just the new range removed.
        const auto before = gaps_;
        merge_gap(gap.first, gap.last, gap.reason != 0);
        auto change = append_ready_rows();
        if (!change) {
            gaps_ = before;
            return std::unexpected(change.error());
        }
        result.samples = std::move(*change);
    }
    // A gap that cannot be passed yet stays in gaps_, but rows held inside it are dropped now.
    // This waits until the append has succeeded, so a refusal loses no rows.
    for (auto it = pending_.lower_bound(gap.first);
         it != pending_.end() && it->first <= gap.last;) {
        it = pending_.erase(it);
    }
    result.gap = gap;
    return result;
}

// Finds the first id up to `through` that is neither held nor in a gap. With next id 10, rows 10
// and 11 held and a gap 12–14, a `through` of 15 walks 10, 11, 12, 15 and returns 15.
std::optional<std::uint64_t> LiveOuting::first_unresolved(std::uint64_t through) const {
    std::uint64_t i = next_sample_id_;
    if (through < i) {
        return std::nullopt;
    }
    while (true) {
        if (pending_.contains(i)) {
            if (i == through) {
                return std::nullopt;
            }
            ++i;
            continue;
        }
        auto it = gaps_.upper_bound(i);
        if (it == gaps_.begin()) {
            return i;
        }
        --it;
        if (it->second.last < i) {
            return i;
        }
        // Returning here also keeps the addition below from overflowing, because the range then
        // ends below `through`.
        if (it->second.last >= through) {
            return std::nullopt;
        }
        i = it->second.last + 1;
    }
}

std::expected<LiveFrameOutcome, LiveStreamError> LiveOuting::apply_watermark(
    const AklnWatermark& mark) {
    if (auto unresolved = first_unresolved(mark.through)) {
        return std::unexpected(
            LiveStreamError::unresolved_below_watermark(mark.through, *unresolved));
    }
    auto change = append_ready_rows();
    if (!change) {
        return std::unexpected(change.error());
    }
    // Set only after the append succeeds, and never lowered: record_corrections refuses newer
    // revisions of ids at or below it.
    watermark_ = std::max(watermark_.value_or(0), mark.through);
    LiveFrameOutcome result = outcome();
    result.samples = std::move(*change);
    return result;
}

LiveFrameOutcome LiveOuting::apply_checkpoint(const AklnStateSnapshot& snapshot) {
    // With next id 40 and `through` 99, the next id becomes 100 and held rows up to 99 go. A gap
    // 95–120 stays, and drain passes it later.
    if (snapshot.through && *snapshot.through >= next_sample_id_) {
        const std::uint64_t through = *snapshot.through;
        next_sample_id_ = through == largest_id ? largest_id : through + 1;
        pending_.erase(pending_.begin(), pending_.upper_bound(through));
        std::erase_if(gaps_, [&](const auto& entry) { return entry.second.last <= through; });
        // The skipped ids have no rows in the file, so the next row must not join the previous
        // segment.
        discontinuity_pending_ = true;
    }
    if (snapshot.watermark) {
        watermark_ = std::max(watermark_.value_or(0), *snapshot.watermark);
        pending_.erase(pending_.begin(), pending_.upper_bound(*snapshot.watermark));
    }
    // Rows now waiting at the next id are not appended here; a later samples, gap or watermark
    // frame drains them.
    awaiting_checkpoint_ = false;
    LiveFrameOutcome result = outcome();
    result.state_snapshot = snapshot;
    apply_producer_timing(
        producer_laps_.apply_timings(snapshot.completed_laps, snapshot.current_lap), result);
    return result;
}

std::expected<LiveFrameOutcome, LiveStreamError> LiveOuting::apply_end(const AklnEnd& end) {
    // Each id up to the end must be settled: with next id 100, an end at 99 is accepted and one at
    // 100 refused.
    if (end.through >= next_sample_id_) {
        return std::unexpected(
            LiveStreamError::unresolved_before_end(end.through, next_sample_id_));
    }
    LiveFrameOutcome result = outcome();
    if (end.scope == session_scope) {
        finish_laps(result, true);
        closed_ = true;
    }
    watermark_ = std::max(watermark_.value_or(0), end.through);
    // Blocks further frames until accept_header takes a new epoch, which it refuses once closed_
    // is set.
    ended_ = true;
    return result;
}

std::expected<LiveFrameOutcome, LiveStreamError> LiveOuting::apply_events(
    const AklnEvents& events) {
    // This write hold ends on return, before after_frame takes its own.
    StorageWriteGuard guard = storage_.write();
    auto added = guard->events.insert_many(events.events);
    if (!added) {
        return std::unexpected(LiveStreamError::invalid_event(added.error()));
    }
    LiveFrameOutcome result = outcome();
    result.events = std::move(*added);
    return result;
}

void LiveOuting::after_frame(std::uint64_t sequence, LiveFrameOutcome& result) {
    last_sequence_ = sequence;
    if (result.samples) {
        update_laps_after_samples(result.samples, result);
    }
    {
        StorageWriteGuard guard = storage_.write();
        // A session end closes the outing within this same frame, so the boundary must be cleared
        // here rather than set again.
        if (closed_) {
            guard->input_boundary.reset();
        } else {
            guard->input_boundary = sealed_count_;
        }
        if (pending_segment_starts_) {
            const std::span<const std::uint64_t> all = guard->discontinuity_list();
            for (std::uint64_t d : all) {
                // The range only spans the first and last new start, so the stored list gives the
                // exact positions: for 120–150, a list of 40, 120, 150 yields 120 and 150.
                if (d >= pending_segment_starts_->first && d <= pending_segment_starts_->last) {
                    result.discontinuities.push_back(d);
                }
            }
        }
    }
    fill_lap_fields(result);
}

// Closes the outing without an end frame. Repeated calls only return the current outcome, and rows
// still waiting are discarded without reaching the file.
LiveFrameOutcome LiveOuting::finish() {
    if (closed_) {
        return outcome();
    }
    LiveFrameOutcome result;
    finish_laps(result, false);
    closed_ = true;
    storage_.write()->input_boundary.reset();
    ended_ = true;
    pending_.clear();
    fill_lap_fields(result);
    return result;
}

// Unlike finish, this sets neither closed_ nor ended_, so later frames can still be applied and
// after_frame then restores the boundary. Dropped waiting rows must be sent again or covered by a
// gap or snapshot.
LiveFrameOutcome LiveOuting::stop_reception() {
    if (!closed_) {
        pending_.clear();
        storage_.write()->input_boundary.reset();
    }
    return outcome();
}

LiveSnapshot LiveOuting::snapshot_range(std::uint64_t first, std::uint64_t last) const {
    return LiveSnapshot::take(storage_, sealed_count_, first, last);
}

LiveSnapshot LiveOuting::snapshot() const {
    return snapshot_range(0, largest_id);
}

}  // namespace kelvanor::telemetry
