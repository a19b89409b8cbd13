/*
 * Serves a window of recorded rows as a sequence of binary chunks, and decodes such chunks again.
 * open checks the request and takes the storage's state under a read guard; next_chunk then hands
 * out one header, the rows in ascending blocks and a one-byte end marker, and after that nullopt.
 * header_pending_, next_row_ and finished_ carry the position from call to call, so the chunks
 * form one ordered stream. read_raw_chunk decodes a single chunk by its leading variant: 0 header,
 * 1 rows, 2 end.
 */
#include "telemetry-lib/recorded/raw_page_transfer.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <limits>

#include "recorded_decoding.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"

namespace kelvanor::telemetry {

using compact_binary::Reader;
using compact_binary::Writer;

namespace {

constexpr std::uint64_t max_page_channels = 16;
// The value cap is rows times channels: 8 channels may use all 4096 rows (32768 values), while 16
// channels are left with 2048.
constexpr std::uint64_t raw_page_rows = 4096;
constexpr std::uint64_t raw_page_values = 32768;
// Here 2 channels may use all 100000 rows, and 16 channels are left with 12500.
constexpr std::uint64_t projection_rows = 100000;
constexpr std::uint64_t projection_values = 200000;
constexpr std::uint32_t raw_chunk_variants = 3;
constexpr std::uint32_t canonical_unit_count = 15;

// Tests against max - b before adding, so the sum itself cannot wrap: with a = max - 5 and b = 10
// the result is max, not 4.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// Encodes rows [start, end) of one column. An absent row still writes its tag, just without a
// value after it, so a value's place in the list remains its row offset from start.
void write_column_range(Writer& out, const ChannelValues& column, std::uint64_t start,
                        std::uint64_t end) {
    const bool is_float = column.is_float();
    out.variant(is_float ? 1 : 0);
    out.length(end - start);
    for (std::uint64_t i = start; i < end; ++i) {
        const bool present = column.is_present(i);
        out.optional_tag(present);
        if (present && is_float) {
            out.f64(column.float_at(i));
        } else if (present) {
            out.i64(column.int_at(i));
        }
    }
}

// The order of these writes is the format: read_header takes the fields back in the same sequence,
// so both have to change together.
void write_header(Writer& out, const RawPageHeader& header) {
    out.variant(0);
    out.u64(header.offset);
    out.u64(header.end);
    out.u64(header.total_rows);
    out.length(header.channels.size());
    for (const RawChannel& channel : header.channels) {
        compact_binary::write_channel_name(out, channel.name);
        out.variant(static_cast<std::uint32_t>(channel.unit));
        out.boolean(channel.integer);
    }
}

std::expected<RawChunk, std::string> read_header(Reader& in) {
    RawPageHeader header;
    RECORDED_TRY(offset, in.u64());
    RECORDED_TRY(end, in.u64());
    RECORDED_TRY(total, in.u64());
    header.offset = offset;
    header.end = end;
    header.total_rows = total;
    RECORDED_TRY(count, in.length());
    // Checked before the loop, so a header with an excessive count is refused without decoding its
    // channels.
    if (count > max_page_channels) {
        return std::unexpected("Raw page header lists too many channels.");
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(name, compact_binary::read_channel_name(in));
        // The number is cast straight to CanonicalUnit below, so the limit given to in.variant has
        // to keep step with that enum.
        RECORDED_TRY(unit, in.variant(canonical_unit_count));
        RECORDED_TRY(integer, in.boolean());
        header.channels.push_back({std::move(name), static_cast<CanonicalUnit>(unit), integer});
    }
    return RawChunk(std::move(header));
}

std::expected<RawChunk, std::string> read_rows(Reader& in) {
    RawRows rows;
    RECORDED_TRY(start, in.u64());
    rows.start_row = start;
    RECORDED_TRY(count, in.length());
    for (std::uint64_t i = 0; i < count; ++i) {
        RECORDED_TRY(t, in.f64());
        rows.timestamps.push_back(t);
    }
    RECORDED_TRY(gap_count, in.length());
    for (std::uint64_t i = 0; i < gap_count; ++i) {
        RECORDED_TRY(gap, in.u64());
        rows.gaps.push_back(gap);
    }
    RECORDED_TRY(column_count, in.length());
    for (std::uint64_t i = 0; i < column_count; ++i) {
        RECORDED_TRY(column, compact_binary::read_channel_values(in));
        rows.columns.push_back(std::move(column));
    }
    return RawChunk(std::move(rows));
}

}  // namespace

std::expected<RawChunk, std::string> read_raw_chunk(std::span<const std::uint8_t> bytes) {
    Reader in(bytes, compact_binary::Profile::bounded_1mib());
    RECORDED_TRY(variant, in.variant(raw_chunk_variants));
    // Starting from RawEnd covers variant 2 without a branch. An end chunk has no body, so further
    // bytes after its variant fall to the trailing check.
    std::expected<RawChunk, std::string> chunk = RawChunk(RawEnd{});
    if (variant == 0) {
        chunk = read_header(in);
    } else if (variant == 1) {
        chunk = read_rows(in);
    }
    // The chunk is tested first, so that a decoding error reaches the caller instead of being
    // replaced by the trailing bytes message.
    if (chunk && in.remaining() != 0) {
        return std::unexpected("Trailing raw transfer bytes.");
    }
    return chunk;
}

// next_row_ is initialised from the member header_, which requires header_ to be declared before
// it in the class.
RawPageTransfer::RawPageTransfer(StorageHandle storage, TelemetryFileState state,
                                 RawPageHeader header, std::vector<std::size_t> indices)
    : storage_(std::move(storage)),
      state_(std::move(state)),
      header_(std::move(header)),
      indices_(std::move(indices)),
      next_row_(header_.offset) {}

std::expected<RawPageTransfer, std::string> RawPageTransfer::open_raw_page(
    const StorageHandle& storage, std::uint64_t offset, std::uint64_t limit,
    const std::vector<ChannelName>& channels) {
    return open(storage, offset, limit, channels, {raw_page_rows, raw_page_values});
}

std::expected<RawPageTransfer, std::string> RawPageTransfer::open_page_projection(
    const StorageHandle& storage, std::uint64_t offset, std::uint64_t limit,
    const std::vector<ChannelName>& channels) {
    return open(storage, offset, limit, channels, {projection_rows, projection_values});
}

std::expected<RawPageTransfer, std::string> RawPageTransfer::open(
    const StorageHandle& storage, std::uint64_t offset, std::uint64_t limit,
    const std::vector<ChannelName>& channels, Limits limits) {
    const std::uint64_t count = channels.size();
    // The order of the tests matters: count and limit are bounded before they are multiplied, so
    // the product cannot overflow.
    if (count < 1 || count > max_page_channels || limit < 1 || limit > limits.rows ||
        limit * count > limits.values) {
        return std::unexpected(fmt::format("Use 1–16 channels, 1–{} rows and at most {} values.",
                                           limits.rows, limits.values));
    }
    const StorageReadGuard guard = storage.read();
    if (guard->input_boundary) {
        return std::unexpected("Raw projections require immutable completed storage.");
    }
    const std::uint64_t samples = guard->sample_count();
    // An offset equal to the sample count passes and gives an empty page, whose stream is the
    // header followed directly by the end marker.
    if (offset > samples) {
        return std::unexpected("Raw page offset is outside this snapshot.");
    }
    RawPageHeader header;
    header.offset = offset;
    // The end is exclusive and cut to the recording: with 1000 samples, offset 900 and limit 200
    // give end 1000, a page of 100 rows.
    header.end = std::min(samples, saturating_add(offset, limit));
    header.total_rows = samples;
    std::vector<std::size_t> indices;
    // Columns follow the order of the request, not that of the storage. A name given twice is
    // looked up twice and yields two columns, both counted in the limits above.
    for (const ChannelName& name : channels) {
        const std::optional<std::size_t> index = guard->channel_index(name);
        if (!index) {
            return std::unexpected(
                fmt::format("Recorded channel '{}' is unavailable.", name.to_string()));
        }
        const TelemetryChannel& channel = (*guard->channels)[*index];
        indices.push_back(*index);
        header.channels.push_back({channel.name, channel.unit, channel.values.is_int()});
    }
    return RawPageTransfer(storage, guard.state(), std::move(header), std::move(indices));
}

// Writes rows [next_row_, end) from state_, the state taken at opening, without a new read guard.
// It leaves next_row_ alone; next_chunk moves it on afterwards.
void RawPageTransfer::write_rows(std::vector<std::uint8_t>& bytes, std::uint64_t end) const {
    const TelemetryFileState& state = state_;
    Writer out(bytes);
    out.variant(1);
    out.u64(next_row_);
    out.length(end - next_row_);
    for (std::uint64_t i = next_row_; i < end; ++i) {
        out.f64((*state.timestamps)[i]);
    }
    const std::span<const std::uint64_t> gaps = state.discontinuity_list();
    // Both searches find the first gap not below their bound, so a gap belongs to the chunk that
    // holds its row: for rows 100 to 199, a gap at 200 goes into the next chunk. This needs the
    // gap list to be sorted.
    const auto first = std::lower_bound(gaps.begin(), gaps.end(), next_row_);
    const auto last = std::lower_bound(first, gaps.end(), end);
    out.length(static_cast<std::size_t>(last - first));
    for (auto it = first; it != last; ++it) {
        out.u64(*it);
    }
    out.length(indices_.size());
    for (std::size_t index : indices_) {
        write_column_range(out, (*state.channels)[index].values, next_row_, end);
    }
}

std::expected<std::optional<std::vector<std::uint8_t>>, std::string> RawPageTransfer::next_chunk() {
    if (finished_) {
        // This is a success holding an empty optional, which tells the end of the stream apart
        // from an error.
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    if (header_pending_) {
        Writer out(bytes);
        write_header(out, header_);
        header_pending_ = false;
    } else if (next_row_ >= header_.end) {
        // The end chunk is its variant alone, the 2 that read_raw_chunk maps to RawEnd.
        bytes.push_back(2);
        finished_ = true;
    } else {
        // The row count of a chunk depends on the number of columns, and the last chunk is cut at
        // the page's end.
        const std::uint64_t end =
            std::min(header_.end, next_row_ + recorded_rows_per_chunk(indices_.size()));
        write_rows(bytes, end);
        next_row_ = end;
    }
    if (bytes.size() > recorded_chunk_byte_limit) {
        return std::unexpected("Raw transfer chunk exceeds one MiB.");
    }
    return bytes;
}

}  // namespace kelvanor::telemetry
