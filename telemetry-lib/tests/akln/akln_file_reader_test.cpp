/*
 * Writes AKLN recordings to disk byte by byte and checks what the file reader makes of them.
 * Current recordings are built from messages through encode_frame, and older layouts by hand with
 * the compact binary writer. The tests then read the file back and compare either its samples or
 * the exact error text. They cover the order of frames, times and distances, recovery after
 * damaged bytes, files cut short and the search for frame markers. The helpers depend on one
 * another: the values in row() must stay in the channel order of schema().
 */
#include "telemetry-lib/telemetry_files/akln/akln_file_reader.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>

#include "telemetry-lib/telemetry_files/akln/stream_header_binary.hpp"
#include "telemetry-lib/util/compact_binary.hpp"
#include "telemetry-lib/util/compact_binary_records.hpp"
#include "telemetry_files/akln/akln_payloads.hpp"

namespace kelvanor::telemetry {
namespace {

// Each test process writes its files into a folder of its own, removed when its tests end.
const std::filesystem::path& test_folder() {
    // The folder is created once, on the first call, and the process id in its name keeps test
    // processes running at the same time out of each other's files.
    static const std::filesystem::path folder = [] {
        auto path = std::filesystem::temp_directory_path() /
                    ("kelvanor-akln-tests-" + std::to_string(::getpid()));
        std::filesystem::create_directories(path);
        return path;
    }();
    return folder;
}

struct RemoveTestFolder : ::testing::Environment {
    void TearDown() override {
        // The overload taking an error code does not throw when the folder can't be removed, so a
        // failed clean-up does not fail the run.
        std::error_code ignored;
        std::filesystem::remove_all(test_folder(), ignored);
    }
};
// The variable exists for its initializer, which registers the environment before main runs.
// GoogleTest takes ownership of the object, so it must not be deleted here.
[[maybe_unused]] const auto* const remove_test_folder =
    ::testing::AddGlobalTestEnvironment(new RemoveTestFolder);

std::string temporary_path(const std::string& name) {
    return (test_folder() / name).string();
}

std::string write_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
    std::string path = temporary_path(name);
    // The stream is a temporary that closes at the end of this statement, so the bytes have left
    // its buffer before the caller opens the path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
    return path;
}

// Seven channels: five mandatory roles, an integer gear and a point. The point has to stay last,
// because older_file() drops it with pop_back(). The distance type is a parameter so that integer
// distances can be tested too.
std::vector<AklnChannel> schema(ChannelType distance_type = ChannelType::Float) {
    MandatoryChannelNames names = MandatoryChannelNames::for_system("akln");
    return {{names.speed(), CanonicalUnit::Speed, ChannelType::Float},
            {names.heading(), CanonicalUnit::Angle, ChannelType::Float},
            {names.latitude(), CanonicalUnit::Angle, ChannelType::Float},
            {names.longitude(), CanonicalUnit::Angle, ChannelType::Float},
            {names.distance(), CanonicalUnit::Distance, distance_type},
            {ChannelName("akln", "gear"), CanonicalUnit::Count, ChannelType::Int},
            {ChannelName("akln", "where"), CanonicalUnit::None, ChannelType::Point}};
}

AklnStreamHeader stream_header(const std::vector<AklnChannel>& channels = schema()) {
    AklnStreamHeader header;
    header.protocol = supported_protocol();
    header.start_time_microseconds = 1718460202000000;  // 2024-06-15 14:03:22 UTC
    header.channels = channels;
    header.metadata = {{"car", "A"}};
    // The fingerprint is computed from the role names and the channels, so this has to come after
    // the channels are assigned.
    header.schema_fingerprint = schema_fingerprint(header.mandatory_channel_names, header.channels);
    return header;
}

AklnSampleRow row(std::uint64_t id, double time, AklnSampleValue distance) {
    // The seven values line up with schema(): speed, heading, latitude, longitude, distance, gear,
    // where. A channel added there needs a value here, or encoding refuses the row for its count.
    return {id, 1, time, 0.5, {1.0, 2.0, 48.0, 11.0, distance, std::int64_t{3}, AklnPoint{1, 2}}};
}

// Plain numbers pick this overload, so row(1, 0, 5) stores the floating distance 5.0. Integer and
// absent distances have to be passed as an AklnSampleValue.
AklnSampleRow row(std::uint64_t id, double time, double distance) {
    return row(id, time, AklnSampleValue(distance));
}

// Frames back to back; each message gets the next sequence unless given.
std::vector<std::uint8_t> recording(
    const std::vector<std::pair<AklnMessage, std::uint64_t>>& frames,
    std::vector<AklnChannel> channels = schema()) {
    std::vector<std::uint8_t> bytes;
    // The sequence is taken from the pair as it stands, which lets the tests write repeated
    // numbers and gaps.
    for (const auto& [message, sequence] : frames) {
        auto frame = encode_frame(message, sequence, &channels);
        EXPECT_TRUE(frame) << frame.error().text();
        bytes.insert(bytes.end(), frame->begin(), frame->end());
    }
    return bytes;
}

// Gives "read" for a file that opens, so a table of cases can hold accepted and refused files in
// one text column.
std::string error_of(const std::string& path) {
    auto file = read_akln_file(path);
    return file ? std::string("read") : file.error().text();
}

TEST(AklnFileReader, ReadsAV3Recording) {
    std::string path = write_file(
        "session.akln", recording({{stream_header(), 0},
                                   {AklnSamples{{row(10, 0.0, 0.0), row(11, 0.1, 1.0)}}, 1},
                                   {AklnWatermark{11}, 2},
                                   {AklnEvents{{TelemetryEvent{"e", 0.05, std::nullopt, "pit",
                                                               std::nullopt, std::nullopt}}},
                                    3},
                                   {AklnEnd{11, 0, 0}, 4}}));
    auto file = read_akln_file(path);
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_EQ(file->sample_count(), 2u);
    EXPECT_EQ(file->source(), TelemetrySource::Other);
    EXPECT_EQ(file->channels().size(), 6u) << "a point channel gets no file channel";
    EXPECT_EQ(file->sample_id_at(1), 11u);
    // stream_header() sets no name, so the name of the file on disk is shown instead.
    EXPECT_EQ(file->display_name(), std::filesystem::path(path).filename().string());
    EXPECT_EQ(file->metadata().at("car"), "A");
    ASSERT_TRUE(file->start_time());
    EXPECT_EQ(file->start_time()->year, 2024);
    EXPECT_EQ(file->start_time()->seconds_of_day, 14u * 3600 + 3 * 60 + 22);
    EXPECT_EQ(file->events().size(), 1u);
    // The requested range holds only row 1, so its value is at index 0 of the result, not at index
    // 1.
    EXPECT_EQ(file->channel_values_in(ChannelName("akln", "gear"), 1, 1)->optional_int(0), 3);
    EXPECT_TRUE(file->video_positions());

    // A recording that stops right after its Header is a valid file with no samples.
    auto header_only = read_akln_file(write_file("header.akln", recording({{stream_header(), 0}})));
    ASSERT_TRUE(header_only);
    EXPECT_EQ(header_only->sample_count(), 0u);

    std::vector<std::uint8_t> cut = recording({{stream_header(), 0},
                                               {AklnSamples{{row(10, 0.0, 0.0)}}, 1},
                                               {AklnSamples{{row(11, 0.1, 1.0)}}, 2}});
    // Five bytes take away the four of the checksum and the last one of the payload, so the second
    // sample frame is incomplete while the first stays whole.
    cut.resize(cut.size() - 5);
    auto kept = read_akln_file(write_file("cut.akln", cut));
    ASSERT_TRUE(kept) << kept.error().text();
    EXPECT_EQ(kept->sample_count(), 1u) << "a frame cut by the end of the file is dropped";
}

TEST(AklnFileReader, RefusesBrokenRecordings) {
    // The minor version is refused only upwards: 2 is unsupported, while 0 is still read.
    AklnStreamHeader future = stream_header();
    future.protocol.minor = 2;
    AklnStreamHeader older = stream_header();
    older.protocol.minor = 0;
    struct Case {
        std::string name;
        std::vector<std::uint8_t> bytes;
        std::string text;
    };
    // In "gap" the frames are intact but sequence 2 never appears, which is refused; a number lost
    // to damaged bytes is passed over instead, as ResumesAfterADamagedFrame shows. In
    // "samples-first" the rows are encoded with a schema, but the reader has none until it has
    // seen a Header.
    for (const Case& c : std::vector<Case>{
             {"empty", {}, "IO error: failed to fill whole buffer"},
             {"short", {'A', 'K', 'F'}, "IO error: failed to fill whole buffer"},
             {"seq1", recording({{stream_header(), 1}}),
              "IO error: unsupported AKLN recording protocol"},
             {"minor2", recording({{future, 0}}), "IO error: unsupported AKLN recording protocol"},
             {"minor0", recording({{older, 0}}), "read"},
             {"gap",
              recording({{stream_header(), 0}, {AklnWatermark{1}, 1}, {AklnWatermark{1}, 3}}),
              "IO error: recording frame sequence gap"},
             {"samples-first", recording({{AklnSamples{{row(1, 0, 0)}}, 0}}),
              "IO error: sample frame requires a header schema"},
             {"gap-first", recording({{AklnGap{1, 2, 0}, 0}}),
              "IO error: recording must begin with Header"},
             {"sample-gap", recording({{stream_header(), 0}, {AklnGap{1, 2, 0}, 1}}),
              "IO error: device recording contains a sample gap"},
             {"two-headers", recording({{stream_header(), 0}, {stream_header(), 1}}),
              "IO error: duplicate recording Header"},
             {"backwards",
              recording({{stream_header(), 0}, {AklnSamples{{row(1, 1.0, 0), row(2, 0.5, 0)}}, 1}}),
              "Invalid data: Timestamp is not monotonically increasing"},
             {"distance",
              recording({{stream_header(), 0}, {AklnSamples{{row(1, 0, 5), row(2, 1, 4)}}, 1}}),
              "Invalid data: Distance is not monotonically increasing"},
         }) {
        EXPECT_EQ(error_of(write_file(c.name + ".akln", c.bytes)), c.text) << c.name;
    }
}

// A not-a-number distance is neither below nor above its neighbours, so every
// check of order lets it pass, and the numbers after it may then undercut
// those before it; they are still found by value.
TEST(AklnFileReader, DistancesAcrossANotANumberAreFoundByValue) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Ordered by value these are 0, 6, 7, 8, 9, 20 at indices 0, 3, 4, 5, 6, 1, and the
    // not-a-number at index 2 takes no part.
    const std::vector<double> distances = {0, 20, nan, 6, 7, 8, 9};
    std::vector<AklnSampleRow> rows;
    for (std::size_t i = 0; i < distances.size(); ++i) {
        rows.push_back(row(i + 1, static_cast<double>(i), distances[i]));
    }
    auto file = read_akln_file(
        write_file("nan-distance.akln", recording({{stream_header(), 0}, {AklnSamples{rows}, 1}})));
    ASSERT_TRUE(file) << file.error().text();
    // The smallest distance from 5 upwards is 6, at index 3, although 20 comes earlier in the
    // file. Likewise the largest up to 100 is 20, at index 1, and the largest up to 8.5 is 8, at
    // index 5.
    EXPECT_EQ(file->first_sample_at_distance(5, 100), 3u);
    EXPECT_EQ(file->last_sample_at_distance(0, 100), 1u);
    EXPECT_EQ(file->last_sample_at_distance(0, 8.5), 5u);
    // 5 lies between 0 at index 0 and 6 at index 3, so the index is 3 * 5 / 6 = 2.5, interpolated
    // straight across the samples between them.
    EXPECT_DOUBLE_EQ(file->fractional_index_at_distance(5).value_or(-1), 3 * 5.0 / 6.0);
    // Above the largest number lies only the not-a-number.
    EXPECT_EQ(file->fractional_index_at_distance(21), std::nullopt);
}

// An integer distance channel is held to the order of a floating one.
TEST(AklnFileReader, IntegerDistancesMustNotDecrease) {
    const std::vector<AklnChannel> channels = schema(ChannelType::Int);
    struct Case {
        const char* name;
        AklnSampleValue second;
        std::string text;
    };
    // The first distance is 5 throughout. An equal or absent second one passes, and only a smaller
    // one breaks the order.
    const Case cases[] = {
        {"rising", std::int64_t{6}, "read"},
        {"repeated", std::int64_t{5}, "read"},
        {"absent", std::monostate{}, "read"},
        {"falling", std::int64_t{4}, "Invalid data: Distance is not monotonically increasing"},
    };
    for (const Case& c : cases) {
        const AklnSamples samples{
            {row(1, 0, AklnSampleValue(std::int64_t{5})), row(2, 1, c.second)}};
        const std::string path =
            write_file(std::string(c.name) + "-int-distance.akln",
                       recording({{stream_header(channels), 0}, {samples, 1}}, channels));
        EXPECT_EQ(error_of(path), c.text) << c.name;
    }
}

std::vector<std::uint8_t> frame_bytes(const AklnMessage& message, std::uint64_t sequence) {
    return recording({{message, sequence}});
}

void append(std::vector<std::uint8_t>& bytes, const std::vector<std::uint8_t>& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

std::vector<std::uint64_t> sample_ids(const TelemetryFile& file) {
    std::vector<std::uint64_t> ids;
    for (std::size_t i = 0; i < file.sample_count(); ++i) {
        ids.push_back(file.sample_id_at(i).value_or(0));
    }
    return ids;
}

// A damaged frame in the middle of a recording is passed over: reading resumes
// at the next intact frame whose sequence is later than the last one read, and
// the samples on both sides are kept.
TEST(AklnFileReader, ResumesAfterADamagedFrame) {
    struct Case {
        std::string name;
        std::function<void(std::vector<std::uint8_t>&)> damage;  // of the frame's bytes
        std::size_t garbage = 0;                                 // bytes after the frame
    };
    // Each entry breaks a different check. The last byte belongs to the checksum, byte 1 to the
    // magic, and byte 7 is the top byte of the little-endian payload length, where 0x7f announces
    // about two billion bytes, far above the limit.
    const std::vector<Case> cases = {
        {"crc", [](auto& frame) { frame.back() ^= 1; }},
        {"magic", [](auto& frame) { frame[1] = 'X'; }},
        {"length", [](auto& frame) { frame[7] = 0x7f; }},
        {"cut", [](auto& frame) { frame.resize(frame.size() / 2); }},
        // The next marker straddles the end of the first 64 KiB searched.
        {"far", [](auto& frame) { frame.back() ^= 1; }, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::uint8_t> bytes = recording(
            {{stream_header(), 0}, {AklnSamples{{row(10, 0.0, 0.0), row(11, 0.1, 1.0)}}, 1}});
        const std::uint64_t damaged_at = bytes.size();
        std::vector<std::uint8_t> damaged = frame_bytes(AklnSamples{{row(12, 0.2, 2.0)}}, 2);
        c.damage(damaged);
        append(bytes, damaged);
        if (c.garbage > 0) {
            // garbage only switches this on; the size is fixed. Filling up to 65535 bytes past the
            // damage puts the first letter of the next marker on the last byte of the first 64 KiB
            // and the other three after it. The filler 0x41 is 'A', the marker's own first letter,
            // so it offers many false starts.
            bytes.resize(damaged_at + 65535, 0x41);
        }
        const std::uint64_t resumed_at = bytes.size();
        // A replayed earlier frame does not qualify; the later one does.
        append(bytes, frame_bytes(AklnSamples{{row(11, 0.1, 1.0)}}, 1));
        // Sequence 3 follows 1 here without being refused as a gap, because the damaged bytes
        // between them account for the missing 2.
        append(bytes, frame_bytes(AklnSamples{{row(13, 0.3, 3.0)}}, 3));
        append(bytes, frame_bytes(AklnWatermark{13}, 4));
        const std::string path = write_file(c.name + "-resume.akln", bytes);

        auto file = read_akln_file(path);
        ASSERT_TRUE(file) << c.name << ": " << file.error().text();
        EXPECT_EQ(sample_ids(*file), (std::vector<std::uint64_t>{10, 11, 13})) << c.name;

        auto reader = RecordingReader::open(path);
        ASSERT_TRUE(reader);
        // The reader has to be run to its end first, since skipped ranges are recorded as the
        // frames are passed.
        while (true) {
            auto item = reader->next();
            ASSERT_TRUE(item) << c.name << ": " << item.error().message;
            if (std::holds_alternative<RecordingEnd>(*item)) {
                break;
            }
        }
        const std::uint64_t replayed_size = frame_bytes(AklnSamples{{row(11, 0.1, 1.0)}}, 1).size();
        // One range is expected, not two: the replayed frame lies between the damage and the first
        // accepted frame, so its bytes are counted as skipped as well.
        EXPECT_EQ(reader->skipped(),
                  (std::vector<SkippedBytes>{{damaged_at, resumed_at + replayed_size}}))
            << c.name;
    }

    // Damage in the last frame keeps everything before it.
    std::vector<std::uint8_t> bytes =
        recording({{stream_header(), 0}, {AklnSamples{{row(10, 0.0, 0.0)}}, 1}});
    std::vector<std::uint8_t> last = frame_bytes(AklnWatermark{1}, 2);
    last.back() ^= 1;
    append(bytes, last);
    auto file = read_akln_file(write_file("crc-last.akln", bytes));
    ASSERT_TRUE(file) << file.error().text();
    EXPECT_EQ(sample_ids(*file), (std::vector<std::uint64_t>{10}));
}

// A version-2 (with magic) or legacy (without) header followed by data lines.
std::vector<std::uint8_t> older_file(bool version_two,
                                     const std::vector<std::vector<std::uint8_t>>& lines) {
    std::vector<std::uint8_t> bytes;
    compact_binary::Writer out(bytes);
    if (version_two) {
        // The fifth byte is the version. A legacy file has no such prefix and starts directly with
        // the option tag of its name.
        out.raw(std::vector<std::uint8_t>{'A', 'K', 'L', 'N', 2});
    }
    out.optional_tag(true);
    out.text("Old");
    // Version 2 has the current fifteen role names; the legacy header only the first ten.
    const MandatoryChannelNames names = MandatoryChannelNames::for_system("akln");
    if (version_two) {
        compact_binary::write_mandatory_channel_names(out, names);
    } else {
        compact_binary::write_legacy_mandatory_channel_names(
            out, LegacyMandatoryChannelNames::first_ten_of(names));
    }
    out.optional_tag(false);
    compact_binary::write_metadata(out, {});
    out.boolean(true);
    std::vector<AklnChannel> channels = schema();
    // Without the point channel six are left, ending with gear, so a data line holds up to six
    // values.
    channels.pop_back();
    out.length(channels.size());
    for (const AklnChannel& channel : channels) {
        akln_codec::write_channel(out, channel);
    }
    for (const auto& line : lines) {
        bytes.insert(bytes.end(), line.begin(), line.end());
    }
    return bytes;
}

// time, the leading tag (4 or 0: no video), `floats` float values, then the end tag.
std::vector<std::uint8_t> line(double time, std::uint8_t leading, int floats, bool end = true) {
    std::vector<std::uint8_t> bytes;
    compact_binary::Writer out(bytes);
    out.f64(time);
    out.u8(leading);
    for (int i = 0; i < floats; ++i) {
        out.u8(2);
        out.f64(time);
    }
    if (end) {
        // Tag 4 ends the line. Values not written before it are absent, which is how a line can be
        // shorter than the schema.
        out.u8(4);
    }
    return bytes;
}

TEST(AklnFileReader, ReadsOlderLayouts) {
    for (bool version_two : {true, false}) {
        // The first line has five floats, speed to distance. The second stops after speed and
        // heading, so row 1 has no distance.
        auto file =
            read_akln_file(write_file(version_two ? "v2.akln" : "legacy.akln",
                                      older_file(version_two, {line(0, 4, 5), line(1, 0, 2)})));
        ASSERT_TRUE(file) << file.error().text();
        EXPECT_EQ(file->sample_count(), 2u);
        EXPECT_EQ(file->display_name(), "Old");
        EXPECT_FALSE(file->channel_values_in(ChannelName("akln", "distance"), 1, 1)->is_present(0))
            << "missing trailing values are absent";
    }
    // The end of the file may stand in for the end tag: the line with three values and no tag
    // still counts as a sample.
    auto cut = read_akln_file(write_file("cutline.akln", older_file(true, {line(0, 4, 3, false)})));
    ASSERT_TRUE(cut) << cut.error().text();
    EXPECT_EQ(cut->sample_count(), 1u);

    std::vector<std::uint8_t> bad_tag = older_file(true, {line(0, 4, 1)});
    // The last byte was the end tag, so the reader meets 7 where it expects a value or the end of
    // the line.
    bad_tag.back() = 7;
    EXPECT_EQ(error_of(write_file("tag.akln", bad_tag)), "IO error: Invalid value tag");
    std::vector<std::uint8_t> version_three = older_file(true, {});
    version_three[4] = 3;
    EXPECT_NE(
        error_of(write_file("v3.akln", version_three)).find("unsupported akln header version"),
        std::string::npos);
    EXPECT_NE(
        error_of(write_file("magic.akln", {'A', 'X', 'L', 'N', 2, 0})).find("invalid akln magic"),
        std::string::npos);
    // A first byte of 2 is neither the 'A' of the magic nor a valid option tag, so the file is
    // read as legacy and refused at its first field.
    EXPECT_NE(error_of(write_file("two.akln", {2, 0, 0, 0, 0})).find("invalid option tag"),
              std::string::npos);
    // Two lines at the same time are refused: an equal timestamp breaks the order just as an
    // earlier one does, unlike a repeated distance.
    EXPECT_EQ(
        error_of(write_file("same-time.akln", older_file(false, {line(1, 4, 0), line(1, 4, 0)}))),
        "Invalid data: Timestamp is not monotonically increasing");
}

// A header whose metadata announces a million entries and whose file ends
// after three is refused as cut short, at the fourth entry; the room made for
// the entries ahead is no more than the bytes the file has left.
TEST(AklnFileReader, RefusesAnOlderHeaderCutShortAfterAForgedCount) {
    std::vector<std::uint8_t> bytes;
    compact_binary::Writer out(bytes);
    out.raw(std::vector<std::uint8_t>{'A', 'K', 'L', 'N', 2});
    out.optional_tag(false);
    MandatoryChannelNames names = MandatoryChannelNames::for_system("akln");
    // Mandatory roles are written as bare names and the others as an absent option, so the header
    // is well formed up to the metadata count and the reader gets that far.
    for (LabeledChannel role : all_labeled_channels) {
        if (is_mandatory(role)) {
            compact_binary::write_channel_name(out, *names.get(role));
        } else {
            out.optional_tag(false);
        }
    }
    out.optional_tag(false);
    out.length(1'000'000);
    for (const char* key : {"a", "b", "c"}) {
        out.text(key);
        out.text("v");
    }
    EXPECT_EQ(error_of(write_file("forged-count.akln", bytes)),
              "IO error: unexpected end of input");
}

TEST(AklnFrameMarkers, FindsEveryMarker) {
    std::vector<std::uint8_t> buffer(20, 0);
    std::memcpy(&buffer[10], "AKF3AKF3", 8);
    // Positions are reported from the start of the file: the buffer begins at 65533, so the
    // markers at 10 and 14 come out as 65543 and 65547. The second starts right where the first
    // ends.
    EXPECT_EQ(find_akln_frame_markers(buffer, 65533), (std::vector<std::uint64_t>{65543, 65547}));
    EXPECT_TRUE(find_akln_frame_markers(std::vector<std::uint8_t>{'A', 'K', 'F'}, 0).empty());
    EXPECT_EQ(find_akln_frame_markers(std::vector<std::uint8_t>{'A', 'K', 'F', '3'}, 9),
              (std::vector<std::uint64_t>{9}));
    EXPECT_EQ(invalid_recording_data("duplicate recording Header").message,
              "duplicate recording Header");
}

}  // namespace
}  // namespace kelvanor::telemetry
