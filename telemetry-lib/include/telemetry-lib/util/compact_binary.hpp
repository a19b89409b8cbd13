#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// The compact binary encoding of the program's own records. Values carry no
// names and no type tags: a reader must know the type it expects, and a record
// is its fields in declaration order. All multi-byte quantities are
// little-endian. Lengths and counts, and 32- and 64-bit unsigned integers, are
// variable-length: 0..250 in one byte, otherwise a marker byte (251: 2 bytes,
// 252: 4 bytes, 253: 8 bytes) and the value. Signed integers are zig-zag mapped
// first. Optional values and booleans are one byte 0 or 1.
namespace kelvanor::telemetry::compact_binary {

// Appends values to a growable buffer, always in the shortest form.
class Writer {
  public:
    explicit Writer(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t value);
    void u16(std::uint16_t value) { varint(value); }
    void u32(std::uint32_t value) { varint(value); }
    void u64(std::uint64_t value) { varint(value); }
    void i64(std::int64_t value);
    void f64(double value);
    void boolean(bool value);
    // A length or element count.
    void length(std::size_t value) { varint(value); }
    void text(std::string_view value);
    // The tag of an optional value; the value itself follows when present.
    void optional_tag(bool present);
    // The 0-based index of an enumeration's variant; its payload follows.
    void variant(std::uint32_t index) { varint(index); }
    // A fixed-size array of bytes, no length.
    void raw(std::span<const std::uint8_t> value);

    void optional_f64(const std::optional<double>& value);
    void optional_u64(const std::optional<std::uint64_t>& value);
    void optional_text(const std::optional<std::string>& value);

  private:
    void varint(std::uint64_t value);
    std::vector<std::uint8_t>& out_;
};

enum class FaultKind : std::uint8_t {
    UnexpectedEnd,
    BudgetExceeded,
    InvalidIntegerMarker,
    InvalidOptionalTag,
    InvalidEnumIndex,
    InvalidBoolean,
    InvalidUtf8,
};

struct DecodeFault {
    FaultKind kind = FaultKind::UnexpectedEnd;
    // UnexpectedEnd: bytes missing. BudgetExceeded: the budget. Marker, tag and
    // boolean faults: the offending byte. InvalidEnumIndex: the index.
    std::uint64_t value = 0;
    std::uint64_t variant_count = 0;  // InvalidEnumIndex only
    // InvalidIntegerMarker: the width in bits of the field that refused a
    // marker too wide for it; 0 for a marker that is invalid anywhere.
    unsigned field_bits = 0;

    std::string message() const;
    friend bool operator==(const DecodeFault&, const DecodeFault&) = default;
};

template <typename T>
using Decoded = std::expected<T, DecodeFault>;

// How much a reader may decode.
// The budget counts nominal sizes (1 for a byte, boolean or tag; 2 for a 16-bit
// integer; 4 for a 32-bit integer or variant index; 8 for a 64-bit value, length or count; plus the
// byte length of a text or byte sequence) per top-level value.
struct Profile {
    std::optional<std::uint64_t> budget;

    static Profile bounded_1mib() { return {1'048'576}; }
    static Profile bounded_64kib() { return {65'536}; }
    static Profile unbounded() { return {}; }
};

// Reads values one after another from a buffer. Decoding stops at the first
// fault; the caller decides what unconsumed bytes mean.
class Reader {
  public:
    Reader(std::span<const std::uint8_t> bytes, Profile profile);

    Decoded<std::uint8_t> u8();
    // Refuses the 4- and 8-byte markers, which cannot belong to a 16-bit field.
    Decoded<std::uint16_t> u16();
    Decoded<std::uint32_t> u32();
    Decoded<std::uint64_t> u64();
    Decoded<std::int64_t> i64();
    Decoded<double> f64();
    Decoded<bool> boolean();
    // A length, or a sequence's element count. Nothing is looked ahead: the
    // elements of a forged count fail as they are read, at the end of the
    // buffer.
    Decoded<std::uint64_t> length();
    Decoded<std::string> text();
    Decoded<std::vector<std::uint8_t>> bytes();
    // True when a value follows.
    Decoded<bool> optional_tag();
    // An enumeration's variant index, checked against its number of variants.
    Decoded<std::uint32_t> variant(std::uint32_t variant_count);
    // A fixed-size array of bytes.
    Decoded<std::vector<std::uint8_t>> raw(std::size_t size);

    Decoded<std::optional<double>> optional_f64();
    Decoded<std::optional<std::uint64_t>> optional_u64();
    Decoded<std::optional<std::string>> optional_text();

    // Room to reserve ahead for a sequence: the stated count, capped at 1 MiB
    // worth of elements and at the bytes left (every element takes one at
    // least), so that a forged count costs no memory by itself.
    std::size_t reserve_hint(std::uint64_t count, std::size_t element_size) const;

    // Starts the budget over for the next top-level value.
    void start_value() { spent_ = 0; }
    // Bytes taken from the buffer so far.
    std::size_t consumed() const { return consumed_; }
    std::size_t remaining() const { return bytes_.size() - consumed_; }

  private:
    std::expected<void, DecodeFault> charge(std::uint64_t nominal);
    std::expected<void, DecodeFault> take(std::uint8_t* into, std::size_t size);
    Decoded<std::uint64_t> varint(unsigned widest_marker);

    std::span<const std::uint8_t> bytes_;
    std::optional<std::uint64_t> budget_;
    std::uint64_t spent_ = 0;
    std::size_t consumed_ = 0;
};

template <typename T>
struct DecodedValue {
    T value;
    std::size_t consumed = 0;
};

// Decodes one top-level value from a buffer with `read` (a function taking a
// Reader& and returning Decoded<T>) and reports how many bytes it took.
template <typename Read>
auto decode(std::span<const std::uint8_t> bytes, Profile profile, Read read)
    -> Decoded<DecodedValue<typename std::invoke_result_t<Read, Reader&>::value_type>> {
    using Value = typename std::invoke_result_t<Read, Reader&>::value_type;
    Reader reader(bytes, profile);
    auto value = read(reader);
    if (!value)
        return std::unexpected(value.error());
    return DecodedValue<Value>{std::move(*value), reader.consumed()};
}

}  // namespace kelvanor::telemetry::compact_binary
