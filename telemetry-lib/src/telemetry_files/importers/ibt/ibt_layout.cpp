/*
 * Decodes the fixed-size little-endian headers of an ibt file into structs and sorts variable type
 * codes by width and kind. Numbers are passed on unchecked, so range tests on offsets, counts and
 * lengths belong to the caller, as in IbtFile::open.
 */
#include "telemetry-lib/telemetry_files/importers/ibt/ibt_layout.hpp"

#include <cstring>
#include <string_view>

#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/utf8.hpp"
#include "telemetry_files/importers/importer_text.hpp"

namespace kelvanor::telemetry {
namespace {

std::int32_t read_i32(const std::uint8_t* at) {
    // The cast keeps the bit pattern, so 0xFFFFFFFF reads as -1 and callers can test for negative
    // offsets.
    return static_cast<std::int32_t>(little_endian::load_u32(at));
}

}  // namespace

IbtMainHeader decode_ibt_main_header(std::span<const std::uint8_t, ibt_main_header_size> bytes) {
    const std::uint8_t* at = bytes.data();
    IbtMainHeader header;
    header.version = read_i32(at + 0);
    header.status = read_i32(at + 4);
    header.tick_rate = read_i32(at + 8);
    header.variable_count = read_i32(at + 24);
    header.variable_header_offset = read_i32(at + 28);
    header.record_length = read_i32(at + 36);
    header.first_record_offset = read_i32(at + 52);
    return header;
}

IbtVariableHeader decode_ibt_variable_header(
    std::span<const std::uint8_t, ibt_variable_header_size> bytes) {
    const std::uint8_t* at = bytes.data();
    IbtVariableHeader header;
    header.type_code = read_i32(at + 0);
    header.offset = read_i32(at + 4);
    header.count = read_i32(at + 8);
    // Text fields lie back to back: name in bytes 16 to 47, description up to 111, unit up to 143.
    header.name = decode_ibt_text(bytes.subspan(16, 32));
    header.description = decode_ibt_text(bytes.subspan(48, 64));
    header.unit = decode_ibt_text(bytes.subspan(112, 32));
    return header;
}

std::string decode_ibt_text(std::span<const std::uint8_t> field) {
    // A text that fills its whole field has no terminator, so the field size then bounds it.
    const void* zero = std::memchr(field.data(), 0, field.size());
    std::size_t length =
        zero == nullptr
            ? field.size()
            : static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - field.data());
    std::string_view raw(reinterpret_cast<const char*>(field.data()), length);
    // Trimming after the lossy decode: U+FFFD is never white space.
    return std::string(trim_ascii_space(utf8::to_valid_lossy(raw)));
}

std::optional<std::size_t> ibt_value_width(std::int32_t type_code) {
    switch (type_code) {
        case 0:
        case 1:
            return 1;
        case 2:
        case 3:
        case 4:
            return 4;
        case 5:
            return 8;
        default:
            return std::nullopt;
    }
}

// Unknown codes also give false, so a false result means floating point only once ibt_value_width
// has accepted the code.
bool is_ibt_integer_type(std::int32_t type_code) {
    return type_code >= 0 && type_code <= 3;
}

}  // namespace kelvanor::telemetry
