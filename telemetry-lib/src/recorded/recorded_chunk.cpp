/*
 * Decodes one chunk of a recorded stream into rows, events or an end marker. read_recorded_chunk
 * first offers a rows chunk to the fast decoder and otherwise goes through Reader, where the
 * leading variant picks read_rows, read_events or the bare end. The helpers share one Reader and
 * consume it strictly in sequence, so the order of their calls is the format itself. Any bytes
 * left over make the chunk invalid.
 */
#include "telemetry-lib/recorded/recorded_chunk.hpp"

#include "recorded_decoding.hpp"
#include "recorded_rows_fast.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry {

using compact_binary::Reader;

namespace {

constexpr std::uint32_t chunk_variants = 3;
constexpr std::uint32_t column_variants = 2;
constexpr const char* row_dimensions_text = "Invalid recorded row dimensions.";

// Each list of a chunk is decoded before its length is held against the
// chunk's bounds, so that a list cut short is refused as the decoding fault it
// is; the chunk's bytes bound what decoding it costs.
template <typename T, typename Read>
std::expected<std::vector<T>, std::string> read_row_list(Reader& in, Read read) {
    RECORDED_TRY(count, in.length());
    std::vector<T> values;
    // The count is still unchecked input here, so it passes through reserve_hint instead of sizing
    // the vector directly.
    values.reserve(in.reserve_hint(count, sizeof(T)));
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(value, read(in));
        values.push_back(static_cast<T>(value));
    }
    if (count > recorded_rows_per_chunk_cap) {
        return std::unexpected(row_dimensions_text);
    }
    return values;
}

// Each column carries its own kind and length. Lengths are held against the per-chunk limits but
// not compared with one another or with the timestamps.
std::expected<std::vector<ChannelValues>, std::string> read_columns(Reader& in) {
    RECORDED_TRY(count, in.length());
    std::vector<ChannelValues> columns;
    columns.reserve(in.reserve_hint(count, sizeof(ChannelValues)));
    std::uint64_t values = 0;
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(kind, in.variant(column_variants));
        RECORDED_TRY(length, in.length());
        ChannelValues column =
            ChannelValues::empty(kind == 1 ? ChannelType::Float : ChannelType::Int);
        for (std::uint64_t row = 0; row < length; ++row) {
            RECORDED_TRY(present, in.optional_tag());
            if (kind == 1) {
                // An absent element is pushed as an empty optional, so the column still grows by
                // one and later values keep their row.
                std::optional<double> value;
                if (present) {
                    RECORDED_TRY(element, in.f64());
                    value = element;
                }
                column.push_float(value);
            } else {
                std::optional<std::int64_t> value;
                if (present) {
                    RECORDED_TRY(element, in.i64());
                    value = element;
                }
                column.push_int(value);
            }
        }
        // The total runs over all columns so far and counts absent rows too. Since it is tested
        // after each column, an oversized chunk is refused before the next column is decoded.
        values += length;
        if (length > recorded_rows_per_chunk_cap || values > recorded_values_per_chunk) {
            return std::unexpected(row_dimensions_text);
        }
        columns.push_back(std::move(column));
    }
    if (count > recorded_channel_limit) {
        return std::unexpected(row_dimensions_text);
    }
    return columns;
}

std::expected<std::optional<std::vector<std::optional<double>>>, std::string> read_video(
    Reader& in) {
    RECORDED_TRY(present, in.optional_tag());
    if (!present) {
        // No video and a video list without entries are different results: the first is an empty
        // optional, the second an empty vector. Both count as success.
        return std::nullopt;
    }
    RECORDED_TRY(count, in.length());
    std::vector<std::optional<double>> video;
    video.reserve(in.reserve_hint(count, sizeof(video[0])));
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(time, in.optional_f64());
        video.push_back(time);
    }
    if (count > recorded_rows_per_chunk_cap) {
        return std::unexpected(row_dimensions_text);
    }
    return video;
}

// Gaps come after the columns and video last. Moving one of these reads would interpret the bytes
// of one list as another, even where the element sizes agree.
std::expected<RecordedChunk, std::string> read_rows(Reader& in) {
    RecordedRows rows;
    RECORDED_TRY(start, in.u64());
    rows.start_row = start;
    RECORDED_TRY(timestamps, read_row_list<double>(in, [](Reader& r) { return r.f64(); }));
    rows.timestamps = std::move(timestamps);
    RECORDED_TRY(ids, read_row_list<std::uint64_t>(in, [](Reader& r) { return r.u64(); }));
    rows.sample_ids = std::move(ids);
    RECORDED_TRY(revisions, read_row_list<std::uint32_t>(in, [](Reader& r) { return r.u32(); }));
    rows.sample_revisions = std::move(revisions);
    RECORDED_TRY(columns, read_columns(in));
    rows.columns = std::move(columns);
    RECORDED_TRY(gaps, read_row_list<std::uint64_t>(in, [](Reader& r) { return r.u64(); }));
    rows.gaps = std::move(gaps);
    RECORDED_TRY(video, read_video(in));
    rows.video = std::move(video);
    return RecordedChunk(std::move(rows));
}

// As with the row lists, the count is judged after decoding, so an event that cannot be decoded
// reports its own error first.
std::expected<RecordedChunk, std::string> read_events(Reader& in) {
    RECORDED_TRY(count, in.length());
    RecordedEvents events;
    events.events.reserve(in.reserve_hint(count, sizeof(TelemetryEvent)));
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(event, compact_binary::read_telemetry_event(in));
        events.events.push_back(std::move(event));
    }
    if (count > recorded_events_per_chunk) {
        return std::unexpected("Invalid recorded event count.");
    }
    return RecordedChunk(std::move(events));
}

}  // namespace

std::expected<RecordedChunk, std::string> read_recorded_chunk(std::span<const std::uint8_t> bytes) {
    // The fast decoder gets the bytes after the variant. When it returns nothing, the chunk is
    // decoded again from its first byte by Reader, which then decides on the result and the error
    // text.
    if (!bytes.empty() && bytes[0] == 0) {
        if (auto rows = read_rows_fast(bytes.subspan(1))) {
            return RecordedChunk(std::move(*rows));
        }
    }
    Reader in(bytes, compact_binary::Profile::bounded_1mib());
    RECORDED_TRY(variant, in.variant(chunk_variants));
    // Variant 2 keeps this initial RecordedEnd and has no body to read.
    std::expected<RecordedChunk, std::string> chunk = RecordedChunk(RecordedEnd{});
    if (variant == 0) {
        chunk = read_rows(in);
    } else if (variant == 1) {
        chunk = read_events(in);
    }
    // A failed chunk skips this test and is returned with its own error.
    if (chunk && in.remaining() != 0) {
        return std::unexpected("Trailing recorded chunk bytes.");
    }
    return chunk;
}

}  // namespace kelvanor::telemetry
