#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "telemetry-lib/telemetry_files/telemetry_file_error.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/util/compact_binary.hpp"

namespace kelvanor::telemetry {

// Track files (ktrck): the magic "KTRCK" 00 F8 7F, a u16 format version (1), a
// u16 section count and the sections, each a u16 kind, a u32 length and the
// bytes (little-endian). Kind 1 holds the track record in the compact binary
// encoding, kind 2 the display rotation as an 8-byte float; other kinds are
// kept and written back unchanged. A file without the magic is one bare track
// record (older files).

// Why a track could not be read: the file itself, its container, or the
// compact record inside it.
struct TrackReadError {
    enum class Kind : std::uint8_t { Io, Container, Record };
    Kind kind = Kind::Container;
    std::string io_message;              // Io: the operating system's message
    TrackFileError container;            // Container
    compact_binary::DecodeFault record;  // Record

    static TrackReadError io(std::string message) { return {Kind::Io, std::move(message), {}, {}}; }
    static TrackReadError of(TrackFileError error) {
        return {Kind::Container, {}, std::move(error), {}};
    }
    static TrackReadError of(compact_binary::DecodeFault fault) {
        return {Kind::Record, {}, {}, std::move(fault)};
    }
    std::string text() const;
};

inline constexpr std::uint16_t track_section_kind = 1;
inline constexpr std::uint16_t rotation_section_kind = 2;

// The binary track section: finish point, points, sectors (each an optional
// name and a start point), name.
void encode_track_section(const Track& track, std::vector<std::uint8_t>& out);

// Decodes one track record; a record without sectors is refused as damaged.
std::expected<Track, TrackReadError> decode_track_section(compact_binary::Reader& reader);

// Reads a track file from its bytes, with its rotation (normalised into
// (-180, 180]) and preserved sections, and its geometry computed.
std::expected<Track, TrackReadError> track_from_bytes(std::span<const std::uint8_t> bytes);

// The bytes of a track file: the track, the rotation as stored, then every
// preserved section. Fails with "out of range integral type conversion
// attempted" for 65536 sections or more or a section of 4 GiB or more.
std::expected<std::vector<std::uint8_t>, std::string> encode_track_file(const Track& track);

std::expected<Track, TrackReadError> load_track_file(const std::filesystem::path& path);

// Writes through a temporary file in the same folder that replaces the target
// only once it is complete, so a failure leaves an existing file untouched.
std::expected<void, std::string> save_track_file(const Track& track,
                                                 const std::filesystem::path& path);

// A rotation in degrees brought into (-180, 180].
double normalize_rotation(double degrees);

}  // namespace kelvanor::telemetry
