#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace kelvanor::telemetry {

// Fixed sizes of an IBT recording: a 112-byte main header, then a table of
// 144-byte variable headers, then fixed-length sample records.
inline constexpr std::size_t ibt_main_header_size = 112;
inline constexpr std::size_t ibt_variable_header_size = 144;

// The fields of the main header the reader uses (all little-endian signed 32-bit).
struct IbtMainHeader {
    std::int32_t version = 0;
    std::int32_t status = 0;
    std::int32_t tick_rate = 0;  // records per second
    std::int32_t variable_count = 0;
    std::int32_t variable_header_offset = 0;
    std::int32_t record_length = 0;
    std::int32_t first_record_offset = 0;
};

// One recorded quantity: its value type, where its value lies inside a record
// and its texts (each decoded up to the first zero byte, invalid UTF-8 replaced,
// white space trimmed).
struct IbtVariableHeader {
    std::int32_t type_code = 0;
    std::int32_t offset = 0;
    std::int32_t count = 0;  // element count; only the first element is read
    std::string name;
    std::string description;
    std::string unit;
};

// Value type codes of IBT variables.
enum class IbtTypeCode : std::int32_t {
    Char = 0,
    Bool = 1,
    Int = 2,
    BitField = 3,
    Float = 4,
    Double = 5,
};

IbtMainHeader decode_ibt_main_header(std::span<const std::uint8_t, ibt_main_header_size> bytes);
IbtVariableHeader decode_ibt_variable_header(
    std::span<const std::uint8_t, ibt_variable_header_size> bytes);

// A fixed text field: the bytes before the first zero byte, decoded as UTF-8
// with replacement, trimmed of white space.
std::string decode_ibt_text(std::span<const std::uint8_t> field);

// Bytes one value of the type occupies; nothing for unknown type codes.
std::optional<std::size_t> ibt_value_width(std::int32_t type_code);

// True for the type codes whose values are kept as integers (char, bool, int, bit field).
bool is_ibt_integer_type(std::int32_t type_code);

}  // namespace kelvanor::telemetry
