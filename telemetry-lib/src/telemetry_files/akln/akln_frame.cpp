/*
 * Converts messages to and from framed bytes: magic, payload length, kind, sequence number,
 * payload and a CRC-32C at the end. Sample messages have their own batch format, which can be read
 * only with the channel list as schema, since a row stores neither channel names nor types; the
 * other payloads go through akln_codec. Decoding checks sizes, then the checksum, then the
 * contents, and reports the first problem as an AklnFrameError. Encoder and decoder must be
 * changed together, because they spell out the same offsets separately.
 */
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"

#include <fmt/format.h>
#include <cstring>

#include "akln_payloads.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/crc32c.hpp"
#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::telemetry {
namespace {

using little_endian::append_f64;
using little_endian::append_u16;
using little_endian::append_u32;
using little_endian::append_u64;
using little_endian::load_f64;
using little_endian::load_u16;
using little_endian::load_u32;
using little_endian::load_u64;

// A point is two doubles, latitude and then longitude; integers and floats take eight bytes each.
std::size_t value_width(ChannelType type) {
    return type == ChannelType::Point ? 16 : 8;
}

const char* truncated_sample = "truncated sample";

std::expected<AklnSampleRow, AklnFrameError> decode_row(std::span<const std::uint8_t> row,
                                                        const std::vector<AklnChannel>& channels) {
    // The fixed part is 21 bytes: 8 for the id, 4 for the revision, 8 for the time and 1 for the
    // video tag. With it checked once, the loads below need no checks of their own.
    if (row.size() < 21) {
        return std::unexpected(AklnFrameError::invalid_payload(truncated_sample));
    }
    const std::uint8_t* at = row.data();
    AklnSampleRow sample;
    sample.id = load_u64(at);
    sample.revision = static_cast<SampleRevision>(load_u32(at + 8));
    sample.time = load_f64(at + 12);
    std::uint8_t video_tag = at[20];
    std::size_t offset = 21;
    // Tag 1 means that eight bytes of video position follow, which moves the next field from
    // offset 21 to 29. Tag 0 means none.
    if (video_tag == 1) {
        if (row.size() < 29) {
            return std::unexpected(AklnFrameError::invalid_payload(truncated_sample));
        }
        sample.video = load_f64(at + 21);
        offset = 29;
    } else if (video_tag > 1) {
        return std::unexpected(AklnFrameError::invalid_payload("invalid video presence tag"));
    }
    // The offset is at most the row size at this point, so the unsigned subtraction cannot wrap.
    // Later checks are written in the same way, as adding a length from the data to the offset is
    // avoided.
    if (row.size() - offset < 4) {
        return std::unexpected(AklnFrameError::invalid_payload(truncated_sample));
    }
    std::uint64_t bitmap_length = load_u32(at + offset);
    offset += 4;
    const std::size_t count = channels.size();
    // One bit per channel, rounded up to whole bytes: 10 channels need (10 + 7) / 8 = 2. A
    // different length means that the row was written for another channel list, so it counts as a
    // schema mismatch.
    if (bitmap_length != (count + 7) / 8 || bitmap_length > row.size() - offset) {
        return std::unexpected(AklnFrameError::schema_mismatch("invalid presence bitmap length"));
    }
    const std::uint8_t* bitmap = at + offset;
    offset += bitmap_length;
    if (count % 8 != 0) {
        // Masks the unused high bits of the last byte. With 10 channels, 0xFF shifted by 2 and cut
        // to a byte is 0xFC, so only bits 0 and 1 may be set there. With a count that is a
        // multiple of 8 there are no spare bits, which also covers an empty bitmap.
        std::uint8_t beyond = static_cast<std::uint8_t>(0xFFu << (count % 8));
        if ((bitmap[bitmap_length - 1] & beyond) != 0) {
            return std::unexpected(AklnFrameError::schema_mismatch(
                "presence bitmap sets bits beyond the channel schema"));
        }
    }
    sample.values.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        // Bits count from the lowest one up: channel 9 is bit 1 of byte 1. An absent value takes
        // no bytes in the row, but still gets an entry so that values stay aligned with the
        // channels.
        if ((bitmap[k / 8] & (1u << (k % 8))) == 0) {
            sample.values.emplace_back(std::monostate{});
            continue;
        }
        ChannelType type = channels[k].channel_type;
        if (row.size() - offset < value_width(type)) {
            return std::unexpected(AklnFrameError::invalid_payload(truncated_sample));
        }
        switch (type) {
            case ChannelType::Int:
                sample.values.emplace_back(static_cast<std::int64_t>(load_u64(at + offset)));
                break;
            case ChannelType::Float:
                sample.values.emplace_back(load_f64(at + offset));
                break;
            case ChannelType::Point:
                sample.values.emplace_back(
                    AklnPoint{load_f64(at + offset), load_f64(at + offset + 8)});
                break;
        }
        offset += value_width(type);
    }
    // Leftover bytes mean that the row and the schema disagree about the widths, so the values
    // read so far cannot be relied on.
    if (offset != row.size()) {
        return std::unexpected(AklnFrameError::invalid_payload("trailing sample bytes"));
    }
    return sample;
}

// The cases follow the order of the variant's alternatives: none, integer, double, point. An
// absent value fits any channel, and an integer is not accepted for a float channel.
bool value_fits(const AklnSampleValue& value, ChannelType type) {
    switch (value.index()) {
        case 0:
            return true;
        case 1:
            return type == ChannelType::Int;
        case 2:
            return type == ChannelType::Float;
        default:
            return type == ChannelType::Point;
    }
}

}  // namespace

ProtocolIdentity supported_protocol() {
    return {"kelvanor-akln", 3, 1};
}

// The kind byte is the position of the alternative in AklnMessage plus one. Reordering the
// alternatives would therefore change the byte format; decode_frame also relies on samples being
// kind 2.
std::uint8_t akln_frame_kind(const AklnMessage& message) {
    return static_cast<std::uint8_t>(message.index() + 1);
}

// A batch is a 16-bit row count, then for each row a 32-bit length and that many bytes. The length
// confines decode_row to its own row, so a damaged row cannot read into the next one.
std::expected<std::vector<AklnSampleRow>, AklnFrameError> decode_sample_batch(
    std::span<const std::uint8_t> payload, const std::vector<AklnChannel>& channels) {
    if (payload.size() < 2) {
        return std::unexpected(AklnFrameError::invalid_payload("truncated sample batch"));
    }
    std::uint64_t rows = load_u16(payload.data());
    // Checked before the reserve, so the count from the data cannot ask for more than the
    // permitted number of rows.
    if (rows == 0 || rows > akln_max_rows_per_batch) {
        return std::unexpected(
            AklnFrameError::schema_mismatch("sample frame must contain 1..=64 rows"));
    }
    std::vector<AklnSampleRow> samples;
    samples.reserve(rows);
    std::size_t offset = 2;
    for (std::uint64_t r = 0; r < rows; ++r) {
        if (payload.size() - offset < 4) {
            return std::unexpected(AklnFrameError::invalid_payload(truncated_sample));
        }
        std::uint64_t length = load_u32(payload.data() + offset);
        offset += 4;
        if (length > payload.size() - offset) {
            return std::unexpected(AklnFrameError::invalid_payload("truncated sample batch"));
        }
        auto row = decode_row(payload.subspan(offset, length), channels);
        if (!row) {
            return std::unexpected(row.error());
        }
        samples.push_back(std::move(*row));
        offset += length;
    }
    if (offset != payload.size()) {
        return std::unexpected(AklnFrameError::invalid_payload("trailing sample batch bytes"));
    }
    return samples;
}

std::expected<std::vector<std::uint8_t>, AklnFrameError> encode_sample_batch(
    const std::vector<AklnSampleRow>& rows, const std::vector<AklnChannel>& channels) {
    if (rows.empty() || rows.size() > akln_max_rows_per_batch) {
        return std::unexpected(
            AklnFrameError::schema_mismatch("sample frame must contain 1..=64 rows"));
    }
    std::vector<std::uint8_t> out;
    append_u16(out, static_cast<std::uint16_t>(rows.size()));
    const std::size_t count = channels.size();
    for (const AklnSampleRow& row : rows) {
        if (row.values.size() != count) {
            return std::unexpected(AklnFrameError::schema_mismatch(
                fmt::format("expected {} values, received {}", count, row.values.size())));
        }
        // Each row is built in a buffer of its own because its length is written in front of it
        // and is known only at the end.
        std::vector<std::uint8_t> record;
        append_u64(record, row.id);
        append_u32(record, row.revision);
        append_f64(record, row.time);
        record.push_back(row.video ? 1 : 0);
        if (row.video) {
            append_f64(record, *row.video);
        }
        std::size_t bitmap_length = (count + 7) / 8;
        append_u32(record, static_cast<std::uint32_t>(bitmap_length));
        // Kept as an index and not as a pointer, because appending values may move the buffer. The
        // bitmap starts as zeros, and the loop sets a bit for each value it writes.
        std::size_t bitmap_at = record.size();
        record.resize(record.size() + bitmap_length, 0);
        for (std::size_t k = 0; k < count; ++k) {
            const AklnSampleValue& value = row.values[k];
            if (!value_fits(value, channels[k].channel_type)) {
                return std::unexpected(AklnFrameError::schema_mismatch(
                    fmt::format("type mismatch for {}", channels[k].name.to_string())));
            }
            if (value.index() == 0) {
                continue;
            }
            record[bitmap_at + k / 8] |= static_cast<std::uint8_t>(1u << (k % 8));
            if (const auto* integer = std::get_if<std::int64_t>(&value)) {
                append_u64(record, static_cast<std::uint64_t>(*integer));
            } else if (const auto* number = std::get_if<double>(&value)) {
                append_f64(record, *number);
            } else {
                const AklnPoint& point = std::get<AklnPoint>(value);
                append_f64(record, point.lat);
                append_f64(record, point.lon);
            }
        }
        // The row length is stored in 32 bits; a larger size would be cut by the cast below.
        if (record.size() > 0xFFFFFFFFu) {
            return std::unexpected(AklnFrameError::payload_too_large());
        }
        append_u32(out, static_cast<std::uint32_t>(record.size()));
        out.insert(out.end(), record.begin(), record.end());
    }
    return out;
}

std::expected<AklnFrame, AklnFrameError> decode_frame(std::span<const std::uint8_t> bytes,
                                                      const std::vector<AklnChannel>* schema) {
    if (bytes.size() < akln_frame_overhead) {
        // Incomplete tells the caller how many bytes are needed. The minimum is reported first,
        // since the payload length cannot be trusted to be there yet; once it is read, the full
        // frame length is reported.
        return std::unexpected(AklnFrameError::incomplete(akln_frame_overhead, bytes.size()));
    }
    if (std::memcmp(bytes.data(), akln_frame_magic.data(), 4) != 0) {
        return std::unexpected(AklnFrameError::invalid_magic());
    }
    std::uint64_t payload_length = load_u32(bytes.data() + 4);
    // The limit is tested before the length is used, so a damaged length gives an error at once
    // instead of a request for a huge number of further bytes.
    if (payload_length > akln_max_payload) {
        return std::unexpected(AklnFrameError::payload_too_large());
    }
    std::size_t frame_length = static_cast<std::size_t>(payload_length) + akln_frame_overhead;
    if (bytes.size() < frame_length) {
        return std::unexpected(AklnFrameError::incomplete(frame_length, bytes.size()));
    }
    std::size_t crc_at = akln_frame_head_size + static_cast<std::size_t>(payload_length);
    std::uint32_t expected_crc = load_u32(bytes.data() + crc_at);
    // The checksum covers everything from the length field to the end of the payload, but not the
    // magic. encode_frame skips the same four bytes.
    if (crc32c(bytes.subspan(4, crc_at - 4)) != expected_crc) {
        return std::unexpected(AklnFrameError::crc_mismatch());
    }
    std::uint8_t kind = bytes[8];
    // Looked at only after the checksum has matched, so an unknown kind points to a frame written
    // that way and not to a flipped bit.
    if (kind < 1 || kind > 8) {
        return std::unexpected(AklnFrameError::unknown_kind(kind));
    }
    std::uint64_t sequence = load_u64(bytes.data() + 9);
    std::span<const std::uint8_t> payload =
        bytes.subspan(akln_frame_head_size, static_cast<std::size_t>(payload_length));
    if (kind == 2) {
        if (schema == nullptr) {
            return std::unexpected(AklnFrameError::missing_schema());
        }
        auto rows = decode_sample_batch(payload, *schema);
        if (!rows) {
            return std::unexpected(rows.error());
        }
        // The frame length is returned so that the caller can step to the next frame. Bytes after
        // this frame are allowed and ignored.
        return AklnFrame{AklnMessage(AklnSamples{std::move(*rows)}), sequence, frame_length};
    }
    auto message = akln_codec::decode_payload(kind, payload);
    if (!message) {
        return std::unexpected(AklnFrameError::invalid_payload(message.error()));
    }
    return AklnFrame{std::move(*message), sequence, frame_length};
}

std::expected<std::vector<std::uint8_t>, AklnFrameError> encode_frame(
    const AklnMessage& message, std::uint64_t sequence, const std::vector<AklnChannel>* schema) {
    std::vector<std::uint8_t> payload;
    if (const auto* samples = std::get_if<AklnSamples>(&message)) {
        if (schema == nullptr) {
            return std::unexpected(AklnFrameError::missing_schema());
        }
        auto batch = encode_sample_batch(samples->rows, *schema);
        if (!batch) {
            return std::unexpected(batch.error());
        }
        payload = std::move(*batch);
    } else {
        payload = akln_codec::encode_payload(message);
    }
    // Tested before the size is cast to 32 bits, with the same limit that decode_frame applies, so
    // a frame written here is not refused there for its length.
    if (payload.size() > akln_max_payload) {
        return std::unexpected(AklnFrameError::payload_too_large());
    }
    std::vector<std::uint8_t> frame(akln_frame_magic.begin(), akln_frame_magic.end());
    frame.reserve(payload.size() + akln_frame_overhead);
    append_u32(frame, static_cast<std::uint32_t>(payload.size()));
    frame.push_back(akln_frame_kind(message));
    append_u64(frame, sequence);
    frame.insert(frame.end(), payload.begin(), payload.end());
    // Computed last, since the length, kind, sequence and payload must all be in place; the result
    // is then appended behind them.
    std::uint32_t crc = crc32c(std::span<const std::uint8_t>(frame).subspan(4));
    append_u32(frame, crc);
    return frame;
}

// Hashes a leading 1, the mandatory names, the channel count and the channels in order. The same
// channels in another order thus give another fingerprint, which fits the row format, where values
// are found by position.
std::array<std::uint8_t, 32> schema_fingerprint(const MandatoryChannelNames& names,
                                                const std::vector<AklnChannel>& channels) {
    std::vector<std::uint8_t> bytes;
    compact_binary::Writer out(bytes);
    out.u8(1);
    akln_codec::write_mandatory_names(out, names);
    out.length(channels.size());
    for (const AklnChannel& channel : channels) {
        akln_codec::write_channel(out, channel);
    }
    return sha256(bytes);
}

}  // namespace kelvanor::telemetry
