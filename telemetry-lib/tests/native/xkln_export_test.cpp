/*
 * Exports telemetry into copies of small hand-made MP4 files and checks where the telemetry box
 * lands, what reads back and which inputs are refused. The helpers build box bytes and a
 * four-sample recording; write_xkln_file combines them with one optional video time per sample,
 * and box_types lists the top-level boxes of the result. Box payloads are filler bytes, so nothing
 * here needs playable video. The shared list of times must stay as long as the recording, or the
 * exports meant to succeed are refused.
 */
#include <gtest/gtest.h>

#include "native_test_support.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry_files/mp4/mp4_boxes.hpp"

namespace kelvanor::telemetry {
namespace {

using native_test::Bytes;
using native_test::TempPath;

// The size field counts its own eight header bytes and is stored big-endian: a payload of 20 gives
// 28, written as 00 00 00 1C. The type needs at least four characters, since four are read from
// it.
Bytes box(const char* type, std::size_t payload_size, std::uint8_t fill = 0x11) {
    const auto size = static_cast<std::uint32_t>(payload_size + 8);
    Bytes out = {static_cast<std::uint8_t>(size >> 24), static_cast<std::uint8_t>(size >> 16),
                 static_cast<std::uint8_t>(size >> 8), static_cast<std::uint8_t>(size)};
    for (int i = 0; i < 4; ++i) {
        out.push_back(static_cast<std::uint8_t>(type[i]));
    }
    out.resize(out.size() + payload_size, fill);
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) {
        out.insert(out.end(), p.begin(), p.end());
    }
    return out;
}

TelemetryFile four_samples() {
    std::vector<TelemetryChannel> channels;
    for (const char* role : {"speed", "heading", "latitude", "longitude", "distance"}) {
        channels.push_back({ChannelValues::floats({0, 1, 2, 3}), {"v", role}, CanonicalUnit::None});
    }
    // The channels and the timestamps hold four values apiece, so a list of sync times has to have
    // four entries too.
    TelemetrySamples samples = native_test::samples_with(MandatoryChannelNames::for_system("v"));
    samples.timestamps = {0, 1, 2, 3};
    samples.channels = std::move(channels);
    return *TelemetryFile::from_samples(std::move(samples));
}

// The second sample has no video time, which lets the read-back show that a gap stays a gap.
const std::vector<std::optional<double>> times = {10.0, std::nullopt, 12.0, 13.0};

// The top-level box types of a file, in order.
std::vector<std::string> box_types(const std::filesystem::path& path) {
    auto file = kln::BinaryFile::open(path);
    const std::uint64_t length = *file->length();
    std::vector<std::string> types;
    std::uint64_t at = 0;
    // The size in one header leads to the next box. Bytes at the end that yield no header stop the
    // walk without failing it.
    while (at < length) {
        auto header = mp4::read_box_header(*file, at, length);
        if (!header || !header->has_value()) {
            break;
        }
        types.emplace_back((*header)->type.begin(), (*header)->type.end());
        at += (*header)->size;
    }
    return types;
}

TEST(XklnExport, BoxGoesAtTheEndAndReadsBackAsVideo) {
    TempPath source("video.mp4");
    TempPath out("video.xkln");
    source.write(concat({box("ftyp", 8), box("moov", 20), box("mdat", 100)}));
    ASSERT_TRUE(write_xkln_file(four_samples(), source.path(), out.path(), times).has_value());
    EXPECT_EQ(box_types(out.path()), (std::vector<std::string>{"ftyp", "moov", "mdat", "uuid"}));
    const Bytes copy = out.read();
    const Bytes original = source.read();
    // The source takes 152 bytes (16 + 28 + 108), and the copy must start with them unchanged.
    // This form of std::equal takes its length from the original, so the copy has to be at least
    // as long.
    EXPECT_TRUE(std::equal(original.begin(), original.end(), copy.begin()));

    EXPECT_TRUE(*probe_native_file(out.path()));
    const auto read = read_native_file(out.path());
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(read->attached_names(), (std::vector<std::string>{out.path().string()}));
    const auto positions = read->video_positions();
    ASSERT_TRUE(positions.has_value());
    EXPECT_EQ((*positions)[0], (VideoPosition{0, 10.0}));
    EXPECT_FALSE((*positions)[1].has_value());
    EXPECT_FALSE(*probe_native_file(source.path()));
}

TEST(XklnExport, FragmentedSourceAndReExport) {
    TempPath source("frag.mp4");
    TempPath first("frag1.xkln");
    TempPath second("frag2.xkln");
    // One inverted byte turns the native identifier into a foreign one, so this uuid box must
    // survive the export. The identifier fills the first 16 payload bytes, starting at offset 8,
    // right after size and type.
    std::array<std::uint8_t, 16> other_id = mp4::native_box_id;
    other_id[3] ^= 0xFF;
    Bytes other_uuid = box("uuid", 16 + 4);
    std::copy(other_id.begin(), other_id.end(), other_uuid.begin() + 8);
    source.write(concat({box("ftyp", 8), box("moof", 10), other_uuid, box("mdat", 30),
                         box("mfra", 12), Bytes{0, 0, 1}}));
    ASSERT_TRUE(write_xkln_file(four_samples(), source.path(), first.path(), times).has_value());
    // The first uuid is the foreign box, the second the telemetry, which goes ahead of mfra here
    // rather than last. The three stray bytes that end the source are too few for a header and do
    // not stop the export.
    EXPECT_EQ(box_types(first.path()),
              (std::vector<std::string>{"ftyp", "moof", "uuid", "mdat", "uuid", "mfra"}));
    // Exporting the export again replaces its telemetry box, never duplicates it.
    ASSERT_TRUE(write_xkln_file(four_samples(), first.path(), second.path(), times).has_value());
    EXPECT_EQ(box_types(second.path()), box_types(first.path()));
    EXPECT_EQ(first.read().size(), second.read().size());
    // Exporting onto the source itself works through a separate file.
    ASSERT_TRUE(write_xkln_file(four_samples(), first.path(), first.path(), times).has_value());
    EXPECT_EQ(first.read(), second.read());
}

TEST(XklnExport, RefusalsLeaveNoDestination) {
    TempPath source("bad.mp4");
    TempPath out("bad.xkln");
    source.write(concat({box("ftyp", 8), box("mdat", 10)}));
    const auto short_times = std::vector<std::optional<double>>{1.0, 2.0, 3.0};
    EXPECT_EQ(
        write_xkln_file(four_samples(), source.path(), out.path(), short_times).error().text(),
        "Invalid input: video sync time count mismatch (3 vs 4)");
    EXPECT_FALSE(std::filesystem::exists(out.path()));

    Bytes truncated = concat({box("ftyp", 8), box("mdat", 10)});
    // The mdat header still declares 18 bytes, from offset 16 to 34, but the file now ends at 30.
    truncated.resize(truncated.size() - 4);
    source.write(truncated);
    EXPECT_EQ(write_xkln_file(four_samples(), source.path(), out.path(), times).error().text(),
              "IO Error: Invalid or truncated MP4 box");
    EXPECT_FALSE(std::filesystem::exists(out.path()));

    Bytes overflow = box("ftyp", 8);
    // A 32-bit size of 1 means that a 64-bit size follows the type. This one is 2^64 - 16 and the
    // box starts at offset 16, so its end is exactly 2^64, which wraps to 0 in 64 bits.
    const Bytes large = {0,    0,    0,    1,    'm',  'd',  'a',  't',
                         0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0};
    overflow.insert(overflow.end(), large.begin(), large.end());
    source.write(overflow);
    EXPECT_EQ(write_xkln_file(four_samples(), source.path(), out.path(), times).error().text(),
              "IO Error: MP4 box length overflow");
}

}  // namespace
}  // namespace kelvanor::telemetry
