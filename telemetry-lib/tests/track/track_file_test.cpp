/*
 * Checks how a track is written to bytes and read back, first in memory and then through real
 * files on disk. The helpers build files by hand, header first and then sections, so the tests can
 * produce damaged input as well as good. The section count in a header is not tied to the sections
 * that follow, and some damage cases rely on that mismatch. Expected sizes and byte positions are
 * spelled out here, so a layout change has to be made here too.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <cmath>
#include <cstring>

#include <filesystem>
#include <fstream>
#include <limits>

#include "telemetry-lib/track/track_file.hpp"

namespace kelvanor::telemetry {
namespace {

using Bytes = std::vector<std::uint8_t>;

Track sample_track() {
    return Track(47.0, 15.0, {{47.0, 15.0}, {47.001, 15.0}, {47.001, 15.001}},
                 {{std::string("Start"), {47.0, 15.0}}, {std::nullopt, {47.001, 15.0}}}, "Ring");
}

// Twelve bytes: an 8-byte signature, then version and section count, each 16 bits with the low
// byte first. header(1, 2) therefore ends in 01 00 02 00. The count is written as given, whatever
// sections are added later.
Bytes header(std::uint16_t version, std::uint16_t count) {
    Bytes out = {'K', 'T', 'R', 'C', 'K', 0x00, 0xF8, 0x7F};
    out.push_back(static_cast<std::uint8_t>(version));
    out.push_back(static_cast<std::uint8_t>(version >> 8));
    out.push_back(static_cast<std::uint8_t>(count));
    out.push_back(static_cast<std::uint8_t>(count >> 8));
    return out;
}

// A section is a 16-bit kind, a 32-bit payload length and the payload, both numbers low byte
// first, so it costs 6 bytes beyond its payload. In these tests kind 1 holds the track record and
// kind 2 the rotation.
void add_section(Bytes& out, std::uint16_t kind, const Bytes& payload) {
    out.push_back(static_cast<std::uint8_t>(kind));
    out.push_back(static_cast<std::uint8_t>(kind >> 8));
    const auto n = static_cast<std::uint32_t>(payload.size());
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    }
    out.insert(out.end(), payload.begin(), payload.end());
}

Bytes section_of(const Track& track) {
    Bytes out;
    encode_track_section(track, out);
    return out;
}

Bytes rotation_bytes(double value) {
    Bytes out(8);
    std::memcpy(out.data(), &value, 8);
    return out;
}

std::string read_text(const Bytes& bytes) {
    const auto read = track_from_bytes(bytes);
    return read ? "ok" : read.error().text();
}

TEST(TrackSection, UnnamedSectorIsOneZeroByteAndNamesUseLengthForm) {
    Track unnamed(0, 0, {}, {{std::nullopt, {0, 0}}}, "");
    const Bytes bytes = section_of(unnamed);
    // finish (16), no points (1), one sector (1), tag 0, start (16), empty name (1)
    ASSERT_EQ(bytes.size(), 16u + 1 + 1 + 1 + 16 + 1);
    EXPECT_EQ(bytes[18], 0);

    // A length of 250 still fits in one byte; 251 needs the longer form, a marker byte of 251
    // followed by the length in 16 bits, low byte first. The name length sits at 16 + 1 + 1 + 1 +
    // 16 = 35, so 251 gives FB FB 00 from there.
    for (std::size_t length : {250u, 251u}) {
        Track named(0, 0, {}, {{std::nullopt, {0, 0}}}, std::string(length, 'n'));
        const Bytes b = section_of(named);
        const std::size_t at = 16 + 1 + 1 + 1 + 16;
        if (length == 250) {
            EXPECT_EQ(b[at], 250);
            EXPECT_EQ(b.size(), at + 1 + 250);
        } else {
            EXPECT_EQ(b[at], 251);
            EXPECT_EQ(b[at + 1], 251);
            EXPECT_EQ(b[at + 2], 0);
        }
    }
}

TEST(TrackFile, RoundTripsWithRotationAndPreservedSections) {
    Track track = sample_track();
    track.set_rotation(-35.5);
    // Sections of kinds other than 1 and 2 must survive a save. They are out of numeric order and
    // one is empty, so sorting them or dropping the empty one would fail.
    track.set_preserved_sections({{7, {1, 2, 3}}, {3, {}}, {4, {9}}});
    const auto bytes = encode_track_file(track);
    ASSERT_TRUE(bytes.has_value());
    const auto read = track_from_bytes(*bytes);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(*read, track);
    EXPECT_TRUE(read->geometry().has_value());
    EXPECT_EQ(read->preserved_sections()[0].kind, 7);
    EXPECT_EQ(read->preserved_sections()[2].kind, 4);
}

TEST(TrackFile, SmallestFileAndLegacyBareRecord) {
    const Bytes section = section_of(sample_track());
    Bytes smallest = header(1, 1);
    add_section(smallest, 1, section);
    EXPECT_EQ(smallest.size(), 12 + 6 + section.size());
    const auto read = track_from_bytes(smallest);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->rotation(), 0.0);

    // A bare record may be followed by anything; saved again it gets sections.
    Bytes legacy = section;
    legacy.push_back(0xAB);
    const auto bare = track_from_bytes(legacy);
    ASSERT_TRUE(bare.has_value());
    EXPECT_EQ(bare->name(), "Ring");
    const auto again = encode_track_file(*bare);
    EXPECT_EQ((*again)[10], 2);
}

TEST(TrackFile, RotationIsNormalised) {
    struct Case {
        double stored;
        double read;
    };
    // The range runs from above -180 up to and including 180: 190 - 360 gives -170, 540 - 360
    // gives 180, and -180 itself turns into 180.
    for (const Case c : {Case{190, -170}, Case{-180, 180}, Case{540, 180}, Case{360, 0},
                         Case{-0.5, -0.5}, Case{180, 180}}) {
        Bytes file = header(1, 2);
        add_section(file, 1, section_of(sample_track()));
        add_section(file, 2, rotation_bytes(c.stored));
        const auto read = track_from_bytes(file);
        ASSERT_TRUE(read.has_value());
        EXPECT_EQ(read->rotation(), c.read) << c.stored;
    }
}

TEST(TrackFile, DamagedAndNewerFiles) {
    const Bytes section = section_of(sample_track());
    const std::string prefix = "The track file is damaged: ";
    struct Case {
        Bytes bytes;
        std::string text;
    };
    std::vector<Case> cases;
    cases.push_back({header(1, 0), prefix + "it has no track section."});
    {
        Bytes b = header(1, 0);
        b.pop_back();
        cases.push_back({b, prefix + "it ends early."});
    }
    cases.push_back({header(0, 1), prefix + "its format version is 0."});
    {
        Bytes b = header(2, 5);  // newer, even though nothing follows
        cases.push_back(
            {b,
             "This track was saved by a newer version of Kelvanor. Update Kelvanor to open it."});
    }
    {
        Bytes b = header(1, 2);
        add_section(b, 1, section);
        add_section(b, 1, section);
        cases.push_back({b, prefix + "it has two track sections."});
    }
    {
        // The spare byte lies inside the section's declared length, so it is an error here, unlike
        // a byte after a bare record.
        Bytes longer = section;
        longer.push_back(0);
        Bytes b = header(1, 1);
        add_section(b, 1, longer);
        cases.push_back({b, prefix + "its track section is too long."});
    }
    {
        Bytes b = header(1, 2);
        add_section(b, 2, rotation_bytes(std::numeric_limits<double>::quiet_NaN()));
        add_section(b, 1, section);
        cases.push_back({b, prefix + "its rotation is invalid."});
    }
    {
        // Two sections are promised and one follows, but its 3-byte payload is what gets reported:
        // the rotation is checked before the missing section is noticed.
        Bytes b = header(1, 2);
        add_section(b, 2, Bytes{1, 2, 3});
        cases.push_back({b, prefix + "its rotation is invalid."});
    }
    {
        Bytes b = header(1, 3);
        add_section(b, 1, section);
        add_section(b, 2, rotation_bytes(1));
        add_section(b, 2, rotation_bytes(2));
        cases.push_back({b, prefix + "it has two rotations."});
    }
    {
        Bytes b = header(1, 1);
        add_section(b, 1, section);
        b.resize(b.size() - 1);
        cases.push_back({b, prefix + "it ends early."});
    }
    {
        // Track cannot be constructed with an empty sector list, so the record is built with one
        // unnamed sector and then edited: the count at 17 becomes 0 and the sector's 17 bytes, tag
        // and 16-byte start, are removed.
        Track no_sectors(0, 0, {}, {{std::nullopt, {0, 0}}}, "x");
        Bytes record = section_of(no_sectors);
        record[17] = 0;  // sector count 0
        record.erase(record.begin() + 18, record.begin() + 18 + 17);
        cases.push_back({record, prefix + "its track has no sectors."});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(read_text(c.bytes), c.text);
    }
    // A broken record is the compact decoder's own fault.
    const auto truncated = track_from_bytes(Bytes(section.begin(), section.begin() + 20));
    ASSERT_FALSE(truncated.has_value());
    EXPECT_EQ(truncated.error().kind, TrackReadError::Kind::Record);
}

TEST(TrackFile, SavingReplacesWholeFileAndLoadsBack) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kelvanor-track-save-" + std::to_string(::getpid()) + ".ktrck");
    {
        // The old content is far longer than the new, so a save that overwrote it without
        // truncating would leave a tail and fail the size check.
        std::ofstream old(path, std::ios::binary);
        old << std::string(10000, 'x');
    }
    Track track = sample_track();
    track.set_rotation(12.5);
    ASSERT_TRUE(save_track_file(track, path).has_value());
    EXPECT_EQ(std::filesystem::file_size(path), encode_track_file(track)->size());
    const auto loaded = load_track_file(path);
    ASSERT_TRUE(loaded.has_value());
    EXPECT_EQ(*loaded, track);
    std::filesystem::remove(path);

    const auto missing = load_track_file(path);
    ASSERT_FALSE(missing.has_value());
    EXPECT_EQ(missing.error().kind, TrackReadError::Kind::Io);
    EXPECT_FALSE(save_track_file(track, "/nonexistent-folder/x.ktrck").has_value());
}

TEST(TrackFile, ANewTrackFileIsOnlyAsReadableAsTheUmaskAllows) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("kelvanor-track-mode-" + std::to_string(::getpid()) + ".ktrck");
    std::filesystem::remove(path);
    // The umask belongs to the whole process, so it is put back straight after the save, before an
    // ASSERT can leave the test. With 077 the group and other bits are masked, which leaves 0600.
    const mode_t saved = ::umask(077);
    const bool written = save_track_file(sample_track(), path).has_value();
    ::umask(saved);
    ASSERT_TRUE(written);
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600U);
    ::chmod(path.c_str(), 0640);
    // 0640 differs from 0600 and from the 0644 that a umask of 022 would commonly give, so it
    // shows that the mode came from the file being replaced.
    ASSERT_TRUE(save_track_file(sample_track(), path).has_value());
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0640U) << "a replaced file keeps its mode";
    std::filesystem::remove(path);
}

}  // namespace
}  // namespace kelvanor::telemetry
