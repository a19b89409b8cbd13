#pragma once

#include <cstdint>
#include <cstring>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/channel_name.hpp"
#include "telemetry-lib/telemetry_files/channel_values.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"
#include "telemetry-lib/track/point.hpp"
#include "telemetry_files/kln/payload_source.hpp"

namespace kelvanor::telemetry::kln {

template <typename T>
using Read = std::expected<T, NativeFileError>;

// Reads the primitives of tagged native payloads from the inflated bytes:
// little-endian numbers, u64 counts and lengths, length-prefixed UTF-8
// strings, bool tags and presence-masked columns. Every read checks the bytes
// left before it takes or allocates anything; a malformed item is an
// input/output failure with the item's message.
class PayloadCursor {
  public:
    explicit PayloadCursor(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    // Bytes that a source produces as they are read; `bytes` begins at
    // `source_offset` of the source's payload.
    PayloadCursor(std::span<const std::uint8_t> bytes, PayloadSource* source,
                  std::size_t source_offset)
        : bytes_(bytes), source_(source), source_offset_(source_offset) {}

    std::size_t remaining() const { return bytes_.size() - at_; }

    // Where the next read begins.
    std::size_t position() const { return at_; }
    // Everything read before `position` is done with: spans taken there are
    // no longer used, and a source may give their memory back.
    void release_before(std::size_t position) {
        if (source_ != nullptr) {
            source_->release_before(source_offset_ + position);
        }
    }

    Read<std::uint8_t> u8();
    Read<bool> boolean();
    Read<std::uint64_t> u64();
    Read<std::int64_t> i64();
    Read<double> f64();
    Read<std::string> string();
    // A bool tag: true when the value follows.
    Read<bool> tag() { return boolean(); }
    Read<std::optional<std::string>> optional_string();
    Read<std::optional<std::int64_t>> optional_i64();
    Read<ChannelName> channel_name();
    Read<std::optional<ChannelName>> optional_channel_name();
    Read<std::optional<Point>> optional_point();
    // u64 count then that many f64, no presence bytes.
    Read<std::vector<double>> float_list();
    // Masked columns of 8-byte values.
    Read<ChannelValues> masked_floats();
    Read<std::vector<std::optional<double>>> masked_optional_floats();
    // Positions of the oldest layout: 16-byte (latitude, longitude) values.
    Read<std::vector<std::optional<Point>>> masked_points();
    // The next n bytes.
    Read<std::span<const std::uint8_t>> take(std::uint64_t n);

    // The two runs of a masked column, not yet decoded.
    struct Masked {
        std::span<const std::uint8_t> flags;
        std::span<const std::uint8_t> payload;
    };
    Read<Masked> masked(std::size_t width);
    // Decodes the runs of a masked column of 8-byte values.
    static Read<ChannelValues> decode_floats(const Masked& column);
    static Read<ChannelValues> decode_ints(const Masked& column);

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
    PayloadSource* source_ = nullptr;
    std::size_t source_offset_ = 0;
};

NativeFileError unexpected_end();
NativeFileError invalid_data(const std::string& message);

}  // namespace kelvanor::telemetry::kln
