/*
 * Checks the native import archive from both sides: frames a writer takes or refuses, and what a
 * reader makes of the bytes. An archive is a magic, a metadata length and the metadata, then
 * frames closed by an End frame. Bytes go through the reader, which the frame sequence takes over
 * after opening, and each payload before End goes on to a decoder that rebuilds a telemetry file.
 * Refusals are compared by exact text, so changing a message in the library breaks tests here.
 * Writer, frame sequence and decoder all carry state between calls, so the order of calls inside a
 * test matters.
 */
#include "telemetry-lib/native_import/native_archive.hpp"

#include <gtest/gtest.h>

#include "execution_clock/held_clock.hpp"
#include "native_import/native_import_fixture.hpp"
#include "support/native_samples_frame_writing.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::encode_native_samples_frame;
using testing::file_bytes;
using testing::header_for;
using testing::put_bytes;
using testing::raw_archive;
using testing::rich_file;
using testing::ScratchFolder;
using testing::write_archive;

// Handed to each next() call and given back as the error when a frame is asked for after End.
// Being unlike the library's own messages, it tells a finished archive from a broken one.
constexpr std::string_view past_end = "Incomplete test archive.";

// Folds the two opening steps into one result, so a test sees the first refusal whether it came
// from the reader or from the frames over it.
std::expected<NativeArchiveFrames, std::string> open_frames(const std::filesystem::path& path) {
    auto reader = NativeArchiveReader::open(path);
    if (!reader) {
        return std::unexpected(reader.error());
    }
    // The reader is moved in, so the frames returned do not depend on anything local to this
    // function.
    return NativeArchiveFrames::open(std::move(*reader));
}

// Reads frames until End or the first error; the error text, or "" at End.
std::string read_to_end(NativeArchiveFrames& frames) {
    // The loop stops at End without another next() call. An error about bytes behind End can
    // therefore only show up here if next() reports it in place of the End frame.
    while (true) {
        auto frame = frames.next(past_end);
        if (!frame) {
            return frame.error();
        }
        if (frame->kind == NativeArchiveFrameKind::End) {
            return "";
        }
    }
}

TEST(NativeArchive, ArchiveRoundTripRebuildsTheFileAndMatchesItsReceipt) {
    ScratchFolder folder;
    const TelemetryFile source = rich_file(300, 17);
    const auto path = folder.file("import.knimport");
    const NativeArchiveReceipt receipt = write_archive(path, source);
    const auto bytes = file_bytes(path);
    EXPECT_EQ(receipt.bytes, bytes.size());
    // The digest is taken again over the bytes on disk, so the receipt is checked against the file
    // and not against the writer's own count.
    Sha256 whole;
    whole.update(bytes);
    EXPECT_EQ(receipt.sha256, to_hex(whole.digest()));
    EXPECT_FALSE(std::filesystem::exists(folder.file("import.knimport.partial")));

    auto frames = open_frames(path);
    ASSERT_TRUE(frames.has_value()) << frames.error();
    // The decoder is built from the header read back from the archive, not from the source, so
    // metadata lost on the way would show in the comparison below.
    auto decoder = native_import_into_file(frames->header());
    ASSERT_TRUE(decoder.has_value()) << decoder.error();
    std::optional<StorageHandle> completed;
    while (true) {
        auto frame = frames->next(past_end);
        ASSERT_TRUE(frame.has_value()) << frame.error();
        if (frame->kind == NativeArchiveFrameKind::End) {
            break;
        }
        // The result has two layers: an error, or an optional that stays empty until a frame
        // completes the file. That is why the handle is taken with two dereferences.
        auto applied = decoder->decode_frame(frame->payload);
        ASSERT_TRUE(applied.has_value()) << applied.error();
        if (*applied) {
            completed = **applied;
        }
    }
    EXPECT_EQ(frames->bytes_read(), receipt.bytes);
    EXPECT_EQ(frames->digest_hex(), receipt.sha256);
    // Once End has been handed out, next() answers with the caller's own text, unlike the reader's
    // message after a failure.
    EXPECT_EQ(frames->next(past_end).error(), past_end);
    ASSERT_TRUE(completed.has_value());
    const TelemetryFileState got = completed->read().state();
    const TelemetryFileState want = source.state_copy();
    // The members are dereferenced so that contents are compared. The pointers themselves would
    // differ between two separately built files.
    EXPECT_EQ(*got.timestamps, *want.timestamps);
    EXPECT_EQ(*got.channels, *want.channels);
    EXPECT_EQ(*got.video_positions, *want.video_positions);  // file indices included
    EXPECT_EQ(*got.video_files, *want.video_files);
    EXPECT_EQ(got.source_units, want.source_units);
    EXPECT_EQ(got.labeled_assignments, want.labeled_assignments);
    EXPECT_EQ(got.events.size(), want.events.size());
    // Completing the file uses the decoder up: a further frame is refused whatever it holds, with
    // the same text as after a failed frame.
    EXPECT_EQ(decoder->decode_frame(std::vector<std::uint8_t>{1}).error(),
              "Native import decoder is no longer usable.");
}

// One archive built frame by frame. The kind is a raw number so that a case can hold one the enum
// lacks, such as 5. An empty message marks the case whose archive stops without End, which the
// loop below checks separately.
struct FrameCase {
    const char* name;
    std::vector<std::pair<std::uint8_t, std::vector<std::uint8_t>>> frames;
    const char* message;
};

TEST(NativeArchive, FrameOrderSizeAndEndRulesAreKeptOnReading) {
    ScratchFolder folder;
    const NativeImportHeader header = header_for(rich_file(3, 0));
    const std::vector<std::uint8_t> one = {7};
    const FrameCase cases[] = {
        {"empty samples", {{0, {}}}, "Invalid native archive frame order or size."},
        {"laps over 64 KiB",
         {{1, std::vector<std::uint8_t>(65537, 1)}},
         "Invalid native archive frame order or size."},
        {"end with payload", {{4, one}}, "Invalid native archive frame order or size."},
        {"laps before samples",
         {{1, one}, {0, one}},
         "Invalid native archive frame order or size."},
        {"unknown kind", {{5, one}}, "Unknown native archive frame."},
        {"no end", {{0, one}}, ""},
        {"byte after end", {{4, {}}, {0, {}}}, "Trailing native archive bytes."},
    };
    for (const FrameCase& c : cases) {
        const auto path = folder.file("case.knimport");
        auto bytes = raw_archive(header, c.frames);
        if (std::string_view(c.name) == "byte after end") {
            // An empty frame takes 5 bytes, one for the kind and four for the length. Cutting 5
            // removes the second frame whole, and the 0 pushed back leaves a single stray byte
            // behind End.
            bytes.resize(bytes.size() - 5);
            bytes.push_back(0);
        }
        put_bytes(path, bytes);
        auto frames = open_frames(path);
        // Opening has to succeed in each case, because frame rules are judged by next() and not
        // when the archive is opened.
        ASSERT_TRUE(frames.has_value()) << c.name;
        const std::string error = read_to_end(*frames);
        if (*c.message == '\0') {
            EXPECT_EQ(error, "Native import archive ended unexpectedly.") << c.name;
            // After a failed read the reader's own refusal comes back instead of past_end, so a
            // caller cannot mistake a cut archive for one read to its end.
            EXPECT_EQ(frames->next(past_end).error(), "Native archive reader is no longer usable.");
        } else {
            EXPECT_EQ(error, c.message) << c.name;
        }
    }
}

TEST(NativeArchive, OpeningChecksMagicAndMetadataLength) {
    ScratchFolder folder;
    const auto path = folder.file("open.knimport");
    auto bytes = raw_archive(header_for(rich_file(3, 0)), {{4, {}}});
    // Index 8 is the last byte of the nine-byte magic, so a change in that byte alone is enough
    // for refusal.
    bytes[8] = '2';
    put_bytes(path, bytes);
    EXPECT_EQ(open_frames(path).error(), "Unsupported native import archive.");

    std::vector<std::uint8_t> large(native_archive_magic.begin(), native_archive_magic.end());
    // One more than the largest length allowed, 1048576. No metadata follows, so this message
    // shows that the length is judged before the metadata is read.
    testing::put_u32(large, 1048577);
    put_bytes(path, large);
    EXPECT_EQ(open_frames(path).error(), "Native archive metadata is too large.");
    // Keeps the nine magic bytes and drops the four length bytes. The new length is exactly the
    // limit and passes, so the refusal is now about the metadata that is not there.
    large.resize(9);
    testing::put_u32(large, 1048576);
    put_bytes(path, large);
    EXPECT_EQ(open_frames(path).error(), "Native import archive ended unexpectedly.");
}

TEST(NativeArchive, WriterKeepsTheFrameRulesAndTheSizeLimit) {
    ScratchFolder folder;
    const auto path = folder.file("written.knimport");
    {
        auto writer = testing::writer_at(path, header_for(rich_file(3, 0)));
        ASSERT_TRUE(writer.has_value());
        const std::vector<std::uint8_t> one = {1};
        // Taking a Laps frame closes the Samples stage, so the Samples frame that follows is
        // refused although its payload is fine.
        EXPECT_TRUE(writer->write_frame(NativeArchiveFrameKind::Laps, one).has_value());
        EXPECT_EQ(writer->write_frame(NativeArchiveFrameKind::Samples, one).error(),
                  "Invalid native archive frame order or size.");
        EXPECT_EQ(writer->write_frame(NativeArchiveFrameKind::Optimal, {}).error(),
                  "Invalid native archive frame order or size.");
        // Without an End frame there is no receipt, and the reason given is the missing end, not
        // the two refused frames.
        EXPECT_EQ(writer->finish().error(), "Native archive is incomplete.");
    }

    auto writer = testing::writer_at(path, header_for(rich_file(3, 0)));
    ASSERT_TRUE(writer.has_value());
    const std::vector<std::uint8_t> full(1048576, 1);
    std::string error;
    // The count only bounds the loop. If a hundred frames of 1 MiB were all taken, error would
    // stay empty and the comparison after the loop would fail.
    for (int i = 0; i < 100 && error.empty(); ++i) {
        auto written = writer->write_frame(NativeArchiveFrameKind::Samples, full);
        if (!written) {
            error = written.error();
        }
    }
    EXPECT_EQ(error, "Native archive exceeds its byte limit.");
    // The refused frame stays counted: an archive once past its limit takes no frame, however
    // small.
    const auto small =
        writer->write_frame(NativeArchiveFrameKind::Samples, std::vector<std::uint8_t>{1});
    ASSERT_FALSE(small);
    EXPECT_EQ(small.error(), "Native archive exceeds its byte limit.");
}

// A writer whose bytes go to the named device.
NativeArchiveWriter writer_onto(const char* device, const NativeImportHeader& header,
                                std::optional<NativeArchiveDeadline> deadline = std::nullopt) {
    auto writer = testing::writer_at(device, header, std::move(deadline));
    EXPECT_TRUE(writer.has_value()) << writer.error();
    return std::move(*writer);
}

// A frame the archive would not take is refused for what is wrong with it even after the
// deadline; only a frame it would take is refused for time.
TEST(NativeArchive, AFrameIsRefusedForTimeOnlyWhenTheArchiveWouldTakeIt) {
    ScratchFolder folder;
    const NativeImportHeader header = header_for(rich_file(3, 0));
    testing::HeldClock clock;
    const ExecutionInstant deadline = clock.now() + std::chrono::seconds(10);
    NativeArchiveWriter writer =
        writer_onto("/dev/null", header, NativeArchiveDeadline{deadline, "slice over"});
    // Samples up to 11 bytes below the limit, then a laps frame of one byte: room for End alone.
    std::uint64_t size = 13 + header.write()->size();
    // The 11 bytes are a one-byte laps frame, 5 + 1, and an empty End frame, 5.
    const std::uint64_t laps_at = native_archive_byte_limit - 11;
    while (size < laps_at) {
        // The last samples frame is cut to land exactly on laps_at: with 1000 bytes left, the
        // payload is 995 and the frame takes all 1000.
        const std::uint64_t payload = std::min<std::uint64_t>(1048576, laps_at - size - 5);
        // A samples frame needs at least 6 bytes. With 3 left, the unsigned 3 - 5 would wrap and a
        // full frame would overrun laps_at; with 5 left, the payload would be empty and refused.
        ASSERT_GE(laps_at - size, 6u);
        ASSERT_TRUE(writer.write_frame(NativeArchiveFrameKind::Samples,
                                       std::vector<std::uint8_t>(payload, 3)));
        size += 5 + payload;
    }
    ASSERT_TRUE(writer.write_frame(NativeArchiveFrameKind::Laps, std::vector<std::uint8_t>{1}));
    // Time moves only after the filling is done, since the frames above must still be taken.
    clock.pass(deadline);
    struct Case {
        const char* name;
        NativeArchiveFrameKind kind;
        std::size_t payload;
        std::string refusal;
    };
    // The order counts: a frame refused for size stays counted, so the laps frame past the limit
    // comes last. Before it, 5 bytes are free: End takes all 5, while a one-byte laps frame needs
    // 6.
    const std::vector<Case> cases = {
        {"samples after laps", NativeArchiveFrameKind::Samples, 1,
         "Invalid native archive frame order or size."},
        {"an empty laps frame", NativeArchiveFrameKind::Laps, 0,
         "Invalid native archive frame order or size."},
        {"the end, which fits exactly", NativeArchiveFrameKind::End, 0, "slice over"},
        {"a laps frame past the limit", NativeArchiveFrameKind::Laps, 1,
         "Native archive exceeds its byte limit."},
    };
    for (const Case& c : cases) {
        const auto written = writer.write_frame(c.kind, std::vector<std::uint8_t>(c.payload, 1));
        ASSERT_FALSE(written) << c.name;
        EXPECT_EQ(written.error(), c.refusal) << c.name;
    }
}

// The last block, written out when the archive is finished, can still fail: the file's own
// reason is the finish's.
TEST(NativeArchive, AnArchiveThatCannotBeFinishedSaysWhy) {
    NativeArchiveWriter writer = writer_onto("/dev/full", header_for(rich_file(3, 0)));
    // Succeeds although the device takes no data, because so small an archive is still held in the
    // writer's block. The write, and its failure, come with finish().
    ASSERT_TRUE(writer.write_frame(NativeArchiveFrameKind::End, {}));
    const auto finished = writer.finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), "No space left on device");
}

TEST(NativeArchive, SmallestArchiveIsEighteenBytesPlusItsMetadata) {
    ScratchFolder folder;
    const auto path = folder.file("empty.knimport");
    NativeImportHeader header = header_for(rich_file(3, 0));
    auto writer = testing::writer_at(path, header);
    ASSERT_TRUE(writer.has_value());
    ASSERT_TRUE(writer->write_frame(NativeArchiveFrameKind::End, {}).has_value());
    auto receipt = writer->finish();
    ASSERT_TRUE(receipt.has_value());
    // The 18 bytes are the nine of the magic, four of the metadata length and five of the End
    // frame.
    EXPECT_EQ(receipt->bytes, 18 + header.write()->size());
}

TEST(NativeImportDecoder, VideoReferencesMustMatchTheSamplesAdded) {
    const TelemetryFile source = rich_file(10, 0);
    const NativeImportHeader header = header_for(source);
    auto snapshot = RecordedSnapshot::capture(source.storage(), testing::test_identity).value();
    // This one chunk carries all the samples, as the full video list is accepted with it further
    // down. The outer value() is for an error, the inner one for a snapshot with no chunk left.
    const std::vector<std::uint8_t> rows = snapshot.next_chunk().value().value();
    const VideoPositions& video = *source.state_copy().video_positions;

    const struct {
        const char* name;
        std::optional<std::vector<std::optional<VideoPosition>>> video;
        const char* message;
    } cases[] = {
        {"missing", std::nullopt, "Native import is missing video references."},
        {"one short", std::vector<std::optional<VideoPosition>>(video.begin(), video.end() - 1),
         "Invalid native video dimensions."},
        {"moved in time",
         [&] {
             std::vector<std::optional<VideoPosition>> moved(video.begin(), video.end());
             // Writing through the optional needs a position to be there, so the source must have
             // one for the first sample, and for the third in the next case.
             moved[0]->time += 0.5;
             return moved;
         }(),
         "Invalid native video reference or synchronization."},
        {"unknown video file",
         [&] {
             std::vector<std::optional<VideoPosition>> moved(video.begin(), video.end());
             moved[2]->file = 1;
             return moved;
         }(),
         "Invalid native video reference or synchronization."},
    };
    for (const auto& c : cases) {
        // Each case needs a decoder of its own, since the first refusal leaves it unusable, as the
        // repeated call shows.
        auto decoder = native_import_into_file(header);
        ASSERT_TRUE(decoder.has_value());
        const auto payload = encode_native_samples_frame({rows, c.video});
        EXPECT_EQ(decoder->decode_frame(payload).error(), c.message) << c.name;
        EXPECT_EQ(decoder->decode_frame(payload).error(),
                  "Native import decoder is no longer usable.")
            << c.name;
    }
    auto decoder = native_import_into_file(header);
    ASSERT_TRUE(decoder.has_value());
    const std::vector<std::optional<VideoPosition>> all(video.begin(), video.end());
    ASSERT_TRUE(decoder->decode_frame(encode_native_samples_frame({rows, all})).has_value());
    // A chunk that adds no sample must come without a video list. Even an empty list is refused,
    // so an absent list and an empty one are not the same.
    const auto end = encode_native_samples_frame(
        {std::vector<std::uint8_t>{2}, std::vector<std::optional<VideoPosition>>{}});
    EXPECT_EQ(decoder->decode_frame(end).error(), "Unexpected native video references.");

    // The same frame without the extra byte would be refused for its missing video references.
    // Getting the trailing-bytes message instead shows that the frame's layout is checked before
    // its content.
    auto trailing = encode_native_samples_frame({rows, std::nullopt});
    trailing.push_back(0);
    auto fresh = native_import_into_file(header);
    EXPECT_EQ(fresh->decode_frame(trailing).error(), "Trailing native import frame bytes.");
}

// A video list longer than any chunk can add is judged only after its chunk:
// a bad chunk, or one that adds no sample, gives its own reason first.
TEST(NativeImportDecoder, AnOverlongVideoListIsJudgedAfterItsChunk) {
    const TelemetryFile source = rich_file(10, 0);
    const NativeImportHeader header = header_for(source);
    auto snapshot = RecordedSnapshot::capture(source.storage(), testing::test_identity).value();
    const std::vector<std::uint8_t> rows = snapshot.next_chunk().value().value();
    const VideoPositions& video = *source.state_copy().video_positions;
    // One entry more than a chunk can have rows, so no chunk could match it. The entries hold no
    // position, which leaves the length as the thing to judge.
    const std::vector<std::optional<VideoPosition>> overlong(recorded_rows_per_chunk_cap + 1);
    const std::vector<std::uint8_t> bad_chunk{9};
    // The reason is taken from a run with no video list, so meeting the same text again with the
    // overlong list shows that the chunk was judged first.
    const std::string bad_chunk_refusal = [&] {
        auto decoder = native_import_into_file(header);
        return decoder->decode_frame(encode_native_samples_frame({bad_chunk, std::nullopt}))
            .error();
    }();
    // If both texts were equal, the bad chunk case could not tell which of the two was judged.
    ASSERT_NE(bad_chunk_refusal, "Invalid native video dimensions.");

    const struct {
        const char* name;
        bool rows_first;
        std::vector<std::uint8_t> chunk;
        std::string message;
    } cases[] = {
        {"rows", false, rows, "Invalid native video dimensions."},
        {"a bad chunk", false, bad_chunk, bad_chunk_refusal},
        {"the end chunk", true, {2}, "Unexpected native video references."},
    };
    for (const auto& c : cases) {
        auto decoder = native_import_into_file(header);
        ASSERT_TRUE(decoder.has_value());
        // The end chunk is tried on a decoder that already holds its samples, so the refusal
        // concerns the video list and not an end that came too early.
        if (c.rows_first) {
            const std::vector<std::optional<VideoPosition>> all(video.begin(), video.end());
            ASSERT_TRUE(decoder->decode_frame(encode_native_samples_frame({rows, all}))) << c.name;
        }
        EXPECT_EQ(decoder->decode_frame(encode_native_samples_frame({c.chunk, overlong})).error(),
                  c.message)
            << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
