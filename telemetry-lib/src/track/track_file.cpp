/*
 * Converts a track to and from its binary file form, and loads and saves it. A file holds a magic,
 * a version, a section count and then sections, each with a kind, a length and a payload; input
 * without the magic is read as a bare track record. Loading reads the bytes in blocks, then
 * track_from_bytes walks the sections and decode_track_section rebuilds the track. Saving encodes
 * everything in memory before the file is replaced. Sections of other kinds travel with the track
 * uninterpreted, so saving writes them back.
 */
#include "telemetry-lib/track/track_file.hpp"

#include <array>
#include <cmath>
#include <cstring>

#include "telemetry-lib/util/little_endian.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry_files/kln/binary_file.hpp"
#include "telemetry_files/kln/replacing_file.hpp"

namespace kelvanor::telemetry {
namespace {

namespace cb = compact_binary;

constexpr std::array<std::uint8_t, 8> magic = {'K', 'T', 'R', 'C', 'K', 0x00, 0xF8, 0x7F};
constexpr std::uint16_t format_version = 1;
constexpr const char* conversion_error = "out of range integral type conversion attempted";

using little_endian::append_u16;
using little_endian::append_u32;
using little_endian::load_u16;
using little_endian::load_u32;

std::unexpected<TrackReadError> damaged(const char* reason) {
    return std::unexpected(TrackReadError::of(TrackFileError::damaged(reason)));
}

cb::Decoded<Point> read_point(cb::Reader& reader) {
    auto lat = reader.f64();
    if (!lat) {
        return std::unexpected(lat.error());
    }
    auto lon = reader.f64();
    if (!lon) {
        return std::unexpected(lon.error());
    }
    return Point{*lat, *lon};
}

void write_point(cb::Writer& out, Point p) {
    out.f64(p.lat);
    out.f64(p.lon);
}

struct TrackRecord {
    Point finish;
    std::vector<Point> points;
    std::vector<Sector> sectors;
    std::string name;
};

// Reads the fields in the order encode_track_section writes them: finish point, points, sectors,
// track name. The two must change together, since fields are told apart by their order. The first
// failed read ends the decoding with its error.
cb::Decoded<TrackRecord> read_record(cb::Reader& reader) {
    TrackRecord record;
    auto finish = read_point(reader);
    if (!finish) {
        return std::unexpected(finish.error());
    }
    record.finish = *finish;
    auto point_count = reader.length();
    if (!point_count) {
        return std::unexpected(point_count.error());
    }
    // The count comes from the input, so the reservation goes through the reader's hint instead of
    // taking the count as it is.
    record.points.reserve(reader.reserve_hint(*point_count, sizeof(Point)));
    for (std::uint64_t i = 0; i < *point_count; ++i) {
        auto p = read_point(reader);
        if (!p) {
            return std::unexpected(p.error());
        }
        record.points.push_back(*p);
    }
    auto sector_count = reader.length();
    if (!sector_count) {
        return std::unexpected(sector_count.error());
    }
    record.sectors.reserve(reader.reserve_hint(*sector_count, sizeof(Sector)));
    for (std::uint64_t i = 0; i < *sector_count; ++i) {
        auto name = reader.optional_text();
        if (!name) {
            return std::unexpected(name.error());
        }
        auto start = read_point(reader);
        if (!start) {
            return std::unexpected(start.error());
        }
        record.sectors.push_back({std::move(*name), *start});
    }
    auto name = reader.text();
    if (!name) {
        return std::unexpected(name.error());
    }
    record.name = std::move(*name);
    return record;
}

struct DecodedTrack {
    Track track;
    std::size_t consumed;
};

std::expected<DecodedTrack, TrackReadError> decode_record(std::span<const std::uint8_t> bytes) {
    cb::Reader reader(bytes, cb::Profile::unbounded());
    auto track = decode_track_section(reader);
    if (!track) {
        return std::unexpected(track.error());
    }
    return DecodedTrack{std::move(*track), reader.consumed()};
}

}  // namespace

std::string TrackReadError::text() const {
    switch (kind) {
        case Kind::Io:
            return io_message;
        case Kind::Container:
            return container.text();
        case Kind::Record:
            return record.message();
    }
    return {};
}

// Maps an angle to (-180, 180]. fmod keeps the sign of its input, so negatives are lifted by 360
// first: 270 becomes -90, -190 becomes 170 and -180 becomes 180. Input that is not finite gives
// NaN; track_from_bytes refuses it beforehand.
double normalize_rotation(double degrees) {
    double m = std::fmod(degrees, 360.0);
    if (m < 0.0) {
        m += 360.0;
    }
    if (m > 180.0) {
        m -= 360.0;
    }
    return m;
}

void encode_track_section(const Track& track, std::vector<std::uint8_t>& out) {
    cb::Writer writer(out);
    write_point(writer, track.finish_point());
    writer.length(track.points().size());
    for (const Point& p : track.points()) {
        write_point(writer, p);
    }
    writer.length(track.sectors().size());
    for (const Sector& s : track.sectors()) {
        writer.optional_text(s.name);
        write_point(writer, s.start_point);
    }
    writer.text(track.name());
}

// Leaves the reader just after the record, so the caller can tell how much of a section was used.
std::expected<Track, TrackReadError> decode_track_section(compact_binary::Reader& reader) {
    auto record = read_record(reader);
    if (!record) {
        return std::unexpected(TrackReadError::of(record.error()));
    }
    // Every track has a sector; a record without one cannot become a track.
    if (record->sectors.empty()) {
        return damaged("its track has no sectors");
    }
    return Track(record->finish.lat, record->finish.lon, std::move(record->points),
                 std::move(record->sectors), std::move(record->name));
}

std::expected<Track, TrackReadError> track_from_bytes(std::span<const std::uint8_t> bytes) {
    // The size test keeps memcmp inside the input. Without the magic the bytes go to the bare
    // record decoder, whose consumed count is not compared with the input size here.
    if (bytes.size() < magic.size() || std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) {
        auto bare = decode_record(bytes);
        if (!bare) {
            return std::unexpected(bare.error());
        }
        return std::move(bare->track);
    }
    if (bytes.size() < 10) {
        return damaged("it ends early");
    }
    const std::uint16_t version = load_u16(bytes.data() + 8);
    // Checked before the section count is needed, so a newer version is reported as such even when
    // only 10 bytes are present.
    if (version > format_version) {
        return std::unexpected(TrackReadError::of(TrackFileError::newer_version(version)));
    }
    if (version == 0) {
        return damaged("its format version is 0");
    }
    if (bytes.size() < 12) {
        return damaged("it ends early");
    }
    const std::uint16_t count = load_u16(bytes.data() + 10);
    std::optional<Track> track;
    std::optional<double> rotation;
    std::vector<PreservedSection> preserved;
    std::size_t at = 12;
    for (std::uint16_t i = 0; i < count; ++i) {
        // The offset never passes the end, so the subtraction cannot wrap. The payload length is
        // tested below in the same way, against the bytes left, rather than by adding it to the
        // offset.
        if (bytes.size() - at < 6) {
            return damaged("it ends early");
        }
        const std::uint16_t kind = load_u16(bytes.data() + at);
        const std::uint32_t length = load_u32(bytes.data() + at + 2);
        at += 6;
        if (bytes.size() - at < length) {
            return damaged("it ends early");
        }
        const auto payload = bytes.subspan(at, length);
        at += length;
        if (kind == track_section_kind) {
            if (track) {
                return damaged("it has two track sections");
            }
            auto decoded = decode_record(payload);
            if (!decoded) {
                return std::unexpected(decoded.error());
            }
            // The record must fill its section exactly: a 50-byte payload whose record ends after
            // 48 bytes is refused.
            if (decoded->consumed != payload.size()) {
                return damaged("its track section is too long");
            }
            track = std::move(decoded->track);
        } else if (kind == rotation_section_kind) {
            // The 8 bytes are loaded only when the payload has exactly that size; the 0.0 used for
            // other lengths never gets past the length test that follows.
            const double value =
                length == sizeof(double) ? little_endian::load_f64(payload.data()) : 0.0;
            if (length != sizeof value || !std::isfinite(value)) {
                return damaged("its rotation is invalid");
            }
            if (rotation) {
                return damaged("it has two rotations");
            }
            rotation = value;
        } else {
            // Kinds not handled above are kept with their bytes in file order, duplicates
            // included, for encode_track_file to write back.
            preserved.push_back({kind, {payload.begin(), payload.end()}});
        }
    }
    if (!track) {
        return damaged("it has no track section");
    }
    // A file without a rotation section gets 0.0.
    track->set_rotation(normalize_rotation(rotation.value_or(0.0)));
    track->set_preserved_sections(std::move(preserved));
    return std::move(*track);
}

std::expected<std::vector<std::uint8_t>, std::string> encode_track_file(const Track& track) {
    std::vector<std::uint8_t> section;
    encode_track_section(track, section);
    // The 2 stands for the track and rotation sections, which are written even when the rotation
    // is 0. At most 65533 preserved sections fit the 16-bit count.
    const std::size_t count = 2 + track.preserved_sections().size();
    // Counts and sizes are checked before the casts below, which would otherwise keep only their
    // low bits.
    if (count > UINT16_MAX || section.size() > UINT32_MAX) {
        return std::unexpected(std::string(conversion_error));
    }
    for (const PreservedSection& extra : track.preserved_sections()) {
        if (extra.bytes.size() > UINT32_MAX) {
            return std::unexpected(std::string(conversion_error));
        }
    }
    std::vector<std::uint8_t> out(magic.begin(), magic.end());
    append_u16(out, format_version);
    append_u16(out, static_cast<std::uint16_t>(count));
    // Writes the 6-byte header that track_from_bytes expects before each payload: a 16-bit kind,
    // then a 32-bit length.
    auto append_section = [&out](std::uint16_t kind, std::span<const std::uint8_t> bytes) {
        append_u16(out, kind);
        append_u32(out, static_cast<std::uint32_t>(bytes.size()));
        out.insert(out.end(), bytes.begin(), bytes.end());
    };
    append_section(track_section_kind, section);
    append_section(rotation_section_kind, little_endian::f64_bytes(track.rotation()));
    for (const PreservedSection& extra : track.preserved_sections()) {
        append_section(extra.kind, extra.bytes);
    }
    return out;
}

std::expected<Track, TrackReadError> load_track_file(const std::filesystem::path& path) {
    auto file = kln::BinaryFile::open(path);
    if (!file) {
        return std::unexpected(TrackReadError::io(file.error().message));
    }
    auto length = file->length();
    if (!length) {
        return std::unexpected(TrackReadError::io(length.error().message));
    }
    std::vector<std::uint8_t> bytes;
    std::array<std::uint8_t, 8192> block{};
    std::uint64_t at = 0;
    while (true) {
        auto got = file->read_at(at, block);
        if (!got) {
            return std::unexpected(TrackReadError::io(got.error().message));
        }
        bytes.insert(bytes.end(), block.begin(), block.begin() + *got);
        at += *got;
        // A block that is not filled marks the end. A file of exactly 8192 bytes takes a second
        // read that returns 0.
        if (*got < block.size()) {
            break;
        }
    }
    auto track = track_from_bytes(bytes);
    // Only container errors are logged; record errors go back to the caller without a log line
    // here.
    if (!track && track.error().kind == TrackReadError::Kind::Container) {
        track_log().debug("track file {} not read: {}", path.string(),
                          track.error().container.debug_text());
    }
    return track;
}

std::expected<void, std::string> save_track_file(const Track& track,
                                                 const std::filesystem::path& path) {
    auto bytes = encode_track_file(track);
    // An encoding failure returns here, before the file at the path is touched.
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    return kln::replace_file_contents(path, bytes->data(), bytes->size());
}

}  // namespace kelvanor::telemetry
