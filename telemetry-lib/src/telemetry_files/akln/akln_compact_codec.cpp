/*
 * Encodes values into a growing byte vector and decodes them from a borrowed span. The bytes carry
 * no field names or types, so reads must follow the order and kinds of the writes. In the reader,
 * take is the one place that checks the remaining length and moves the position, and the other
 * reads build on it. A read that fails after its marker or length was consumed does not move back.
 */
#include "akln_compact_codec.hpp"

#include <fmt/format.h>
#include <cstring>

#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry::akln_codec {
namespace {

// Lowest byte first: 0x1234 in two bytes becomes 34 12. Higher bytes are cut off, so callers
// choose a size that fits.
void put_little_endian(std::vector<std::uint8_t>& out, std::uint64_t value, int size) {
    for (int i = 0; i < size; ++i) {
        out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
}

// Takes at most eight bytes, since a shift by 64 or more is undefined. Shifting makes the result
// independent of the host's byte order.
std::uint64_t get_little_endian(std::span<const std::uint8_t> bytes) {
    std::uint64_t value = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        value |= static_cast<std::uint64_t>(bytes[i]) << (8 * i);
    }
    return value;
}

const std::string end_of_input = "unexpected end of input";

}  // namespace

// Picks the shortest form. 250 is the single byte FA, 251 becomes FB FB 00, and 65536 becomes FC
// 00 00 01 00.
void Writer::unsigned_value(std::uint64_t value) {
    if (value <= 250) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
    } else if (value <= 0xFFFF) {
        bytes_.push_back(251);
        put_little_endian(bytes_, value, 2);
    } else if (value <= 0xFFFFFFFFu) {
        bytes_.push_back(252);
        put_little_endian(bytes_, value, 4);
    } else {
        bytes_.push_back(253);
        put_little_endian(bytes_, value, 8);
    }
}

void Writer::signed_value(std::int64_t value) {
    // Folds the sign into the lowest bit so that small negative numbers stay short: -1 becomes 1,
    // 1 becomes 2 and -2 becomes 3. The left shift is done unsigned to avoid signed overflow.
    std::uint64_t zigzag =
        (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
    unsigned_value(zigzag);
}

void Writer::float64(double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    put_little_endian(bytes_, bits, 8);
}

void Writer::string(std::string_view text) {
    // The prefix counts bytes, not characters.
    unsigned_value(text.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
}

// On failure the position stays put. The returned span points into the input and is valid only as
// long as that is.
std::expected<std::span<const std::uint8_t>, std::string> Reader::take(std::size_t size) {
    if (remaining() < size) {
        return std::unexpected(end_of_input);
    }
    std::span<const std::uint8_t> part = bytes_.subspan(position_, size);
    position_ += size;
    return part;
}

std::expected<std::uint64_t, std::string> Reader::unsigned_value(unsigned bits) {
    auto marker = take(1);
    if (!marker) {
        return std::unexpected(marker.error());
    }
    std::uint8_t first = (*marker)[0];
    if (first <= 250) {
        return first;
    }
    // Markers 254 and 255 fall through to 128, which stands for no valid width.
    unsigned width = first == 251 ? 16 : first == 252 ? 32 : first == 253 ? 64 : 128;
    if (width == 128) {
        return std::unexpected(fmt::format("invalid integer marker {}", first));
    }
    // The marker decides, not the number: 252 is refused for a 16-bit field even if the value
    // behind it is small.
    if (width > bits) {
        return std::unexpected(
            fmt::format("integer marker {} is too wide for a {}-bit value", first, bits));
    }
    auto body = take(width / 8);
    if (!body) {
        return std::unexpected(body.error());
    }
    return get_little_endian(*body);
}

std::expected<std::int64_t, std::string> Reader::signed_value() {
    auto raw_value = unsigned_value(64);
    if (!raw_value) {
        return std::unexpected(raw_value.error());
    }
    std::uint64_t zigzag = *raw_value;
    // The mask is 0 for an even number and all ones for an odd one. For 3, 1 ^ all ones gives -2.
    return static_cast<std::int64_t>((zigzag >> 1) ^ (~(zigzag & 1) + 1));
}

std::expected<std::uint8_t, std::string> Reader::byte() {
    auto part = take(1);
    if (!part) {
        return std::unexpected(part.error());
    }
    return (*part)[0];
}

std::expected<bool, std::string> Reader::boolean() {
    auto value = byte();
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value > 1) {
        return std::unexpected(fmt::format("invalid boolean {}", *value));
    }
    return *value == 1;
}

// Accepts the same bytes as boolean; only the error text differs.
std::expected<bool, std::string> Reader::tag() {
    auto value = byte();
    if (!value) {
        return std::unexpected(value.error());
    }
    if (*value > 1) {
        return std::unexpected(fmt::format("invalid option tag {}", *value));
    }
    return *value == 1;
}

std::expected<double, std::string> Reader::float64() {
    auto part = take(8);
    if (!part) {
        return std::unexpected(part.error());
    }
    std::uint64_t bits = get_little_endian(*part);
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

std::expected<std::string, std::string> Reader::string() {
    auto length = unsigned_value(64);
    if (!length) {
        return std::unexpected(length.error());
    }
    // Compared in 64 bits before the cast, so a huge length cannot be truncated. It also means the
    // take below succeeds, which is why its result is used untested.
    if (*length > remaining()) {
        return std::unexpected(end_of_input);
    }
    auto part = take(static_cast<std::size_t>(*length));
    std::string text(reinterpret_cast<const char*>(part->data()), part->size());
    if (!utf8::is_valid(text)) {
        return std::unexpected("invalid UTF-8 in string");
    }
    return text;
}

std::expected<std::uint32_t, std::string> Reader::variant_index(std::uint32_t count) {
    auto index = unsigned_value(32);
    if (!index) {
        return std::unexpected(index.error());
    }
    // `count` is exclusive: with three variants, 0, 1 and 2 pass.
    if (*index >= count) {
        return std::unexpected(fmt::format(
            "invalid value: integer {}, expected variant index 0 <= i < {}", *index, count));
    }
    return static_cast<std::uint32_t>(*index);
}

// The size comes from the caller, not from the input. On failure `into` is left untouched.
std::expected<void, std::string> Reader::raw(std::span<std::uint8_t> into) {
    auto part = take(into.size());
    if (!part) {
        return std::unexpected(part.error());
    }
    std::memcpy(into.data(), part->data(), into.size());
    return {};
}

std::expected<std::uint64_t, std::string> Reader::count(std::size_t min_element_size) {
    auto value = unsigned_value(64);
    if (!value) {
        return std::unexpected(value.error());
    }
    // Dividing avoids the overflow a multiplication could have. With 10 bytes left and elements of
    // at least 4, a count of 2 passes and 3 is refused. A minimum of 0 turns the check off.
    if (min_element_size > 0 && *value > remaining() / min_element_size) {
        return std::unexpected(end_of_input);
    }
    return *value;
}

}  // namespace kelvanor::telemetry::akln_codec
