#pragma once

// The compact binary encoding of live stream payloads and recording headers:
// variable-length unsigned integers (one byte up to 250, then the markers 251,
// 252 and 253 for 2, 4 and 8 little-endian bytes), zig-zag signed integers,
// raw bytes for u8 and booleans, 8-byte little-endian floats, one-byte option
// tags, length-prefixed UTF-8 strings and counted lists.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::telemetry::akln_codec {

class Writer {
  public:
    void unsigned_value(std::uint64_t value);
    void signed_value(std::int64_t value);
    void byte(std::uint8_t value) { bytes_.push_back(value); }
    void boolean(bool value) { bytes_.push_back(value ? 1 : 0); }
    void float64(double value);
    void string(std::string_view text);
    void raw(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }
    void tag(bool present) { boolean(present); }

    std::vector<std::uint8_t>& bytes() { return bytes_; }

  private:
    std::vector<std::uint8_t> bytes_;
};

// Reads from a byte span; every failure is a short text describing the fault.
class Reader {
  public:
    explicit Reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::expected<std::uint64_t, std::string> unsigned_value(unsigned bits);
    std::expected<std::int64_t, std::string> signed_value();
    std::expected<std::uint8_t, std::string> byte();
    std::expected<bool, std::string> boolean();
    std::expected<double, std::string> float64();
    std::expected<std::string, std::string> string();
    std::expected<bool, std::string> tag();
    std::expected<std::uint32_t, std::string> variant_index(std::uint32_t count);
    std::expected<void, std::string> raw(std::span<std::uint8_t> into);
    // A list or map count, refused when the rest of the input cannot hold that
    // many elements of at least `min_element_size` bytes.
    std::expected<std::uint64_t, std::string> count(std::size_t min_element_size);

    std::size_t remaining() const { return bytes_.size() - position_; }
    std::size_t position() const { return position_; }

  private:
    std::expected<std::span<const std::uint8_t>, std::string> take(std::size_t size);

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace kelvanor::telemetry::akln_codec
