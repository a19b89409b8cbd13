/*
 * Decodes the body of a Rows chunk front to back through a single cursor. A failed read returns
 * zero and sets a flag that stays set, so the callers can run on and test the flag at a few points
 * instead of after each value. The fields come in the order write_rows_from_state puts them after
 * its leading 0: start row, timestamps, ids, revisions, columns, gaps and video times. Counts are
 * checked against their caps before memory is sized from them.
 */
#include "recorded_rows_fast.hpp"

#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/util/little_endian.hpp"

namespace kelvanor::telemetry {

namespace {

// A first byte below 251 is the value itself; 251, 252 and 253 announce a value of 2, 4 or 8
// bytes, lowest byte first. So 300 arrives as 251, 0x2C, 0x01.
constexpr std::uint8_t marker_u16 = 251;
constexpr std::uint8_t marker_u32 = 252;
constexpr std::uint8_t marker_u64 = 253;

// Borrows the bytes, which must outlive it. Once ok_ is false nothing sets it back, so one late
// check covers every read before it.
class Cursor {
  public:
    explicit Cursor(std::span<const std::uint8_t> bytes)
        : at_(bytes.data()), end_(bytes.data() + bytes.size()) {}

    bool ok() const { return ok_; }
    bool at_end() const { return at_ == end_; }

    std::uint8_t byte() {
        if (at_ == end_) {
            ok_ = false;
            return 0;
        }
        return *at_++;
    }
    // A presence tag: 0 or 1.
    bool tag() {
        const std::uint8_t value = byte();
        if (value > 1) {
            ok_ = false;
        }
        return value == 1;
    }
    // First bytes above widest_marker are refused, which shuts out 254 and 255 in every case. With
    // marker_u32 as the bound the result fits in 32 bits, so the cast of the revisions loses
    // nothing.
    std::uint64_t varint(std::uint8_t widest_marker = marker_u64) {
        const std::uint8_t first = byte();
        if (first < marker_u16) {
            return first;
        }
        if (first > widest_marker) {
            ok_ = false;
            return 0;
        }
        const std::size_t width = first == marker_u16 ? 2 : first == marker_u32 ? 4 : 8;
        // Compares the distance left, because forming at_ + width first could point past the
        // buffer.
        if (static_cast<std::size_t>(end_ - at_) < width) {
            ok_ = false;
            return 0;
        }
        const std::uint64_t value = little_endian::load_bytes(at_, width);
        at_ += width;
        return value;
    }
    double f64() {
        if (end_ - at_ < 8) {
            ok_ = false;
            return 0.0;
        }
        const double value = little_endian::load_f64(at_);
        at_ += 8;
        return value;
    }
    // A column's rows when every one is present and the rest holds them all:
    // a tag 1 and a float each. Otherwise false, and nothing is consumed.
    bool all_present_floats(std::span<double> into) {
        constexpr std::size_t row_bytes = 9;
        // Divides the bytes left rather than multiplying the row count, so the test cannot
        // overflow. With 26 bytes left, 26 / 9 is 2, and a column of 3 rows is refused.
        if (static_cast<std::size_t>(end_ - at_) / row_bytes < into.size()) {
            return false;
        }
        const std::uint8_t* row = at_;
        for (double& value : into) {
            if (row[0] != 1) {
                return false;
            }
            value = little_endian::load_f64(row + 1);
            row += row_bytes;
        }
        // The cursor moves only after every tag was seen to be 1. On an early return the caller
        // can therefore read the same bytes again row by row.
        at_ = row;
        return true;
    }
    // A per-row list's count, refused past the chunk's row cap.
    std::uint64_t row_count() {
        // A failed varint also comes back as 0, so the resizes in read_rows_fast stay bounded even
        // though they run before the flag is tested.
        const std::uint64_t count = varint();
        if (count > recorded_rows_per_chunk_cap) {
            ok_ = false;
            return 0;
        }
        return count;
    }

  private:
    const std::uint8_t* at_;
    const std::uint8_t* end_;
    bool ok_ = true;
};

// Even codes are the non-negative numbers and odd codes the negative ones: 4 gives 2, and 3 gives
// 1 ^ -1, which is -2.
std::int64_t zig_zag_back(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// Reads a tag per row and a value after each tag of 1. A missing row keeps the zero that dense was
// filled with, and only the bitmap tells it from a real zero. After a failed read the column is
// incomplete, so the caller must test the cursor before using it.
template <typename T, typename Read>
ChannelValues read_column(Cursor& in, std::uint64_t length, Read read,
                          ChannelValues (*all)(std::vector<T>),
                          ChannelValues (*some)(std::vector<T>, PresentSamples)) {
    std::vector<T> dense(length);
    // The presence bitmap is made only once a value is found missing; the
    // rows before it were all present.
    std::vector<std::uint64_t> words;
    for (std::uint64_t row = 0; row < length && in.ok(); ++row) {
        const bool present = in.tag();
        if (present) {
            dense[row] = read(in);
        } else if (words.empty()) {
            // Rounds up to whole words, so 65 rows take 2. Since length is at least 1 here, words
            // is no longer empty afterwards, and that alone marks the bitmap as in use.
            words.assign((length + 63) / 64, 0);
            for (std::uint64_t before = 0; before < row; ++before) {
                words[before / 64] |= std::uint64_t(1) << (before % 64);
            }
        }
        if (present && !words.empty()) {
            words[row / 64] |= std::uint64_t(1) << (row % 64);
        }
    }
    if (words.empty()) {
        return all(std::move(dense));
    }
    return some(std::move(dense), PresentSamples::from_bitmap(std::move(words), length));
}

bool read_columns(Cursor& in, std::vector<ChannelValues>& columns) {
    const std::uint64_t count = in.varint();
    if (!in.ok() || count > recorded_channel_limit) {
        return false;
    }
    columns.reserve(count);
    std::uint64_t values = 0;
    for (std::uint64_t i = 0; i < count && in.ok(); ++i) {
        const std::uint64_t kind = in.varint();
        const std::uint64_t length = in.row_count();
        values += length;
        // The running total is tested before dense is allocated, so many columns that each pass
        // the row cap still cannot add up to more than the chunk may hold.
        if (!in.ok() || kind > 1 || values > recorded_values_per_chunk) {
            return false;
        }
        if (kind == 1) {
            // Most float columns have every row: read those in one tight loop.
            std::vector<double> dense(length);
            if (in.all_present_floats(dense)) {
                columns.push_back(ChannelValues::floats(std::move(dense)));
                continue;
            }
            columns.push_back(read_column<double>(
                in, length, [](Cursor& c) { return c.f64(); },
                static_cast<ChannelValues (*)(std::vector<double>)>(&ChannelValues::floats),
                static_cast<ChannelValues (*)(std::vector<double>, PresentSamples)>(
                    &ChannelValues::floats)));
        } else {
            columns.push_back(read_column<std::int64_t>(
                in, length, [](Cursor& c) { return zig_zag_back(c.varint()); },
                static_cast<ChannelValues (*)(std::vector<std::int64_t>)>(&ChannelValues::ints),
                static_cast<ChannelValues (*)(std::vector<std::int64_t>, PresentSamples)>(
                    &ChannelValues::ints)));
        }
    }
    return in.ok();
}

}  // namespace

std::optional<RecordedRows> read_rows_fast(std::span<const std::uint8_t> bytes) {
    Cursor in(bytes);
    RecordedRows rows;
    rows.start_row = in.varint();
    rows.timestamps.resize(in.row_count());
    for (double& t : rows.timestamps) {
        t = in.f64();
    }
    rows.sample_ids.resize(in.row_count());
    for (std::uint64_t& id : rows.sample_ids) {
        id = in.varint();
    }
    rows.sample_revisions.resize(in.row_count());
    for (std::uint32_t& revision : rows.sample_revisions) {
        revision = static_cast<std::uint32_t>(in.varint(marker_u32));
    }
    // The flag must be tested before the result is used; the loops above run to their end on zeros
    // after a failure.
    if (!in.ok() || !read_columns(in, rows.columns)) {
        return std::nullopt;
    }
    rows.gaps.resize(in.row_count());
    for (std::uint64_t& gap : rows.gaps) {
        gap = in.varint();
    }
    if (in.tag()) {
        std::vector<std::optional<double>> video(in.row_count());
        for (std::optional<double>& time : video) {
            if (in.tag()) {
                time = in.f64();
            }
        }
        rows.video = std::move(video);
    }
    // Bytes left over are refused as well, so a result means the whole buffer was understood.
    if (!in.ok() || !in.at_end()) {
        return std::nullopt;
    }
    return rows;
}

}  // namespace kelvanor::telemetry
