/*
 * Rebuilds a telemetry file from a recorded header and the chunks that follow it.
 * RecordedReceiver::begin checks the header, opens an empty file and reserves room; apply_chunk
 * then decodes one chunk at a time and appends its rows, inserts its events or closes the file.
 * Rows must come in order and without holes, since a chunk has to start at the row count reached
 * so far. The end chunk succeeds only when the row and event totals equal those of the header, and
 * after it further chunks are refused. Row chunks are checked in full before the file changes, so
 * a refused one leaves the stored rows as they were.
 */
#include "telemetry-lib/recorded/recorded_receiver.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <new>
#include <set>

#include "live/live_column_room.hpp"
#include "telemetry-lib/live/stream_header_check.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/telemetry_files/derived_files.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"
#include "util/backed_reserve.hpp"
#include "util/run_parallel.hpp"

namespace kelvanor::telemetry {

namespace {

constexpr const char* row_dimensions_text = "Invalid recorded row dimensions.";
// Columns are sized for the announced rows up front only within this many
// bytes; a larger (or forged) announcement grows as rows actually arrive.
constexpr std::uint64_t reservation_limit_bytes = std::uint64_t(512) << 20;
constexpr std::uint64_t per_row_bytes = 8 + 8 + 4;  // timestamp, id, revision
constexpr std::uint64_t reservation_bytes_per_thread = std::uint64_t(1) << 20;

bool names_a_channel(const AklnStreamHeader& stream, const ChannelName& name) {
    return std::any_of(stream.channels.begin(), stream.channels.end(),
                       [&](const AklnChannel& channel) { return channel.name == name; });
}

// Runs before the rest of the header is looked at. The channel limit also bounds the linear name
// searches made later for mandatory names and source units.
std::expected<void, std::string> check_header_shape(const RecordedHeader& header) {
    if (header.format != recorded_format_tag ||
        header.stream.channels.size() > recorded_channel_limit) {
        return std::unexpected("Unsupported recorded publication.");
    }
    return {};
}

// Builds a file with the stream's channels and descriptive fields but no rows. The announced row
// and event counts play no part here; they are enforced as chunks arrive.
std::expected<TelemetryFile, std::string> empty_file_of(const RecordedHeader& header) {
    const AklnStreamHeader& stream = header.stream;
    auto channels = check_stream_header(stream);
    if (!channels) {
        return std::unexpected(channels.error().text());
    }
    // A mandatory name without a channel would leave a mapping pointing at a column that does not
    // exist, so it is refused before the file is built.
    for (const ChannelName& name : stream.mandatory_channel_names.names()) {
        if (!names_a_channel(stream, name)) {
            return std::unexpected("Recorded mapping refers to a missing channel.");
        }
    }
    TelemetryStreamParts parts = TelemetryStreamParts::with_names(stream.mandatory_channel_names);
    parts.display_name = stream.name;
    if (stream.start_time_microseconds) {
        parts.start_time = start_time_from_microseconds(*stream.start_time_microseconds);
    }
    if (stream.finish_point) {
        parts.finish_point = Point{stream.finish_point->lat, stream.finish_point->lon};
    }
    parts.source = header.source;
    parts.metadata = Metadata(stream.metadata.begin(), stream.metadata.end());
    parts.is_exact = stream.is_exact;
    parts.has_video = stream.has_video;
    // These are the channels that check_stream_header returned, not the descriptions in the header
    // itself.
    parts.channels = std::move(*channels);
    auto file = TelemetryFile::from_stream_parts(std::move(parts));
    if (!file) {
        return std::unexpected(file.error().message);
    }
    return *file;
}

// Source units only where the file asks for them, and no more than channels.
std::expected<void, std::string> check_source_unit_shape(const RecordedHeader& header,
                                                         const RecordedConfiguration& config) {
    if (config.channel_units.size() > header.stream.channels.size() ||
        (!config.requires_import_units &&
         (!config.channel_units.empty() || config.time_unit.has_value()))) {
        return std::unexpected("Invalid recorded source-unit metadata.");
    }
    return {};
}

std::expected<SourceUnits, std::string> source_units_of(const RecordedHeader& header,
                                                        const RecordedConfiguration& config) {
    SourceUnits units;
    units.time = config.time_unit;
    for (const auto& [name, unit] : config.channel_units) {
        // emplace reports false when the name is already in the map, which is how a channel listed
        // twice is caught; the map alone would silently keep the first unit.
        if (!names_a_channel(header.stream, name) || !units.channels.emplace(name, unit).second) {
            return std::unexpected(
                "Recorded source units refer to an unknown or duplicate channel.");
        }
    }
    return units;
}

// Applies role assignments and source units to the empty file. Everything that can be refused is
// settled before the write lock is taken, so the block under the lock just stores results.
std::expected<TelemetryFile, std::string> configured_file(TelemetryFile file,
                                                          const RecordedHeader& header,
                                                          const RecordedConfiguration& config) {
    if (auto shape = check_source_unit_shape(header, config); !shape) {
        return std::unexpected(shape.error());
    }
    auto bound = with_assignments(file, config.assignments);
    if (!bound) {
        return std::unexpected(bound.error().text());
    }
    // The mandatory names occur twice in a header, directly in the stream and indirectly through
    // the assignments. Both must lead to the same mapping, or the file would depend on which one
    // is believed.
    if (bound->mandatory_channel_names() != header.stream.mandatory_channel_names) {
        return std::unexpected("Recorded assignments disagree with semantic mappings.");
    }
    auto units = source_units_of(header, config);
    if (!units) {
        return std::unexpected(units.error());
    }
    {
        StorageWriteGuard guard = bound->storage().write();
        // Binding roles indexes the file as if it were built whole, but this
        // one grows row by row: of the rows sharing a distance (a car standing
        // still), the first keeps it.
        guard->distance_index.keep = DistanceIndex::Keep::First;
        // The units are stored even when the map is empty and there is no time unit, because their
        // presence alone is what configuration_of later reads back as requires_import_units.
        if (config.requires_import_units) {
            guard->source_units = std::move(*units);
        }
    }
    return *bound;
}

// The checks of a Rows chunk against the file, in the order their texts are
// reported; nothing changes here.
std::expected<void, std::string> check_dimensions(const RecordedRows& rows,
                                                  const TelemetryFileState& state,
                                                  std::uint64_t header_rows) {
    const std::uint64_t n = rows.timestamps.size();
    const std::uint64_t c = rows.columns.size();
    // A chunk must continue exactly where the file ends: with 1000 rows stored and 1500 announced,
    // it has to start at row 1000 and may bring at most 500. The order of the tests matters too,
    // as start_row is known to equal the stored count before n is added to it, so the sum cannot
    // wrap.
    const bool shaped = n >= 1 && n <= recorded_rows_per_chunk_cap &&
                        rows.start_row == state.sample_count() &&
                        n * c <= recorded_values_per_chunk && rows.start_row + n <= header_rows &&
                        rows.sample_ids.size() == n && rows.sample_revisions.size() == n &&
                        c == state.channels->size() &&
                        rows.video.has_value() == (state.video_positions != nullptr) &&
                        (!rows.video || rows.video->size() == n);
    if (!shaped) {
        return std::unexpected(row_dimensions_text);
    }
    for (const ChannelValues& column : rows.columns) {
        // append_rows adds whole columns without looking at their lengths, so a short one would
        // shift the later rows of that channel against the others.
        if (column.size() != n) {
            return std::unexpected(row_dimensions_text);
        }
    }
    for (std::uint64_t gap : rows.gaps) {
        // Gaps are row numbers in the whole file, not in the chunk. A chunk of 200 rows starting
        // at 1000 accepts 1000 to 1199.
        if (gap < rows.start_row || gap >= rows.start_row + n) {
            return std::unexpected(row_dimensions_text);
        }
    }
    return {};
}

std::expected<void, std::string> check_timestamps(const RecordedRows& rows,
                                                  const TelemetryFileState& state) {
    // Starting from minus infinity lets the first row of an empty file have any finite time; later
    // chunks are compared with the last stored row.
    double previous = state.timestamps->empty() ? -INFINITY : state.timestamps->back();
    for (double t : rows.timestamps) {
        // Equal neighbouring times pass. The test for finite values is needed on its own because a
        // comparison with NaN is false and would let it through.
        if (!std::isfinite(t) || t < previous) {
            return std::unexpected("Recorded timestamps must be finite and ordered.");
        }
        previous = t;
    }
    return {};
}

// The last present distance of the chunk, or the one carried in.
std::expected<std::optional<double>, std::string> check_distance(
    const ChannelValues& column, std::optional<double> last_distance) {
    if (!column.is_float()) {
        return std::unexpected("Recorded distance must be floating point.");
    }
    // Rows without a distance are skipped and do not interrupt the order. With 120.5 carried in,
    // the column absent, 120.5, 121.0 passes and returns 121.0, while 120.4 is refused. A chunk
    // without any distance hands back the value it was given.
    for (std::uint64_t i = 0; i < column.size(); ++i) {
        if (!column.is_present(i)) {
            continue;
        }
        const double d = column.float_at(i);
        if (!std::isfinite(d) || (last_distance && d < *last_distance)) {
            return std::unexpected("Recorded distance must be finite and ordered.");
        }
        last_distance = d;
    }
    return last_distance;
}

std::expected<void, std::string> check_kinds(const RecordedRows& rows,
                                             const TelemetryFileState& state) {
    // Indexes the file's channels by the chunk's columns, so check_dimensions must have confirmed
    // that the counts agree.
    for (std::size_t j = 0; j < rows.columns.size(); ++j) {
        if (rows.columns[j].kind() != (*state.channels)[j].values.kind()) {
            return std::unexpected("Recorded channel type changed.");
        }
    }
    return {};
}

// Adds a chunk to all row columns without any checks of its own; check_rows must have accepted it
// first. All columns have to grow in the same write hold, or readers could see rows with parts
// missing.
void append_rows(TelemetryFileState& state, RecordedRows& rows) {
    std::vector<TelemetryChannel>& channels = state.channels_for_append();
    for (std::size_t j = 0; j < channels.size(); ++j) {
        channels[j].values.append(rows.columns[j]);
    }
    auto& timestamps = make_unique_value(state.timestamps);
    timestamps.insert(timestamps.end(), rows.timestamps.begin(), rows.timestamps.end());
    auto& ids = make_unique_value(state.sample_ids);
    ids.insert(ids.end(), rows.sample_ids.begin(), rows.sample_ids.end());
    auto& revisions = make_unique_value(state.sample_revisions);
    revisions.insert(revisions.end(), rows.sample_revisions.begin(), rows.sample_revisions.end());
    if (!rows.gaps.empty()) {
        // Gaps may arrive unordered and repeated: 1005, 1002, 1005 becomes 1002, 1005. As they lie
        // within their chunk and chunks follow one another, sorting each chunk's gaps is enough to
        // keep those appended here ascending across chunks.
        std::sort(rows.gaps.begin(), rows.gaps.end());
        rows.gaps.erase(std::unique(rows.gaps.begin(), rows.gaps.end()), rows.gaps.end());
        auto& discontinuities = make_unique_value(state.discontinuities);
        discontinuities.insert(discontinuities.end(), rows.gaps.begin(), rows.gaps.end());
    }
    if (rows.video) {
        auto& positions = make_unique_value(state.video_positions);
        // A row without a video time still adds an empty entry, so that the index of a position
        // stays the row number.
        for (const std::optional<double>& time : *rows.video) {
            positions.push_back(
                time ? std::optional<VideoPosition>(VideoPosition{std::nullopt, *time})
                     : std::nullopt);
        }
    }
}

void reserve_rows(TelemetryFileState& state, std::uint64_t rows) {
    // Counts 8 bytes per channel value on top of the fixed columns. With 100 channels a row comes
    // to 820 bytes, so up to 654720 rows are reserved for up front.
    const std::uint64_t row_bytes = per_row_bytes + 8 * state.channels->size();
    // Dividing the limit instead of multiplying the rows avoids an overflow with a huge announced
    // count, and it makes the product further down fit as well.
    if (rows == 0 || rows > reservation_limit_bytes / row_bytes) {
        return;
    }
    // Only a head start: without the room the columns grow as rows arrive.
    // The room is backed by memory now, before the file is shared, so that no
    // chunk's append waits for fresh pages while it holds the write lock (the
    // columns cross page boundaries together, hundreds of faults at once).
    try {
        std::vector<TelemetryChannel>& channels = state.channels_for_append();
        std::atomic<bool> short_of_memory{false};
        // A thread costs about as much to start as backing a few hundred KiB,
        // so a small reservation is shared among fewer threads than cores.
        const std::size_t groups = static_cast<std::size_t>(std::clamp<std::uint64_t>(
            rows * row_bytes / reservation_bytes_per_thread, 1, channels.size()));
        run_parallel(groups, [&](std::size_t group) {
            // Steps through the columns by the number of groups, so no two groups touch the same
            // one. With 7 groups the first takes columns 0, 7, 14 and so on.
            for (std::size_t j = group; j < channels.size(); j += groups) {
                try {
                    channels[j].values.reserve(rows);
                } catch (const std::bad_alloc&) {
                    // The failure is noted in a flag so that the exception does not leave the
                    // worker. Several groups may set it at once, hence the atomic.
                    short_of_memory = true;
                }
            }
        });
        // Columns that did get their room keep it; the remaining reservations are skipped when
        // memory is already short.
        if (short_of_memory) {
            return;
        }
        reserve_backed(make_unique_value(state.timestamps), rows);
        reserve_backed(make_unique_value(state.sample_ids), rows);
        reserve_backed(make_unique_value(state.sample_revisions), rows);
    } catch (const std::bad_alloc&) {
        return;
    }
}

// Measures from the lock being held to the end of the scope; declared after
// the guard, so it stops just before the guard lets go.
class LockHoldTimer {
  public:
    explicit LockHoldTimer(std::chrono::nanoseconds& hold)
        : hold_(hold), start_(std::chrono::steady_clock::now()) {}
    // Overwrites the target instead of adding to it, so it holds the duration of the latest write
    // hold.
    ~LockHoldTimer() { hold_ = std::chrono::steady_clock::now() - start_; }
    LockHoldTimer(const LockHoldTimer&) = delete;
    LockHoldTimer& operator=(const LockHoldTimer&) = delete;

  private:
    // Refers to the caller's variable, which must outlive the timer because it is written in the
    // destructor.
    std::chrono::nanoseconds& hold_;
    std::chrono::steady_clock::time_point start_;
};

}  // namespace

// Turns a header into the storage of an empty file, without reserving rows or marking the file as
// unfinished; RecordedReceiver::begin does both afterwards.
std::expected<StorageHandle, std::string> open_recorded_file(const RecordedHeader& header) {
    if (auto shape = check_header_shape(header); !shape) {
        return std::unexpected(shape.error());
    }
    auto file = empty_file_of(header);
    if (!file) {
        return std::unexpected(file.error());
    }
    // Without a configuration the mapping from the stream header stands alone, and the file is
    // used as it was built.
    if (!header.configuration) {
        return file->storage();
    }
    auto configured = configured_file(std::move(*file), header, *header.configuration);
    if (!configured) {
        return std::unexpected(configured.error());
    }
    return configured->storage();
}

RecordedReceiver::RecordedReceiver(RecordedHeader header, StorageHandle storage)
    : header_(std::move(header)), storage_(std::move(storage)) {}

std::expected<RecordedReceiver, std::string> RecordedReceiver::begin(RecordedHeader header) {
    auto storage = open_recorded_file(header);
    if (!storage) {
        return std::unexpected(storage.error());
    }
    {
        StorageWriteGuard guard = storage->write();
        // Set for as long as chunks are arriving; apply_end clears it once the totals match.
        guard->input_boundary = 0;
        reserve_rows(guard.state(), header.rows);
    }
    // The header is moved only here, after its row count has served for the reservation. The
    // receiver keeps it to check the chunks against the announced totals.
    return RecordedReceiver(std::move(header), std::move(*storage));
}

// Returns an empty optional after a chunk of rows or events and the finished storage after the end
// chunk, so a caller can go on until it receives a handle.
std::expected<std::optional<StorageHandle>, std::string> RecordedReceiver::apply_chunk(
    std::span<const std::uint8_t> bytes) {
    // Cleared before anything can fail, so a chunk refused without taking the write lock reports a
    // hold of zero and not that of the chunk before it.
    last_write_hold_ = std::chrono::nanoseconds(0);
    // The size is tested before decoding, so an oversized chunk costs no decoding work.
    if (finished_ || bytes.size() > recorded_chunk_byte_limit) {
        return std::unexpected("Invalid recorded chunk boundary.");
    }
    auto chunk = read_recorded_chunk(bytes);
    if (!chunk) {
        return std::unexpected(chunk.error());
    }
    if (auto* rows = std::get_if<RecordedRows>(&*chunk)) {
        auto applied = apply_rows(*rows);
        if (!applied) {
            return std::unexpected(applied.error());
        }
        return std::nullopt;
    }
    if (const auto* events = std::get_if<RecordedEvents>(&*chunk)) {
        auto applied = apply_events(*events);
        if (!applied) {
            return std::unexpected(applied.error());
        }
        return std::nullopt;
    }
    // Neither rows nor events were found, so this is the end chunk.
    auto completed = apply_end();
    if (!completed) {
        return std::unexpected(completed.error());
    }
    return std::optional<StorageHandle>(std::move(*completed));
}

// The receiver is its file's only writer, so the chunk is checked and the
// room for its rows made from a read hold and with no hold; the write hold
// only swaps the room in and copies the rows. A refused chunk makes no room.
// Appended rows never change, and the announced rows are the plan: columns
// sized for them are left as they are.
std::expected<void, std::string> RecordedReceiver::apply_rows(RecordedRows& rows) {
    // Made with the first chunk of rows and kept for the following ones.
    if (!column_room_) {
        column_room_ = std::make_shared<ColumnRoom>();
    }
    std::optional<double> last_distance;
    {
        // The scope ends the read hold before back_ahead and the write hold below. Taking the
        // write lock with the read guard still alive could block on itself.
        const StorageReadGuard guard = storage_.read();
        auto checked = check_rows(rows, guard.state());
        if (!checked) {
            return std::unexpected(checked.error());
        }
        last_distance = *checked;
        const std::uint64_t settled = guard->sample_count();
        column_room_->prepare(guard.state(), rows.timestamps.size(), settled, header_.rows);
    }
    column_room_->back_ahead(rows.timestamps.size());
    {
        StorageWriteGuard guard = storage_.write();
        const LockHoldTimer timer(last_write_hold_);
        TelemetryFileState& state = guard.state();
        // Installing comes before appending, so that the rows are copied into the room prepared
        // without the lock.
        column_room_->install(state);
        append_rows(state, rows);
    }
    // Stored only after the rows are in the file. A refused chunk returns earlier, and the next
    // one is still compared with the last accepted distance.
    last_distance_ = last_distance;
    // Chunks are few and large: what they replaced is freed at once.
    column_room_->release_replaced();
    return {};
}

std::expected<std::optional<double>, std::string> RecordedReceiver::check_rows(
    const RecordedRows& rows, const TelemetryFileState& state) const {
    // Must come first: the steps below index columns by the file's channel numbers, which is valid
    // only when the column counts agree.
    if (auto dimensions = check_dimensions(rows, state, header_.rows); !dimensions) {
        return std::unexpected(dimensions.error());
    }
    if (auto timestamps = check_timestamps(rows, state); !timestamps) {
        return std::unexpected(timestamps.error());
    }
    const std::size_t distance = *state.channel_index(state.mandatory_channel_names.distance());
    // Yields the new last distance without storing it, as this method changes nothing; apply_rows
    // keeps it once the rows are appended.
    auto last_distance = check_distance(rows.columns[distance], last_distance_);
    if (!last_distance) {
        return std::unexpected(last_distance.error());
    }
    // Runs last, so a distance column that is not floating point gets its own message and not the
    // general one about a changed type.
    if (auto kinds = check_kinds(rows, state); !kinds) {
        return std::unexpected(kinds.error());
    }
    return last_distance;
}

std::expected<void, std::string> RecordedReceiver::apply_events(const RecordedEvents& events) {
    StorageWriteGuard guard = storage_.write();
    const LockHoldTimer timer(last_write_hold_);
    TelemetryFileState& state = guard.state();
    // The total is tested before inserting. With 10 events announced and 8 stored, a chunk of 2
    // passes and one of 3 is refused.
    if (events.events.size() > recorded_events_per_chunk ||
        state.events.size() + events.events.size() > header_.events) {
        return std::unexpected("Invalid recorded event count.");
    }
    auto inserted = state.events.insert_many(events.events);
    if (!inserted) {
        return std::unexpected(inserted.error());
    }
    return {};
}

std::expected<StorageHandle, std::string> RecordedReceiver::apply_end() {
    StorageWriteGuard guard = storage_.write();
    const LockHoldTimer timer(last_write_hold_);
    TelemetryFileState& state = guard.state();
    // Both totals must match exactly. A refused end changes nothing and leaves finished_ false, so
    // the chunks still due can follow.
    if (state.sample_count() != header_.rows || state.events.size() != header_.events) {
        return std::unexpected("Incomplete recorded publication.");
    }
    // The boundary is cleared and the revision set in one write hold, so a reader of the storage
    // cannot see one without the other.
    state.input_boundary.reset();
    state.revision = header_.revision;
    finished_ = true;
    return storage_;
}

}  // namespace kelvanor::telemetry
