/*
 * Writes, damages and reads back kln files, checking content and exact error texts. sample_file
 * and large_file supply input for write_native_file, and expect_same_content compares the result
 * field by field. Other payloads are put together byte by byte, from common_header through
 * common_payload to payload_with_events, and wrapped by read_payload_file. Some tests cut these
 * payloads at fixed offsets, so a change of layout in a builder must be followed there. The larger
 * tests read one payload through different containers and expect one answer; the last ones cover
 * the container, start times and what a write leaves on disk.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <limits>

#include "native_test_support.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"
#include "telemetry_files/kln/flush_segments.hpp"
#include "telemetry_files/small_files.hpp"

namespace kelvanor::telemetry {
namespace {

using native_test::Bytes;
using native_test::PayloadBuilder;
using native_test::TempPath;

// Both set calls point at channels that sample_file creates, so a round trip also compares
// explicitly assigned names. VerticalG is given the rpm channel: a label and the name of its
// channel need not agree.
MandatoryChannelNames test_names() {
    MandatoryChannelNames names = MandatoryChannelNames::for_system("gps");
    (void)names.set(LabeledChannel::Gear, ChannelName("car", "gear"));
    (void)names.set(LabeledChannel::VerticalG, ChannelName("car", "rpm"));
    return names;
}

// Packs awkward values into one small file: absent rows in a float and an integer column, a
// repeated timestamp, metadata and events given out of order, and optional event parts set on one
// event and absent on the other. Each column holds six rows to match the six timestamps. The
// checks are EXPECT because ASSERT cannot be used in a function that returns a value.
TelemetryFile sample_file(TelemetrySource source = TelemetrySource::Csv) {
    const std::uint64_t n = 6;
    std::vector<TelemetryChannel> channels;
    for (const char* role : {"speed", "heading", "latitude", "longitude"}) {
        channels.push_back(
            {ChannelValues::floats({1, 2, 3, 4, 5, 6}), {"gps", role}, CanonicalUnit::Angle});
    }
    channels.push_back(
        {ChannelValues::from_optional_floats({0.0, std::nullopt, 5.0, 5.0, 7.0, std::nullopt}),
         {"gps", "distance"},
         CanonicalUnit::Distance});
    channels.push_back(
        {ChannelValues::from_optional_ints({3, std::nullopt, -4, 9, std::nullopt, 1}),
         {"car", "gear"},
         CanonicalUnit::Count});
    channels.push_back(
        {ChannelValues::floats({std::numeric_limits<double>::quiet_NaN(), 1e300, -0.0,
                                std::numeric_limits<double>::infinity(), 2, 3}),
         {"car", "rpm"},
         CanonicalUnit::Rpm});
    TelemetrySamples samples = native_test::samples_with(test_names());
    samples.display_name = "Morning run";
    samples.start_time = DateTime{2024, 5, 10, 3600, 123456000};
    samples.timestamps = {0.0, 0.1, 0.1, 0.3, 0.4, 0.5};
    samples.channels = std::move(channels);
    samples.finish_point = Point{47.2, 14.7};
    samples.metadata = {{"b", "2"}, {"a", "1"}};
    samples.is_exact = true;
    samples.source = source;
    auto file = TelemetryFile::from_samples(std::move(samples));
    EXPECT_TRUE(file.has_value()) << file.error().text();
    file->set_discontinuities_from_flags(
        telemetry::testing::cut_flags(file->sample_count(), {3, 5}));
    auto inserted = file->insert_events(
        {TelemetryEvent{"e1", 0.1, 0.3, "flag", std::string("yellow"), EventValue{2.5, "m"}},
         TelemetryEvent{"e0", 0.0, std::nullopt, "pit", std::nullopt, std::nullopt}});
    EXPECT_TRUE(inserted.has_value());
    (void)n;
    return *file;
}

// Compares two files through copies of their state. Presence is compared before values, because
// only present rows are looked up. A failed ASSERT leaves this helper alone; the calling test runs
// on.
void expect_same_content(const TelemetryFile& a, const TelemetryFile& b) {
    const TelemetryFileState x = a.state_copy();
    const TelemetryFileState y = b.state_copy();
    EXPECT_EQ(x.display_name, y.display_name);
    EXPECT_EQ(x.start_time, y.start_time);
    EXPECT_EQ(*x.timestamps, *y.timestamps);
    ASSERT_EQ(x.channels->size(), y.channels->size());
    for (std::size_t i = 0; i < x.channels->size(); ++i) {
        const TelemetryChannel& c = (*x.channels)[i];
        const TelemetryChannel& d = (*y.channels)[i];
        EXPECT_EQ(c.name, d.name);
        EXPECT_EQ(c.unit, d.unit);
        EXPECT_EQ(c.values.kind(), d.values.kind());
        ASSERT_EQ(c.values.present(), d.values.present()) << c.name.to_string();
        for (std::uint64_t k : c.values.present().indices()) {
            if (c.values.is_float()) {
                const double u = c.values.float_at(k);
                const double v = d.values.float_at(k);
                // memcmp asks for the same bit pattern: with == the NaN in car/rpm would never
                // match itself, and a lost sign on its -0.0 would go unnoticed.
                EXPECT_EQ(std::memcmp(&u, &v, 8), 0) << c.name.to_string() << " " << k;
            } else {
                EXPECT_EQ(c.values.int_at(k), d.values.int_at(k));
            }
        }
    }
    EXPECT_EQ(x.mandatory_channel_names, y.mandatory_channel_names);
    EXPECT_EQ(x.finish_point, y.finish_point);
    EXPECT_EQ(*x.metadata, *y.metadata);
    EXPECT_EQ(*x.discontinuities, *y.discontinuities);
    EXPECT_EQ(x.is_exact, y.is_exact);
    EXPECT_EQ(x.source, y.source);
    const auto ex = x.events.by_time();
    const auto ey = y.events.by_time();
    ASSERT_EQ(ex.size(), ey.size());
    for (std::size_t i = 0; i < ex.size(); ++i) {
        EXPECT_EQ(*ex[i], *ey[i]);
    }
}

// Builds a payload up to the end of its time column: the tag, a version byte, two zero flags, then
// the times 0, 1, 2 and so on. Tests that replace the header rely on the 7 bytes before the times
// and on the length of the whole.
Bytes common_header(std::uint8_t version, std::uint64_t samples = 2) {
    PayloadBuilder p;
    p.text("KLN2").u8(version);
    p.u8(0);  // no display name
    p.u8(0);  // no start time
    std::vector<double> times;
    for (std::uint64_t i = 0; i < samples; ++i) {
        times.push_back(static_cast<double>(i));
    }
    p.floats(times);
    return p.bytes;
}

// A minimal valid payload of the common layout with five float channels.
Bytes common_payload(std::uint8_t version, const std::string& discontinuities = "",
                     std::uint8_t source = 5) {
    // Each channel below has two rows, to match the two times that common_header writes by
    // default.
    PayloadBuilder p;
    p.bytes = common_header(version);
    p.u64(5);
    for (const char* role : {"speed", "heading", "latitude", "longitude", "distance"}) {
        // After the name come unit tag 0, values tag 1 for floats, and then the presence flags and
        // the values.
        p.name("kln", role).u8(0).u8(1).masked({1, 1}, {1.0, 2.0});
    }
    for (const char* role : {"speed", "heading", "latitude", "longitude", "distance"}) {
        p.name("kln", role);
    }
    // From version 3 the layout has 10 optional names here, and version 2 has 5; each zero byte
    // marks one as absent. A wrong number would shift all the bytes that follow.
    const int optional = version >= 3 ? 10 : 5;
    for (int i = 0; i < optional; ++i) {
        p.u8(0);
    }
    p.u8(0);  // finish point
    p.u8(0);  // video times
    if (discontinuities.empty()) {
        p.u64(0);
    } else {
        // Discontinuities travel as a metadata entry under this key. The reader takes the entry
        // out, so it does not appear in the metadata of the file read.
        p.u64(1).string("kelvanor.discontinuities.v1").string(discontinuities);
    }
    p.u8(0).u8(source);
    // From version 4 an event count ends the payload. payload_with_events relies on it being the
    // last 8 bytes.
    if (version >= 4) {
        p.u64(0);
    }
    return p.bytes;
}

// Puts the payload in a kln container, with or without a block index, and reads it as a file, so
// that payload tests run the whole read path.
std::expected<TelemetryFile, NativeFileError> read_payload_file(const Bytes& payload,
                                                                const std::string& name = "p.kln",
                                                                bool with_index = false) {
    TempPath path(name);
    path.write(with_index ? native_test::indexed_kln_file_bytes(payload)
                          : native_test::kln_file_bytes(payload));
    return read_native_file(path.path());
}

// Success gives "ok", so a read that should have failed shows up as a text mismatch and not as
// access to an error that is not there.
std::string error_text(const std::expected<TelemetryFile, NativeFileError>& read) {
    return read ? "ok" : read.error().text();
}

TEST(KlnFile, WriteThenReadIsExact) {
    const TelemetryFile file = sample_file();
    TempPath path("roundtrip.kln");
    ASSERT_TRUE(write_native_file(file, path.path()).has_value());
    const Bytes bytes = path.read();
    ASSERT_GE(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "KELVANOR");
    EXPECT_TRUE(*probe_native_file(path.path()));
    const auto read = read_native_file(path.path());
    ASSERT_TRUE(read.has_value()) << read.error().text();
    expect_same_content(file, *read);
    EXPECT_FALSE(read->metadata().contains("kelvanor.discontinuities.v1"));
    EXPECT_TRUE(read->attached_names().empty());
    EXPECT_FALSE(read->video_positions());
}

TEST(KlnFile, EveryWrittenSourceRoundTrips) {
    for (const TelemetrySource source :
         {TelemetrySource::Ibt, TelemetrySource::Vbo, TelemetrySource::Pi, TelemetrySource::Kln,
          TelemetrySource::Csv, TelemetrySource::Other, TelemetrySource::Lmu}) {
        TempPath path("source.kln");
        ASSERT_TRUE(write_native_file(sample_file(source), path.path()).has_value());
        EXPECT_EQ(read_native_file(path.path())->source(), source);
    }
}

TEST(KlnFile, DiscontinuityEntry) {
    struct Case {
        std::string value;
        bool valid;
    };
    // The payload has two rows, so the valid positions are 0 and 1. The list must rise strictly:
    // "0,1" passes, "1,1" and "1,0" do not, and "2" is out of range. A leading plus is accepted; a
    // minus, a space, a trailing comma or a bare plus is not. The last value has 20 digits and
    // exceeds the 64-bit maximum of 18446744073709551615.
    for (const Case& c :
         {Case{"1", true}, Case{"+1", true}, Case{"0,1", true}, Case{"1,1", false},
          Case{"1,0", false}, Case{"2", false}, Case{"-1", false}, Case{" 1", false},
          Case{"1,", false}, Case{"+", false}, Case{"99999999999999999999", false}}) {
        const auto read = read_payload_file(common_payload(4, c.value));
        EXPECT_EQ(read.has_value(), c.valid) << c.value;
        if (read) {
            EXPECT_FALSE(read->metadata().contains("kelvanor.discontinuities.v1"));
            EXPECT_FALSE(read->discontinuities().empty());
        } else {
            EXPECT_EQ(read.error().text(), "Invalid file format") << c.value;
        }
    }
}

TEST(KlnFile, OlderCommonVersionsAndSourceTags) {
    // Source tag 4 reads as Other and tag 5 as Csv, while 7 is refused. The version 2 layout has
    // no place for an rpm name, and version 3 ends before an event count, so the file read has no
    // events.
    const auto v2 = read_payload_file(common_payload(2, "", 4));
    ASSERT_TRUE(v2.has_value()) << error_text(v2);
    EXPECT_EQ(v2->source(), TelemetrySource::Other);
    EXPECT_FALSE(v2->mandatory_channel_names().get(LabeledChannel::Rpm).has_value());
    const auto v3 = read_payload_file(common_payload(3, "", 5));
    ASSERT_TRUE(v3.has_value()) << error_text(v3);
    EXPECT_EQ(v3->source(), TelemetrySource::Csv);
    EXPECT_TRUE(v3->events().empty());
    EXPECT_EQ(error_text(read_payload_file(common_payload(4, "", 7))),
              "IO Error: invalid telemetry source tag");
}

TEST(KlnFile, MalformedPayloads) {
    struct Case {
        Bytes payload;
        std::string text;
    };
    std::vector<Case> cases;
    // Two bytes cannot hold the tag and count as a wrong format, but a full tag with no version
    // after it counts as running out of data. Versions 0 and 5 are refused. The last of these
    // cases has a valid version 4 followed by 2 as the display name's flag, which is not a bool.
    cases.push_back({{}, "Invalid file format"});
    cases.push_back({{'K', 'L'}, "Invalid file format"});
    cases.push_back({{'K', 'L', 'N', '2'}, "IO Error: failed to fill whole buffer"});
    cases.push_back({{'K', 'L', 'N', '2', 0}, "Invalid file format"});
    cases.push_back({{'K', 'L', 'N', '2', 5}, "Invalid file format"});
    cases.push_back({{'K', 'L', 'N', '2', 4, 2}, "IO Error: invalid bool value"});
    {
        Bytes p = common_payload(4);
        // Leaves 5 of the 8 bytes of the event count at the end.
        p.resize(p.size() - 3);
        cases.push_back({p, "IO Error: failed to fill whole buffer"});
    }
    {
        PayloadBuilder p;
        p.bytes = common_header(4);
        p.u64(1).name("a", "b").u8(15);
        cases.push_back({p.bytes, "IO Error: invalid canonical unit tag"});
    }
    {
        PayloadBuilder p;
        p.bytes = common_header(4);
        p.u64(1).name("a", "b").u8(0).u8(2);
        cases.push_back({p.bytes, "IO Error: invalid channel values tag"});
    }
    {
        PayloadBuilder p;
        p.bytes = common_header(4);
        p.u64(1).name("a", "b").u8(0).u8(1).masked({1, 2}, {1.0, 2.0});
        cases.push_back({p.bytes, "IO Error: invalid option<f64> presence flag"});
    }
    {
        // A fault in an earlier column wins over a later column that runs out.
        PayloadBuilder p;
        p.bytes = common_header(4);
        p.u64(2).name("a", "b").u8(0).u8(1).masked({1, 2}, {1.0, 2.0});
        // This column claims two rows but ends after one flag byte. Its error must give way to the
        // flag 2 in the column before it, even if columns are decoded out of order.
        p.name("a", "c").u8(0).u8(1).u64(2).u8(1);
        cases.push_back({p.bytes, "IO Error: invalid option<f64> presence flag"});
    }
    {
        // The value bytes run out before the bad flag is looked at.
        PayloadBuilder p;
        p.bytes = common_header(4);
        // Two rows need two values of 8 bytes, and only one is there.
        p.u64(1).name("a", "b").u8(0).u8(0).masked({1, 2}, {1.0});
        cases.push_back({p.bytes, "IO Error: failed to fill whole buffer"});
    }
    {
        PayloadBuilder p;
        p.bytes = common_header(4);
        // A name of two bytes: 0xC3 opens a two-byte character, but 0x28 is not a continuation
        // byte.
        p.u64(1).u64(2).raw({0xC3, 0x28});
        cases.push_back({p.bytes, "IO Error: invalid utf-8 string"});
    }
    {
        // A huge count with few bytes behind it: refused, nothing allocated.
        PayloadBuilder p;
        // At 8 bytes a value this count no longer fits in 64 bits, so a byte size computed from it
        // would wrap.
        p.text("KLN2").u8(4).u8(0).u8(0).u64(UINT64_MAX / 2);
        cases.push_back({p.bytes, "IO Error: failed to fill whole buffer"});
    }
    {
        // Channels shorter than the time column are not a valid file.
        PayloadBuilder p;
        p.bytes = common_header(4, 3);
        Bytes rest = common_payload(4);
        // Drops the two-sample header and keeps the rest, which leaves channels of two rows behind
        // a time column of three.
        rest.erase(rest.begin(), rest.begin() + static_cast<long>(common_header(4).size()));
        p.bytes.insert(p.bytes.end(), rest.begin(), rest.end());
        cases.push_back({p.bytes, "Invalid file format"});
    }
    for (const Case& c : cases) {
        EXPECT_EQ(error_text(read_payload_file(c.payload)), c.text);
        // Read block by block through the writer's index: the same answer.
        EXPECT_EQ(error_text(read_payload_file(c.payload, "p.kln", true)), c.text);
    }
}

// An outing large enough to span many inflated blocks and several decode
// batches: float and integer channels, some with absent rows.
TelemetryFile large_file() {
    // The time column and 41 channels of 150'000 rows, at 8 bytes a value, come to about 50 MB.
    // The indexed test needs more than 40 MiB of payload and more than 20 blocks of 2 MiB, so
    // lowering either constant can break its checks.
    constexpr std::uint64_t n = 150'000;
    constexpr int extra_channels = 36;
    std::vector<double> times(n);
    for (std::uint64_t i = 0; i < n; ++i) {
        times[i] = static_cast<double>(i) * 0.01;
    }
    std::vector<TelemetryChannel> channels;
    for (const char* role : {"speed", "heading", "latitude", "longitude", "distance"}) {
        channels.push_back({ChannelValues::floats(times), {"gps", role}, CanonicalUnit::None});
    }
    std::uint64_t noise = 99;
    for (int c = 0; c < extra_channels; ++c) {
        std::vector<std::optional<double>> floats(n);
        std::vector<std::optional<std::int64_t>> ints(n);
        for (std::uint64_t i = 0; i < n; ++i) {
            // A fixed seed and unsigned arithmetic that wraps modulo 2^64 give the same values in
            // every run.
            noise = noise * 6364136223846793005ULL + 1442695040888963407ULL;
            // A row is absent when the top four bits are zero, about one row in 16, and only in
            // channels where c % 3 is 1.
            const bool absent = c % 3 == 1 && (noise >> 60) == 0;
            // The shift by 11 leaves 53 bits, which a double holds exactly before the scaling.
            floats[i] = absent ? std::nullopt
                               : std::optional<double>(static_cast<double>(noise >> 11) * 1e-9);
            ints[i] = absent ? std::nullopt : std::optional<std::int64_t>(noise >> 40);
        }
        // Both kinds occur with and without gaps: c = 0 is a full float channel, c = 1 a float
        // channel with gaps, c = 3 a full integer channel and c = 7 an integer channel with gaps.
        channels.push_back({c % 4 == 3 ? ChannelValues::from_optional_ints(ints)
                                       : ChannelValues::from_optional_floats(floats),
                            {"car", "c" + std::to_string(c)},
                            CanonicalUnit::None});
    }
    TelemetrySamples samples = native_test::samples_with(MandatoryChannelNames::for_system("gps"));
    // The times are moved only here, after the channels above have been built from them.
    samples.timestamps = std::move(times);
    samples.channels = std::move(channels);
    auto file = TelemetryFile::from_samples(std::move(samples));
    EXPECT_TRUE(file.has_value());
    return std::move(*file);
}

// The payload of a written kln file, inflated.
Bytes payload_of(const Bytes& file) {
    // The DEFLATE stream starts after the 8 bytes of magic. On failure the caller gets an empty
    // payload along with the failed expectation.
    auto inflated = kln::inflate_raw(std::span(file).subspan(8), std::size_t{1} << 32);
    EXPECT_TRUE(inflated.has_value());
    return inflated ? Bytes(inflated->bytes().begin(), inflated->bytes().end()) : Bytes{};
}

// The file is the magic and one DEFLATE stream: nothing follows the stream.
TEST(KlnFile, WrittenFilesEndWithTheirStream) {
    for (const bool large : {false, true}) {
        const TelemetryFile file = large ? large_file() : sample_file();
        TempPath path("stream-end.kln");
        ASSERT_TRUE(write_native_file(file, path.path()).has_value());
        const Bytes written = path.read();
        auto inflated = kln::inflate_raw(std::span(written).subspan(8), std::size_t{1} << 32);
        ASSERT_TRUE(inflated.has_value()) << large;
        // An index or padding after the stream would make the file longer than the magic plus the
        // bytes consumed.
        EXPECT_EQ(inflated->consumed(), written.size() - 8) << large;
    }
}

// A file is read between its stream's flush points when every segment stands
// alone, and whole otherwise; the answer is the same either way, and a
// damaged stream gets the error of one read whole.
TEST(KlnFile, FilesAreReadBetweenFlushPointsWithTheWholeStreamsAnswer) {
    const TelemetryFile file = large_file();
    TempPath path("flushed.kln");
    ASSERT_TRUE(write_native_file(file, path.path()).has_value());
    const Bytes written = path.read();
    const Bytes payload = payload_of(written);
    ASSERT_TRUE(native_test::holds_flush_marker(payload)) << "a false flush point when stored";
    const auto as_file = [&file_bytes = written](const Bytes& stream) {
        Bytes out(file_bytes.begin(), file_bytes.begin() + 8);
        out.insert(out.end(), stream.begin(), stream.end());
        return out;
    };
    constexpr std::size_t piece = 1 << 20;
    // All five hold the same payload. Full flushes drop the history, so pieces can stand alone;
    // sync flushes keep it, so a piece may refer back; the unflushed stream offers no such points.
    // In the last one, stored pieces show the payload's own marker bytes, which look like a flush
    // point.
    const Bytes variants[] = {
        written,
        as_file(native_test::zlib_deflate(payload, piece, Z_FULL_FLUSH)),
        as_file(native_test::zlib_deflate(payload, piece, Z_SYNC_FLUSH)),
        as_file(native_test::zlib_deflate(payload, piece, Z_NO_FLUSH)),
        as_file(native_test::zlib_deflate(payload, piece, Z_FULL_FLUSH,
                                          native_test::holds_flush_marker)),
    };
    for (std::size_t v = 0; v < std::size(variants); ++v) {
        path.write(variants[v]);
        auto read = read_native_file(path.path());
        ASSERT_TRUE(read.has_value()) << v << ": " << read.error().text();
        expect_same_content(file, *read);
    }

    // A block far into the stream whose header states the reserved block type.
    const auto cuts = kln::flush_point_candidates(std::span(written).subspan(8));
    // With more than four cuts, the middle one lies well inside the stream, behind segments that
    // are still intact.
    ASSERT_GT(cuts.size(), 4u);
    Bytes damaged = written;
    // 0x07 is binary 111: the lowest bit marks a final block and the next two give type 3, which
    // DEFLATE reserves. The 8 is added because cuts count from the start of the stream, not of the
    // file.
    damaged[8 + cuts[cuts.size() / 2]] = 0x07;
    path.write(damaged);
    EXPECT_EQ(error_text(read_native_file(path.path())), "IO Error: corrupt deflate stream");
}

// Files of earlier builds carry a block index after the stream, which lets a
// read inflate and decode them block by block; whatever is wrong with the
// index or a block, the answer is that of the stream read whole.
TEST(KlnFile, IndexedFilesAreReadBlockByBlockWithTheWholeStreamsAnswer) {
    const TelemetryFile file = large_file();
    TempPath path("large.kln");
    ASSERT_TRUE(write_native_file(file, path.path()).has_value());
    // Takes the payload back out of the written file and packs it in blocks of 2 MiB (1 << 21
    // bytes) with an index behind them.
    const Bytes written = native_test::indexed_kln_file_bytes(payload_of(path.read()), 1 << 21);
    path.write(written);
    auto read = read_native_file(path.path());
    ASSERT_TRUE(read.has_value()) << read.error().text();
    expect_same_content(file, *read);

    // A forged index (one byte moved between two blocks' compressed sizes):
    // the blocks no longer match it, the stream itself still holds the file.
    auto index = kln::find_block_index(std::span(written).subspan(8));
    ASSERT_TRUE(index.has_value());
    ASSERT_GT(index->compressed.size(), 20u);
    std::uint64_t payload_bytes = 0;
    for (std::uint64_t size : index->uncompressed) {
        payload_bytes += size;
    }
    ASSERT_GT(payload_bytes, 40u << 20) << "several decode batches";
    std::vector<kln::ParallelDeflater::BlockSizes> sizes;
    for (std::size_t i = 0; i < index->compressed.size(); ++i) {
        sizes.push_back({index->compressed[i], index->uncompressed[i]});
    }
    // The boundary between blocks 3 and 4 moves by one byte while the sum of the compressed sizes
    // stays the same, so the total alone cannot reveal the forgery.
    sizes[3].compressed -= 1;
    sizes[4].compressed += 1;
    // Keeps the magic and the stream but not the old index, whose place the forged one takes.
    Bytes forged(written.begin(), written.begin() + 8 + static_cast<long>(index->stream_size));
    const Bytes forged_index = kln::encode_block_index(sizes);
    forged.insert(forged.end(), forged_index.begin(), forged_index.end());
    path.write(forged);
    read = read_native_file(path.path());
    ASSERT_TRUE(read.has_value()) << read.error().text();
    expect_same_content(file, *read);

    // A damaged block far into the stream: the same error as without an index.
    Bytes damaged = written;
    damaged[8 + index->stream_size / 2] ^= 0xFF;
    path.write(damaged);
    const std::string with_index = error_text(read_native_file(path.path()));
    // Cuts off the index and keeps the damaged stream, so the second read has no index to go by
    // and supplies the text to compare with.
    damaged.resize(8 + index->stream_size);
    path.write(damaged);
    EXPECT_EQ(with_index, error_text(read_native_file(path.path())));
    EXPECT_NE(with_index, "ok");
}

// Replaces the zero event count, the last 8 bytes of a version 4 payload, with the number of
// records, and puts each record's length in bytes before it.
Bytes payload_with_events(const std::vector<Bytes>& records) {
    Bytes p = common_payload(4);
    p.resize(p.size() - 8);
    PayloadBuilder b;
    b.bytes = p;
    b.u64(records.size());
    for (const Bytes& r : records) {
        b.u64(r.size());
        b.bytes.insert(b.bytes.end(), r.begin(), r.end());
    }
    return b.bytes;
}

Bytes event_record(const TelemetryEvent& event) {
    Bytes out;
    compact_binary::Writer writer(out);
    compact_binary::write_telemetry_event(writer, event);
    return out;
}

TEST(KlnFile, EventRecords) {
    const TelemetryEvent event{"a", 0.5, std::nullopt, "t", std::nullopt, std::nullopt};
    const auto ok = read_payload_file(payload_with_events({event_record(event)}));
    ASSERT_TRUE(ok.has_value()) << error_text(ok);
    EXPECT_EQ(ok->events().size(), 1u);

    // The stated record length covers one byte more than the event needs. Decoding leaves that
    // byte over, and the record is refused.
    Bytes extra = event_record(event);
    extra.push_back(0);
    EXPECT_EQ(error_text(read_payload_file(payload_with_events({extra}))), "Invalid file format");
    EXPECT_EQ(error_text(read_payload_file(payload_with_events({{0x05}}))), "Invalid file format");

    TelemetryEvent other = event;
    other.timestamp = 0.7;
    // Two events with the id "a" at different times conflict as data, though both records decode.
    // rfind from position 0 asks whether the text starts with the prefix and leaves the rest of
    // the message open.
    EXPECT_EQ(error_text(read_payload_file(
                             payload_with_events({event_record(event), event_record(other)})))
                  .rfind("Invalid input: ", 0),
              0u);

    // A record of exactly 1 MiB is allowed; one byte more is refused.
    TelemetryEvent large = event;
    // The 3 leaves room for encoding the text's length, and the resize below makes up any
    // remaining difference, so that the record meets the limit to the byte.
    large.text = std::string(1'048'576 - event_record(event).size() - 3, 'x');
    Bytes record = event_record(large);
    large.text->resize(large.text->size() + (1'048'576 - record.size()));
    record = event_record(large);
    ASSERT_EQ(record.size(), 1'048'576u);
    // The event itself exceeds the text limit, so the collection refuses it.
    EXPECT_EQ(
        error_text(read_payload_file(payload_with_events({record}))).rfind("Invalid input: ", 0),
        0u);
    record.push_back(0);
    EXPECT_EQ(error_text(read_payload_file(payload_with_events({record}))), "Invalid file format");
}

TEST(KlnFile, StartTimeBeforeTheEpoch) {
    PayloadBuilder p;
    p.text("KLN2").u8(4).u8(0).u8(1).fixed(std::int64_t{-1});
    Bytes rest = common_payload(4);
    // 7 bytes are the tag (4), the version (1) and the zero flags for display name and start time
    // (1 each); the builder above has written them anew, with a start time.
    rest.erase(rest.begin(), rest.begin() + 7);
    p.bytes.insert(p.bytes.end(), rest.begin(), rest.end());
    const auto read = read_payload_file(p.bytes);
    ASSERT_TRUE(read.has_value()) << error_text(read);
    // The value -1 is one microsecond before 1970, so it falls in the last second of 1969, number
    // 86399 of the day, at 999'999'000 nanoseconds. Rounding toward zero would land in 1970
    // instead.
    EXPECT_EQ(read->start_time(), (DateTime{1969, 12, 31, 86399, 999999000}));
}

TEST(KlnFile, ContainerFaults) {
    TempPath path("container.kln");
    // The magic with no stream behind it is a wrong format. With a stream that starts with 0xFF,
    // whose block type bits are the reserved 3, the same magic gives an I/O error.
    path.write({'K', 'E', 'L', 'V', 'A', 'N', 'O', 'R'});
    EXPECT_EQ(error_text(read_native_file(path.path())), "Invalid file format");
    path.write({'K', 'E', 'L', 'V', 'A', 'N', 'O', 'R', 0xFF, 0xFF, 0xFF});
    EXPECT_EQ(error_text(read_native_file(path.path())).rfind("IO Error: ", 0), 0u);
    for (std::size_t size : {3u, 8u, 11u}) {
        // These sizes are too short to judge, so the probe reports an error, whereas 64 bytes of
        // the same filler below get a plain false.
        path.write(Bytes(size, 'x'));
        EXPECT_EQ(error_text(read_native_file(path.path())),
                  "IO Error: failed to fill whole buffer");
        EXPECT_FALSE(probe_native_file(path.path()).has_value());
    }
    path.write(Bytes(64, 'x'));
    EXPECT_EQ(error_text(read_native_file(path.path())), "Invalid file format");
    EXPECT_FALSE(*probe_native_file(path.path()));
    // These 16 bytes are enough for the probe to answer false instead of failing.
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A,
                       0,    0,   0,   13,  'I',  'H',  'D',  'R'};
    path.write(png);
    EXPECT_FALSE(*probe_native_file(path.path()));
    EXPECT_EQ(error_text(read_native_file("/nonexistent/x.kln")).rfind("IO Error: No such file", 0),
              0u);
    // Not a regular file: refused at once, never waited on.
    const auto fifo = TempPath::folder() / "pipe.kln";
    // Opening a pipe for reading normally blocks until a writer appears, and this test never
    // provides one.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(error_text(read_native_file(fifo)), "IO Error: Invalid argument");
    EXPECT_EQ(error_text(read_native_file(TempPath::folder())), "IO Error: Is a directory");
}

TEST(KlnFile, FailedWriteLeavesExistingFile) {
    TempPath path("keep.kln");
    path.write({1, 2, 3});
    const auto written = write_native_file(sample_file(), "/nonexistent-folder/x.kln");
    ASSERT_FALSE(written.has_value());
    EXPECT_EQ(written.error().kind, NativeFileError::Kind::IoError);
    // Writing over a folder fails at the rename and leaves no temporary file.
    const auto folder = TempPath::folder() / "replace-folder";
    // The target of the write is itself a directory, so a file cannot be renamed over it. The one
    // entry counted below is sub; a leftover temporary file would make it two.
    std::filesystem::create_directories(folder / "sub");
    EXPECT_FALSE(write_native_file(sample_file(), folder / "sub").has_value());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    std::filesystem::remove_all(folder);
    EXPECT_EQ(path.read(), (Bytes{1, 2, 3}));
}

mode_t permissions_of(const std::filesystem::path& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Drops the file type bits, so the result compares directly with modes such as 0644.
    return info.st_mode & 07777;
}

TEST(KlnFile, NewFilesFollowTheUmaskAndReplacedFilesKeepTheirMode) {
    struct Case {
        mode_t umask;
        mode_t existing;  // 0: no file there before
        mode_t expected;
    };
    // A new file gets 0666 without the bits of the umask: 077 gives 0600, 022 gives 0644 and 002
    // gives 0664. In the last two cases the existing mode wins, whether the umask would take bits
    // away (0640 under 077) or allow more (0600 under 022).
    const Case cases[] = {
        {077, 0, 0600}, {022, 0, 0644}, {002, 0, 0664}, {077, 0640, 0640}, {022, 0600, 0600},
    };
    for (const Case& c : cases) {
        TempPath path("mode.kln");
        if (c.existing != 0) {
            path.write({1});
            ::chmod(path.path().c_str(), c.existing);
        }
        // The umask belongs to the whole process. It is put back before the checks, because a
        // failed ASSERT returns from the test and would leave it changed for the tests that
        // follow.
        const mode_t saved = ::umask(c.umask);
        const auto written = write_native_file(sample_file(), path.path());
        ::umask(saved);
        ASSERT_TRUE(written.has_value()) << written.error().detail;
        EXPECT_EQ(permissions_of(path.path()), c.expected)
            << "umask " << std::oct << c.umask << ", before " << c.existing;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
