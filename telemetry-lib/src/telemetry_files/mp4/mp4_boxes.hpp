#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>

#include "telemetry_files/kln/binary_file.hpp"

namespace kelvanor::telemetry::mp4 {

using kln::BinaryFile;
using kln::IoFailure;

// The extended type of the top-level uuid box that carries a native payload.
inline constexpr std::array<std::uint8_t, 16> native_box_id = {
    0x17, 0x8d, 0x65, 0x8a, 0x9a, 0x63, 0xbc, 0xcc, 0x30, 0xb2, 0x9e, 0xef, 0x56, 0x8b, 0x29, 0x21};

// One top-level box of an ISO base media file.
struct BoxHeader {
    std::uint64_t start = 0;
    std::uint64_t size = 0;           // whole box, header included
    std::uint32_t header_length = 8;  // 16 when a 64-bit size follows the type
    std::array<char, 4> type{};

    bool is(const char (&name)[5]) const {
        return type[0] == name[0] && type[1] == name[1] && type[2] == name[2] && type[3] == name[3];
    }
};

// Reads the box header at `start`; nothing when fewer than 8 bytes remain.
std::expected<std::optional<BoxHeader>, IoFailure> read_box_header(const BinaryFile& file,
                                                                   std::uint64_t start,
                                                                   std::uint64_t file_length);

// Where the native payload of an xkln file lies.
struct NativeBox {
    std::uint64_t payload_offset = 0;
    std::uint64_t payload_length = 0;
};

// Searches the top-level boxes of an MP4 file (one with "ftyp" at bytes 4 to 7)
// for the native telemetry box. Fewer than 12 bytes is an input/output failure.
std::expected<std::optional<NativeBox>, IoFailure> find_native_box(const BinaryFile& file);

}  // namespace kelvanor::telemetry::mp4
