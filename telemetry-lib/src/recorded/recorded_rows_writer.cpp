/*
 * Encodes a span of rows into a byte vector without growing it per value. write_rows_from_state
 * works out the room needed, the Appender writes through a raw pointer into it, and its destructor
 * cuts the vector to what was written. Nothing checks the room while writing, so any new field
 * must also be added to that sum.
 */
#include "recorded_rows_writer.hpp"
#include "telemetry-lib/util/little_endian.hpp"

#include <algorithm>
#include <bit>

namespace kelvanor::telemetry {

namespace {

constexpr std::uint8_t marker_u16 = 251;
constexpr std::uint8_t marker_u32 = 252;
constexpr std::uint8_t marker_u64 = 253;
// Widest encodings: a varint with its marker, a tag and a float.
constexpr std::size_t widest_varint = 9;
// Ten covers a tag with the widest varint, the case of an integer; a tag with a float takes nine.
constexpr std::size_t widest_optional = 10;

// Holds a pointer into the vector, so nothing else may resize the vector while this object lives.
class Appender {
  public:
    Appender(std::vector<std::uint8_t>& bytes, std::size_t room)
        : bytes_(bytes), start_(bytes.size()) {
        bytes_.resize(start_ + room);
        at_ = bytes_.data() + start_;
    }
    // The bytes have their final length only once this has run. Copying is deleted because each
    // copy would cut the vector at its own position.
    ~Appender() { bytes_.resize(static_cast<std::size_t>(at_ - bytes_.data())); }
    Appender(const Appender&) = delete;
    Appender& operator=(const Appender&) = delete;

    void byte(std::uint8_t value) { *at_++ = value; }
    // Takes the shortest form: 250 is one byte, while 251 needs a marker and two bytes because its
    // own byte is a marker.
    void varint(std::uint64_t value) {
        if (value < marker_u16) {
            *at_++ = static_cast<std::uint8_t>(value);
        } else if (value <= 0xFFFF) {
            *at_++ = marker_u16;
            fixed(value, 2);
        } else if (value <= 0xFFFFFFFF) {
            *at_++ = marker_u32;
            fixed(value, 4);
        } else {
            *at_++ = marker_u64;
            fixed(value, 8);
        }
    }
    void f64(double value) {
        little_endian::store_bytes(at_, std::bit_cast<std::uint64_t>(value), 8);
        at_ += 8;
    }
    // Folds the sign into the lowest bit so that small negatives stay short: -2 becomes 3. The
    // shift is done unsigned.
    void zig_zag(std::int64_t value) {
        varint((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }

  private:
    void fixed(std::uint64_t value, std::size_t width) {
        little_endian::store_bytes(at_, value, width);
        at_ += width;
    }

    std::vector<std::uint8_t>& bytes_;
    std::size_t start_;
    std::uint8_t* at_;
};

void write_column(Appender& out, const ChannelValues& column, RowsRange rows) {
    const bool is_float = column.is_float();
    out.varint(is_float ? 1 : 0);
    out.varint(rows.end - rows.start);
    // Compared once for the whole column, so a full column skips the presence lookup on each row.
    const bool every = column.present().count() == column.size();
    for (std::uint64_t i = rows.start; i < rows.end; ++i) {
        const bool present = every || column.is_present(i);
        out.byte(present ? 1 : 0);
        if (present && is_float) {
            out.f64(column.float_at(i));
        } else if (present) {
            out.zig_zag(column.int_at(i));
        }
    }
}

}  // namespace

void write_rows_from_state(std::vector<std::uint8_t>& bytes, const TelemetryFileState& state,
                           RowsRange rows, std::span<const std::size_t> channels, bool with_video) {
    const std::size_t n = rows.end - rows.start;
    // Each row may need 8 bytes for its time, 18 for id and revision and 10 for video, then 10 per
    // channel. The last term leaves room for one gap index per row.
    const std::size_t room = 6 * widest_varint + n * (8 + 2 * widest_varint + widest_optional) +
                             channels.size() * (2 * widest_varint + n * widest_optional) +
                             n * widest_varint;
    Appender out(bytes, room);
    out.varint(0);
    out.varint(rows.start);
    out.varint(n);
    for (std::uint64_t i = rows.start; i < rows.end; ++i) {
        out.f64((*state.timestamps)[i]);
    }
    out.varint(n);
    for (std::uint64_t i = rows.start; i < rows.end; ++i) {
        out.varint((*state.sample_ids)[i]);
    }
    out.varint(n);
    for (std::uint64_t i = rows.start; i < rows.end; ++i) {
        out.varint((*state.sample_revisions)[i]);
    }
    out.varint(channels.size());
    for (std::size_t channel : channels) {
        write_column(out, (*state.channels)[channel].values, rows);
    }
    const std::span<const std::uint64_t> gaps = state.discontinuity_list();
    // Both searches need the gaps in ascending order. For rows 100 to 200 they keep a gap at 100
    // and leave out one at 200. The indices are written as they stand, not relative to rows.start.
    const auto first = std::lower_bound(gaps.begin(), gaps.end(), rows.start);
    const auto last = std::lower_bound(first, gaps.end(), rows.end);
    out.varint(static_cast<std::uint64_t>(last - first));
    for (auto it = first; it != last; ++it) {
        out.varint(*it);
    }
    out.byte(with_video ? 1 : 0);
    // The positions are dereferenced below, so with_video may be true only when the state has
    // them.
    if (with_video) {
        out.varint(n);
        for (std::uint64_t i = rows.start; i < rows.end; ++i) {
            const std::optional<VideoPosition>& position = (*state.video_positions)[i];
            out.byte(position ? 1 : 0);
            if (position) {
                out.f64(position->time);
            }
        }
    }
}

}  // namespace kelvanor::telemetry
