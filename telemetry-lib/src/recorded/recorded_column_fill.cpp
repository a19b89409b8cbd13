// The column transfer of a recorded publication: every row of every column
// written in place, then checked once as the Rows chunks are checked.

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>

#include "telemetry-lib/recorded/recorded_receiver.hpp"
#include "telemetry-lib/telemetry_files/shared_value.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_state.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {
namespace {

static_assert(std::endian::native == std::endian::little,
              "column transfers carry the file's own little-endian columns");

constexpr const char* column_block_text = "Invalid recorded column block.";

std::unexpected<std::string> refused() {
    return std::unexpected(std::string(column_block_text));
}

// The view covers the vector's present storage, 24 bytes for three 64-bit values, and goes stale
// once the vector reallocates or is destroyed.
template <typename T>
std::span<std::uint8_t> bytes_of(std::vector<T>& values) {
    return {reinterpret_cast<std::uint8_t*>(values.data()), values.size() * sizeof(T)};
}

// Moves a part's written count on by `count`, when the block continues it.
std::expected<std::uint64_t, std::string> advance(std::uint64_t& written, std::uint64_t first,
                                                  std::uint64_t count, std::uint64_t length) {
    // Blocks must follow one another without hole or overlap. With length 100 and 40 written,
    // first 40 and count 60 are accepted and count 61 is refused. Since written never exceeds
    // length, first equal to written keeps length - first from wrapping, and comparing with that
    // difference avoids an overflow in first + count.
    if (first != written || count > length - first) {
        return refused();
    }
    written += count;
    return first;
}

// Equal neighbours are allowed, so times need not rise strictly. NaN is refused by the finite
// test, which matters because a comparison with NaN would let it through.
std::expected<void, std::string> check_timestamps(std::span<const double> timestamps) {
    double previous = -INFINITY;
    for (double t : timestamps) {
        if (!std::isfinite(t) || t < previous) {
            return std::unexpected("Recorded timestamps must be finite and ordered.");
        }
        previous = t;
    }
    return {};
}

std::expected<void, std::string> check_distance(const ChannelValues& column) {
    if (!column.is_float()) {
        return std::unexpected("Recorded distance must be floating point.");
    }
    const PresentSamples& present = column.present();
    const std::span<const double> values = column.dense_floats();
    // Spares the lookup per row when no row is absent.
    const bool every_row = present.count() == present.length();
    double previous = -INFINITY;
    for (std::uint64_t i = 0; i < values.size(); ++i) {
        // An absent row's value is skipped and leaves previous as it was, so order is judged
        // across the hole: 1.0, absent, 0.5 is refused.
        if (!every_row && !present.contains(i)) {
            continue;
        }
        if (!std::isfinite(values[i]) || values[i] < previous) {
            return std::unexpected("Recorded distance must be finite and ordered.");
        }
        previous = values[i];
    }
    return {};
}

// The lowest bit of a word is its first row: index 70 is bit 6 of word 1.
bool bit_set(const std::vector<std::uint64_t>& words, std::uint64_t index) {
    return (words[index / 64] >> (index % 64) & 1) != 0;
}

// Below this many bytes of columns, threads cost more than they save.
constexpr std::uint64_t parallel_sizing_bytes = std::uint64_t(1) << 20;

// In parallel, work runs for several parts at once, so a part may write only what belongs to it.
// start_columns reads the results straight afterwards and so depends on run_parallel returning
// once all parts are done.
template <typename F>
void for_each_part(std::size_t count, bool in_parallel, F work) {
    if (in_parallel) {
        run_parallel(count, work);
        return;
    }
    for (std::size_t i = 0; i < count; ++i) {
        work(i);
    }
}

// Back to no rows; the room the columns had stays theirs.
void empty_columns(TelemetryFileState& state) {
    make_unique_value(state.timestamps).clear();
    make_unique_value(state.sample_ids).clear();
    make_unique_value(state.sample_revisions).clear();
    for (TelemetryChannel& channel : state.channels_for_append()) {
        (void)channel.values.dense_bytes_for_fill(0);  // only empties: nothing is written
    }
}

}  // namespace

// The rows' video, as the Rows chunks carry it: a time, without a file index.
VideoPositions RecordedReceiver::video_positions_of(const ColumnFill& fill, std::uint64_t rows) {
    // Rows whose presence bit is clear keep the default entry. If no presence bitmap was sent,
    // every row gets its time.
    VideoPositions positions(rows);
    for (std::uint64_t i = 0; i < rows; ++i) {
        if (!fill.video_presence_sent || bit_set(fill.video_presence, i)) {
            positions[i] = VideoPosition{std::nullopt, fill.video_times[i]};
        }
    }
    return positions;
}

// Prepares storage that must still be without rows: all columns are sized to the header's row
// count and views of their bytes are kept in fill_, for next_column_bytes to hand out piece by
// piece.
std::expected<void, std::string> RecordedReceiver::start_columns() {
    StorageWriteGuard guard = storage_.write();
    TelemetryFileState& state = guard.state();
    if (state.sample_count() != 0) {
        return refused();
    }
    const std::uint64_t rows = header_.rows;
    ColumnFill fill;
    fill.has_video = state.video_positions != nullptr;
    std::vector<TelemetryChannel>& channels = state.channels_for_append();
    // Sized before the parts run, so that each one assigns its own element and the vector does not
    // move under them.
    fill.value_bytes.resize(channels.size());
    auto& timestamps = make_unique_value(state.timestamps);
    auto& ids = make_unique_value(state.sample_ids);
    auto& revisions = make_unique_value(state.sample_revisions);
    // The first write of fresh columns is their page faults: each column of
    // a large file is sized on a thread of its own, so that the faults are
    // served side by side.
    const std::size_t fixed_parts = 4;
    // Several parts may run out of memory at once, hence the atomic. The exception is caught
    // inside the part and carried out as this flag.
    std::atomic<bool> short_of_memory{false};
    // A row takes 8 bytes per channel plus 20 for timestamp, sample id and revision (8 + 8 + 4).
    // With 10 channels that is 100 bytes, so threads are used from 10486 rows on.
    const bool large = rows * (8 * channels.size() + 20) >= parallel_sizing_bytes;
    for_each_part(fixed_parts + channels.size(), large, [&](std::size_t part) {
        try {
            switch (part) {
                case 0:
                    timestamps.assign(rows, 0.0);
                    fill.time_bytes = bytes_of(timestamps);
                    break;
                case 1:
                    ids.assign(rows, 0);
                    fill.id_bytes = bytes_of(ids);
                    break;
                case 2:
                    revisions.assign(rows, 0);
                    fill.revision_bytes = bytes_of(revisions);
                    break;
                case 3:
                    // Without video the times stay empty. Their size of 0 then makes advance
                    // refuse any video block that has entries, and lets the completeness check
                    // pass without one.
                    if (fill.has_video) {
                        fill.video_times.assign(rows, 0.0);
                    }
                    break;
                default:
                    // Parts 0 to 3 are the fixed ones, so part 4 is channel 0.
                    fill.value_bytes[part - fixed_parts] =
                        channels[part - fixed_parts].values.dense_bytes_for_fill(rows);
            }
        } catch (const std::bad_alloc&) {
            short_of_memory = true;
        }
    });
    if (short_of_memory) {
        // Some columns may already have their full size; emptying them all keeps a half-sized
        // state from being taken for rows.
        empty_columns(state);
        return std::unexpected("Recorded columns do not fit in memory.");
    }
    const std::size_t count = channels.size();
    fill.values.assign(count, 0);
    fill.presence.resize(count);
    fill.presence_sent.assign(count, false);
    // Moving the fill leaves its views valid, as they point into the storage's columns and not
    // into the fill.
    fill_ = std::move(fill);
    return {};
}

// True only between a successful start and the first accepted block with content; before the start
// and after finish_columns it is false.
bool RecordedReceiver::columns_untouched() const {
    if (!fill_ || fill_->finished) {
        return false;
    }
    const ColumnFill& fill = *fill_;
    const auto none = [](std::uint64_t n) { return n == 0; };
    return fill.timestamps == 0 && fill.sample_ids == 0 && fill.sample_revisions == 0 &&
           fill.video_written == 0 && std::all_of(fill.values.begin(), fill.values.end(), none) &&
           std::none_of(fill.presence_sent.begin(), fill.presence_sent.end(),
                        [](bool sent) { return sent; }) &&
           !fill.gaps_sent && !fill.video_presence_sent;
}

// Takes the storage back to no rows and forgets the fill, so spans handed out earlier must not be
// written any more. failed_ is left as it is.
void RecordedReceiver::give_up_columns() {
    StorageWriteGuard guard = storage_.write();
    empty_columns(guard.state());
    fill_.reset();
}

// Returns the place where the caller writes the next block. The block counts as written as soon as
// its span is handed out, so the caller has to fill it completely before finish_columns. The first
// request sizes the columns; a refused block sets failed_, after which all further requests are
// refused.
std::expected<std::span<std::uint8_t>, std::string> RecordedReceiver::column_target(
    RecordedColumnPart part, std::uint32_t channel, std::uint64_t first, std::uint64_t count) {
    if (finished_ || failed_ || (fill_ && fill_->finished)) {
        return refused();
    }
    if (!fill_) {
        if (auto started = start_columns(); !started) {
            failed_ = true;
            return std::unexpected(started.error());
        }
    }
    auto target = next_column_bytes(part, channel, first, count);
    if (!target) {
        failed_ = true;
    }
    return target;
}

std::expected<std::span<std::uint8_t>, std::string> RecordedReceiver::next_column_bytes(
    RecordedColumnPart part, std::uint32_t channel, std::uint64_t first, std::uint64_t count) {
    ColumnFill& fill = *fill_;
    const std::uint64_t rows = header_.rows;
    // Only these two parts use the channel number; for the others it is ignored.
    const bool per_channel =
        part == RecordedColumnPart::values || part == RecordedColumnPart::presence;
    if (per_channel && channel >= fill.values.size()) {
        return refused();
    }
    // The columns stay where start_columns sized them: nothing else changes
    // them before finish_columns.
    switch (part) {
        case RecordedColumnPart::timestamps: {
            auto at = advance(fill.timestamps, first, count, rows);
            if (!at)
                return std::unexpected(at.error());
            // Counts are in elements and spans in bytes: first 1000 and count 500 give bytes 8000
            // to 11999. Revisions are 32-bit and therefore use 4 in place of 8.
            return fill.time_bytes.subspan(*at * 8, count * 8);
        }
        case RecordedColumnPart::sample_ids: {
            auto at = advance(fill.sample_ids, first, count, rows);
            if (!at)
                return std::unexpected(at.error());
            return fill.id_bytes.subspan(*at * 8, count * 8);
        }
        case RecordedColumnPart::sample_revisions: {
            auto at = advance(fill.sample_revisions, first, count, rows);
            if (!at)
                return std::unexpected(at.error());
            return fill.revision_bytes.subspan(*at * 4, count * 4);
        }
        case RecordedColumnPart::values: {
            auto at = advance(fill.values[channel], first, count, rows);
            if (!at)
                return std::unexpected(at.error());
            return fill.value_bytes[channel].subspan(*at * 8, count * 8);
        }
        case RecordedColumnPart::presence: {
            // For a bitmap, count means 64-bit words rather than rows, and the whole map comes in
            // one block: 100 rows need 2 words.
            if (fill.presence_sent[channel] || first != 0 || count != (rows + 63) / 64) {
                return refused();
            }
            fill.presence_sent[channel] = true;
            fill.presence[channel].assign(count, 0);
            return bytes_of(fill.presence[channel]);
        }
        case RecordedColumnPart::video_times: {
            // Measured against the size of the times, not the row count, because that size is 0
            // for a recording without video.
            auto at = advance(fill.video_written, first, count, fill.video_times.size());
            if (!at)
                return std::unexpected(at.error());
            return bytes_of(fill.video_times).subspan(*at * 8, count * 8);
        }
        case RecordedColumnPart::video_presence: {
            if (!fill.has_video || fill.video_presence_sent || first != 0 ||
                count != (rows + 63) / 64) {
                return refused();
            }
            fill.video_presence_sent = true;
            fill.video_presence.assign(count, 0);
            return bytes_of(fill.video_presence);
        }
        case RecordedColumnPart::gaps: {
            // The gap list comes whole and once. It may also be left out, which counts as no gaps.
            if (fill.gaps_sent || first != 0 || count > rows) {
                return refused();
            }
            fill.gaps_sent = true;
            fill.gaps.assign(count, 0);
            return bytes_of(fill.gaps);
        }
    }
    return refused();
}

// Closes the transfer after the last block. A failed check sets failed_ and cannot be tried again,
// partly because the check moves bitmaps out of the fill.
std::expected<void, std::string> RecordedReceiver::finish_columns() {
    if (finished_ || failed_ || !fill_ || fill_->finished) {
        return refused();
    }
    auto checked = check_filled_columns();
    if (!checked) {
        failed_ = true;
        return checked;
    }
    fill_->finished = true;
    // The views would go stale once the storage's columns reallocate, so they are dropped as soon
    // as no more blocks are accepted.
    fill_->time_bytes = fill_->id_bytes = fill_->revision_bytes = {};
    fill_->value_bytes.clear();
    fill_->presence.clear();
    return {};
}

// Tests the counts and gaps first, as these need no storage, and then takes the write guard to
// check and complete the columns. Video and gaps reach the state last, after the checks that can
// still refuse it.
std::expected<void, std::string> RecordedReceiver::check_filled_columns() {
    ColumnFill& fill = *fill_;
    const std::uint64_t rows = header_.rows;
    const bool complete = fill.timestamps == rows && fill.sample_ids == rows &&
                          fill.sample_revisions == rows &&
                          fill.video_written == fill.video_times.size() &&
                          std::all_of(fill.values.begin(), fill.values.end(),
                                      [rows](std::uint64_t n) { return n == rows; });
    // Being sorted, the gaps need just their last entry compared with the row count. Duplicates
    // pass here and are removed below: with 10 rows, 5, 5, 9 becomes 5, 9.
    const bool gaps_fit = std::is_sorted(fill.gaps.begin(), fill.gaps.end()) &&
                          (fill.gaps.empty() || fill.gaps.back() < rows);
    if (!complete || !gaps_fit) {
        return refused();
    }
    StorageWriteGuard guard = storage_.write();
    TelemetryFileState& state = guard.state();
    if (auto timestamps = check_timestamps(*state.timestamps); !timestamps) {
        return timestamps;
    }
    std::vector<TelemetryChannel>& channels = state.channels_for_append();
    // Presence must be set before the distance check, which relies on it to skip absent rows. A
    // channel without a bitmap keeps the presence it had after sizing.
    for (std::size_t j = 0; j < channels.size(); ++j) {
        if (fill.presence_sent[j]) {
            channels[j].values.set_present(
                PresentSamples::from_bitmap(std::move(fill.presence[j]), rows));
        }
    }
    // Requires the distance channel to be among the state's channels, since the index is used
    // directly.
    const std::size_t distance = *state.channel_index(state.mandatory_channel_names.distance());
    if (auto ordered = check_distance(channels[distance].values); !ordered) {
        return ordered;
    }
    if (fill.has_video) {
        make_unique_value(state.video_positions) = video_positions_of(fill, rows);
    }
    // Without gaps the state's discontinuities are left untouched.
    if (!fill.gaps.empty()) {
        fill.gaps.erase(std::unique(fill.gaps.begin(), fill.gaps.end()), fill.gaps.end());
        make_unique_value(state.discontinuities) = std::move(fill.gaps);
    }
    return {};
}

}  // namespace kelvanor::telemetry
