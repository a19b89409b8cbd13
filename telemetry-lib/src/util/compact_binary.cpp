/*
 * Writes and reads a compact binary format in which integers take one byte when small and a marker
 * byte plus a fixed-width payload when larger. Writer appends to a byte vector; Reader walks a
 * span, and its reads go through charge, which counts nominal sizes against an optional budget,
 * and take, which moves the position. Values carry no type information, so they must be read in
 * the order and with the types they were written. A failed read comes back as a DecodeFault and is
 * not rolled back: bytes taken and budget spent before the failure stay so.
 */
#include "telemetry-lib/util/compact_binary.hpp"

#include <algorithm>
#include <cstring>

#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/utf8.hpp"

namespace kelvanor::telemetry::compact_binary {
namespace {

// First bytes 0 to 250 are values in themselves; 251, 252 and 253 announce a payload of 2, 4 or 8
// bytes. These numbers are part of the format, so changing one makes existing data unreadable.
constexpr std::uint8_t marker_u16 = 251;
constexpr std::uint8_t marker_u32 = 252;
constexpr std::uint8_t marker_u64 = 253;

// Nominal sizes charged against a bounded profile's budget.
constexpr std::uint64_t cost_byte = 1;
constexpr std::uint64_t cost_u16 = 2;
constexpr std::uint64_t cost_u32 = 4;
constexpr std::uint64_t cost_u64 = 8;

// Upper limit, in bytes, on what reserve_hint lets a caller allocate ahead of reading.
constexpr std::size_t reserve_cap_bytes = 1'048'576;

// Interleaves the signs so that numbers near zero stay short: 0, -1, 1, -2 become 0, 1, 2, 3. The
// right shift yields all ones for a negative value, which flips the doubled bits.
std::uint64_t zig_zag(std::int64_t value) {
    return (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63);
}

// The lowest bit holds the sign: 3 gives 1 ^ -1, which is -2.
std::int64_t zig_zag_back(std::uint64_t value) {
    return static_cast<std::int64_t>(value >> 1) ^ -static_cast<std::int64_t>(value & 1);
}

// Leaves the remaining fields empty; varint adds field_bits and variant adds variant_count where
// they apply.
DecodeFault fault(FaultKind kind, std::uint64_t value = 0) {
    return {kind, value, 0, {}};
}

}  // namespace

// ---- writing ----

void Writer::u8(std::uint8_t value) {
    out_.push_back(value);
}

// Picks the shortest form: 250 is the single byte FA, 251 already needs FB FB 00, and 300 becomes
// FB 2C 01.
void Writer::varint(std::uint64_t value) {
    if (value < marker_u16) {
        out_.push_back(static_cast<std::uint8_t>(value));
    } else if (value <= 0xFFFF) {
        out_.push_back(marker_u16);
        little_endian::append_u16(out_, static_cast<std::uint16_t>(value));
    } else if (value <= 0xFFFFFFFF) {
        out_.push_back(marker_u32);
        little_endian::append_u32(out_, static_cast<std::uint32_t>(value));
    } else {
        out_.push_back(marker_u64);
        little_endian::append_u64(out_, value);
    }
}

void Writer::i64(std::int64_t value) {
    varint(zig_zag(value));
}

void Writer::f64(double value) {
    little_endian::append_f64(out_, value);
}

void Writer::boolean(bool value) {
    out_.push_back(value ? 1 : 0);
}

// The length prefix counts bytes, not characters. The content is not checked here, but
// Reader::text refuses invalid UTF-8, so the caller must pass valid text if it is to be read back.
void Writer::text(std::string_view value) {
    length(value.size());
    out_.insert(out_.end(), value.begin(), value.end());
}

void Writer::optional_tag(bool present) {
    out_.push_back(present ? 1 : 0);
}

// Writes no length, so the reader has to know the size from elsewhere.
void Writer::raw(std::span<const std::uint8_t> value) {
    out_.insert(out_.end(), value.begin(), value.end());
}

// An absent value is the tag byte 0 and nothing more.
void Writer::optional_f64(const std::optional<double>& value) {
    optional_tag(value.has_value());
    if (value)
        f64(*value);
}

void Writer::optional_u64(const std::optional<std::uint64_t>& value) {
    optional_tag(value.has_value());
    if (value)
        u64(*value);
}

void Writer::optional_text(const std::optional<std::string>& value) {
    optional_tag(value.has_value());
    if (value)
        text(*value);
}

// ---- faults ----

std::string DecodeFault::message() const {
    // The meaning of value depends on the kind: the number of missing bytes, the whole budget, or
    // the offending number that was read.
    switch (kind) {
        case FaultKind::UnexpectedEnd:
            return "unexpected end of input: " + std::to_string(value) + " more bytes needed";
        case FaultKind::BudgetExceeded:
            return "the value exceeds the decoding budget of " + std::to_string(value) + " bytes";
        case FaultKind::InvalidIntegerMarker:
            return "invalid variable-length integer marker " + std::to_string(value);
        case FaultKind::InvalidOptionalTag:
            return "invalid optional tag " + std::to_string(value) + ", expected 0 or 1";
        case FaultKind::InvalidEnumIndex:
            return "invalid value: integer `" + std::to_string(value) +
                   "`, expected variant index 0 <= i < " + std::to_string(variant_count);
        case FaultKind::InvalidBoolean:
            return "invalid boolean " + std::to_string(value) + ", expected 0 or 1";
        case FaultKind::InvalidUtf8:
            return "text is not valid UTF-8";
    }
    return "invalid encoding";
}

// ---- reading ----

Reader::Reader(std::span<const std::uint8_t> bytes, Profile profile)
    : bytes_(bytes), budget_(profile.budget) {}

// Without a budget nothing is counted. The charge is the nominal width, not the encoded one: a u64
// holding 5 costs 8 although it takes one byte.
std::expected<void, DecodeFault> Reader::charge(std::uint64_t nominal) {
    if (!budget_)
        return {};
    // spent_ never exceeds the budget, so the subtraction cannot wrap, whereas adding a huge
    // nominal to spent_ could. With a budget of 10 and 8 spent, a charge of 4 is refused and
    // spent_ stays 8.
    if (nominal > *budget_ - spent_)
        return std::unexpected(fault(FaultKind::BudgetExceeded, *budget_));
    spent_ += nominal;
    return {};
}

// Copies all of size or nothing; on failure the position does not move and the fault carries how
// many bytes were lacking.
std::expected<void, DecodeFault> Reader::take(std::uint8_t* into, std::size_t size) {
    const std::size_t left = bytes_.size() - consumed_;
    if (size > left)
        return std::unexpected(fault(FaultKind::UnexpectedEnd, size - left));
    // An empty destination or input may have a null pointer, which memcpy must not be given even
    // for zero bytes.
    if (size != 0)
        std::memcpy(into, bytes_.data() + consumed_, size);
    consumed_ += size;
    return {};
}

// Reads a variable-length integer; markers wider than widest_marker do not fit
// the target field and are refused even when the value they carry is small.
Decoded<std::uint64_t> Reader::varint(unsigned widest_marker) {
    // Charges nothing itself; the callers charge the nominal width first. A longer form than
    // needed is accepted if its marker fits, so FB 05 00 reads as 5.
    std::uint8_t first = 0;
    if (auto ok = take(&first, 1); !ok)
        return std::unexpected(ok.error());
    if (first < marker_u16)
        return first;
    if (first > widest_marker) {
        DecodeFault failure = fault(FaultKind::InvalidIntegerMarker, first);
        // 254 and 255 are no markers at all, so for them no field width is recorded. A 64-bit
        // field fails only on those two, which is why 16 and 32 suffice.
        if (first <= marker_u64)
            failure.field_bits = widest_marker == marker_u16 ? 16 : 32;
        return std::unexpected(failure);
    }
    const std::size_t width = first == marker_u16 ? 2 : first == marker_u32 ? 4 : 8;
    std::uint8_t payload[8] = {};
    if (auto ok = take(payload, width); !ok)
        return std::unexpected(ok.error());
    return little_endian::load_bytes(payload, width);
}

// A plain byte, not a variable-length integer: 251 here is just the value 251.
Decoded<std::uint8_t> Reader::u8() {
    if (auto ok = charge(cost_byte); !ok)
        return std::unexpected(ok.error());
    std::uint8_t value = 0;
    if (auto ok = take(&value, 1); !ok)
        return std::unexpected(ok.error());
    return value;
}

Decoded<std::uint16_t> Reader::u16() {
    if (auto ok = charge(cost_u16); !ok)
        return std::unexpected(ok.error());
    const auto value = varint(marker_u16);
    if (!value)
        return std::unexpected(value.error());
    // The cast loses nothing, because varint refused markers wider than two bytes.
    return static_cast<std::uint16_t>(*value);
}

Decoded<std::uint32_t> Reader::u32() {
    if (auto ok = charge(cost_u32); !ok)
        return std::unexpected(ok.error());
    const auto value = varint(marker_u32);
    if (!value)
        return std::unexpected(value.error());
    return static_cast<std::uint32_t>(*value);
}

Decoded<std::uint64_t> Reader::u64() {
    if (auto ok = charge(cost_u64); !ok)
        return std::unexpected(ok.error());
    return varint(marker_u64);
}

Decoded<std::int64_t> Reader::i64() {
    const auto value = u64();
    if (!value)
        return std::unexpected(value.error());
    return zig_zag_back(*value);
}

Decoded<double> Reader::f64() {
    if (auto ok = charge(cost_u64); !ok)
        return std::unexpected(ok.error());
    std::uint8_t bytes[8];
    if (auto ok = take(bytes, 8); !ok)
        return std::unexpected(ok.error());
    return little_endian::load_f64(bytes);
}

Decoded<bool> Reader::boolean() {
    const auto byte = u8();
    if (!byte)
        return std::unexpected(byte.error());
    if (*byte > 1)
        return std::unexpected(fault(FaultKind::InvalidBoolean, *byte));
    return *byte == 1;
}

Decoded<std::uint64_t> Reader::length() {
    return u64();
}

// The budget is checked first, so a size beyond both limits is reported as BudgetExceeded.
Decoded<std::vector<std::uint8_t>> Reader::raw(std::size_t size) {
    if (auto ok = charge(size); !ok)
        return std::unexpected(ok.error());
    // Checked before allocating, so that a forged length costs nothing.
    if (size > remaining())
        return std::unexpected(fault(FaultKind::UnexpectedEnd, size - remaining()));
    std::vector<std::uint8_t> out(size);
    if (auto ok = take(out.data(), size); !ok)
        return std::unexpected(ok.error());
    return out;
}

Decoded<std::vector<std::uint8_t>> Reader::bytes() {
    const auto size = length();
    if (!size)
        return std::unexpected(size.error());
    return raw(*size);
}

// Costs 8 for the length plus one per byte, so a five-byte text charges 13.
Decoded<std::string> Reader::text() {
    auto content = bytes();
    if (!content)
        return std::unexpected(content.error());
    std::string out(content->begin(), content->end());
    if (!utf8::is_valid(out))
        return std::unexpected(fault(FaultKind::InvalidUtf8));
    return out;
}

Decoded<bool> Reader::optional_tag() {
    const auto byte = u8();
    if (!byte)
        return std::unexpected(byte.error());
    if (*byte > 1)
        return std::unexpected(fault(FaultKind::InvalidOptionalTag, *byte));
    return *byte == 1;
}

// A returned index is always below variant_count, which lets callers cast it to an enum without
// another check.
Decoded<std::uint32_t> Reader::variant(std::uint32_t variant_count) {
    const auto index = u32();
    if (!index)
        return std::unexpected(index.error());
    if (*index >= variant_count) {
        DecodeFault failure = fault(FaultKind::InvalidEnumIndex, *index);
        failure.variant_count = variant_count;
        return std::unexpected(failure);
    }
    return *index;
}

Decoded<std::optional<double>> Reader::optional_f64() {
    const auto present = optional_tag();
    if (!present)
        return std::unexpected(present.error());
    if (!*present)
        return std::optional<double>();
    const auto value = f64();
    if (!value)
        return std::unexpected(value.error());
    return std::optional<double>(*value);
}

Decoded<std::optional<std::uint64_t>> Reader::optional_u64() {
    const auto present = optional_tag();
    if (!present)
        return std::unexpected(present.error());
    if (!*present)
        return std::optional<std::uint64_t>();
    const auto value = u64();
    if (!value)
        return std::unexpected(value.error());
    return std::optional<std::uint64_t>(*value);
}

Decoded<std::optional<std::string>> Reader::optional_text() {
    const auto present = optional_tag();
    if (!present)
        return std::unexpected(present.error());
    if (!*present)
        return std::optional<std::string>();
    auto value = text();
    if (!value)
        return std::unexpected(value.error());
    return std::optional<std::string>(std::move(*value));
}

// Counts elements, not bytes, and is only a starting capacity. Bounding by remaining() suits
// elements of at least one byte each: a claimed million 8-byte elements with 500 bytes left gives
// 500, and with ample input 131072.
std::size_t Reader::reserve_hint(std::uint64_t count, std::size_t element_size) const {
    const std::size_t cap =
        std::min(reserve_cap_bytes / std::max<std::size_t>(element_size, 1), remaining());
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, cap));
}

}  // namespace kelvanor::telemetry::compact_binary
