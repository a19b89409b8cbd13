/*
 * Captures files as RecordedSnapshot objects and checks the header, the sequence of chunks and the
 * refusals. A snapshot walks its records in order, Rows, then Events, then one End, through
 * next_chunk, while seek moves that position and record_count gives the total with the End
 * included. project does the same for a chosen set of channels and leaves out events and video.
 * Chunks and headers are read back with the general readers to show that what was written can be
 * decoded.
 */
#include "telemetry-lib/recorded/recorded_snapshot.hpp"

#include <gtest/gtest.h>

#include "recorded/recorded_fixture.hpp"
#include "telemetry-lib/recorded/recorded_limits.hpp"
#include "telemetry-lib/telemetry_files/akln/akln_frame.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::all_chunks;
using testing::build;
using testing::named;
using testing::rich_file;
using testing::samples_with;
using testing::test_identity;

// The expected values follow the smaller of 128 and 4,096 divided by the channel count, rounded
// down. 33 channels give 124, as 124 * 33 = 4,092 and one more row would make 4,125. No channels
// at all must give 128.
TEST(RecordedSnapshot, RowsPerChunkKeepsEveryChunkWithinItsValueBudget) {
    const struct {
        std::size_t channels;
        std::uint64_t rows;
    } cases[] = {{0, 128}, {1, 128}, {32, 128}, {33, 124}, {64, 64}, {128, 32}, {512, 8}};
    for (const auto& c : cases) {
        EXPECT_EQ(recorded_rows_per_chunk(c.channels), c.rows) << c.channels << " channels";
    }
}

TEST(RecordedSnapshot, FileWithoutSamplesOrEventsIsTheEndChunkAlone) {
    TelemetryFile file = build(samples_with({}));
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    EXPECT_EQ(snapshot->record_count(), 1u);
    auto chunks = all_chunks(*snapshot);
    ASSERT_EQ(chunks.size(), 1u);
    // The End chunk is its tag byte alone.
    EXPECT_EQ(chunks[0], std::vector<std::uint8_t>{2});
    // Asking past the End is not an error: the call succeeds and holds no chunk.
    EXPECT_EQ(snapshot->next_chunk().value(), std::nullopt);
}

TEST(RecordedSnapshot, ChunksFollowRowsThenEventsThenEnd) {
    TelemetryFile file = rich_file(300, 17);
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot.has_value());
    // 7 channels: 128 rows a chunk, so 3 Rows chunks, then 8 + 8 + 1 events.
    EXPECT_EQ(snapshot->record_count(), 3u + 3u + 1u);
    auto chunks = all_chunks(*snapshot);
    ASSERT_EQ(chunks.size(), 7u);
    std::vector<std::size_t> event_counts;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        auto chunk = read_recorded_chunk(chunks[i]);
        ASSERT_TRUE(chunk.has_value()) << chunk.error();
        if (i < 3) {
            const auto& rows = std::get<RecordedRows>(*chunk);
            // start_row counts from the start of the file, not of the chunk, which lets a receiver
            // notice a skipped or repeated chunk.
            EXPECT_EQ(rows.start_row, 128 * i);
            EXPECT_EQ(rows.timestamps.size(), i < 2 ? 128u : 44u);
        } else if (i < 6) {
            event_counts.push_back(std::get<RecordedEvents>(*chunk).events.size());
        } else {
            EXPECT_TRUE(std::holds_alternative<RecordedEnd>(*chunk));
        }
    }
    EXPECT_EQ(event_counts, (std::vector<std::size_t>{8, 8, 1}));
}

TEST(RecordedSnapshot, HeaderDescribesTheFile) {
    TelemetryFile file = rich_file(20, 2);
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot.has_value());
    const RecordedHeader& header = snapshot->header();
    EXPECT_EQ(header.format, "kelvanor_recorded_v1");
    EXPECT_EQ(header.rows, 20u);
    EXPECT_EQ(header.events, 2u);
    EXPECT_EQ(header.source, TelemetrySource::Csv);
    EXPECT_EQ(header.stream.logical_session_id, test_identity);
    EXPECT_EQ(header.stream.stream_epoch_id, test_identity);
    EXPECT_EQ(header.stream.name, "Practice 1");
    // 2024-05-17 is day 19860 after 1970-01-01; one hour and a quarter second in.
    EXPECT_EQ(header.stream.start_time_microseconds,
              (19860LL * 86400 + 3600) * 1'000'000 + 250'000);
    EXPECT_TRUE(header.stream.has_video);
    EXPECT_TRUE(header.stream.is_exact);
    ASSERT_EQ(header.stream.channels.size(), 7u);
    EXPECT_EQ(header.stream.channels[5].channel_type, ChannelType::Int);
    ASSERT_TRUE(header.configuration.has_value());
    EXPECT_TRUE(header.configuration->requires_import_units);
    EXPECT_EQ(header.configuration->time_unit, TimeUnit::Milliseconds);
    // Six units for seven channels: a channel may go without a source unit.
    EXPECT_EQ(header.configuration->channel_units.size(), 6u);

    // Writes the header and reads it back. Equality shows that no field is lost, and zero bytes
    // remaining that the reader stops exactly where the writer did.
    std::vector<std::uint8_t> bytes;
    compact_binary::Writer out(bytes);
    header.write_binary(out);
    compact_binary::Reader in(bytes, compact_binary::Profile::bounded_1mib());
    auto decoded = read_recorded_header(in);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(*decoded, header);
    EXPECT_EQ(in.remaining(), 0u);
}

TEST(RecordedSnapshot, HeaderWithoutConfigurationEndsWithAZeroByteAndHasNoJsonKey) {
    TelemetryFile file = rich_file(3, 0);
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot.has_value());
    RecordedHeader header = snapshot->header();
    header.configuration.reset();
    header.publication_generation = 300;  // two bytes after its marker
    std::vector<std::uint8_t> bytes;
    compact_binary::Writer out(bytes);
    header.write_binary(out);
    ASSERT_GE(bytes.size(), 4u);
    // The last four bytes are the marker 251, the two bytes of 300 and the zero that stands for
    // the absent configuration.
    EXPECT_EQ(bytes[bytes.size() - 4], 251);
    EXPECT_EQ(bytes.back(), 0);
    const json::Json object = recorded_header_to_json(header);
    EXPECT_FALSE(object.contains("configuration"));
    // With no configuration key the generation becomes the last entry, so back reads it.
    EXPECT_EQ(object.back(), 300);
}

TEST(RecordedSnapshot, HeaderJsonKeepsDeclarationOrder) {
    TelemetryFile file = rich_file(3, 1);
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot.has_value());
    const json::Json object = snapshot->header_json();
    std::vector<std::string> keys;
    // The keys are collected in iteration order, so the comparison fails if they are sorted by
    // name or a new key is put in between.
    for (const auto& item : object.items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys,
              (std::vector<std::string>{"format", "stream", "rows", "events", "source", "revision",
                                        "publication_generation", "configuration"}));
    EXPECT_EQ(object["source"], "CSV");
    EXPECT_EQ(object["configuration"]["time_unit"], "Milliseconds");
}

TEST(RecordedSnapshot, SeekToTheRecordCountFinishesAndOneFurtherIsRefused) {
    TelemetryFile file = rich_file(300, 17);
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot.has_value());
    // Records count from 0: 0 to 2 are Rows, 3 to 5 Events and 6 the End. Record 4 therefore
    // starts at the ninth event, event-8.
    ASSERT_TRUE(snapshot->seek(4).has_value());  // the second Events chunk
    // The refused seek must leave the position at record 4, which the next chunk shows by starting
    // with event-8.
    EXPECT_EQ(snapshot->seek(8).error(), "Transfer boundary exceeds the completed recording.");
    auto chunk = snapshot->next_chunk();
    ASSERT_TRUE(chunk.has_value() && chunk->has_value());
    auto decoded = read_recorded_chunk(**chunk);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ(std::get<RecordedEvents>(*decoded).events.front().id, "event-8");

    // 7 equals the record count, one past the End chunk, and is still a valid position with
    // nothing left to send.
    ASSERT_TRUE(snapshot->seek(7).has_value());
    EXPECT_EQ(snapshot->next_chunk().value(), std::nullopt);
}

TEST(RecordedSnapshot, ProjectionKeepsMandatoryAndNamedChannelsOnly) {
    TelemetryFile file = rich_file(300, 17);
    auto snapshot = RecordedSnapshot::project(file.storage(), test_identity, {named("gear")});
    ASSERT_TRUE(snapshot.has_value()) << snapshot.error();
    const RecordedHeader& header = snapshot->header();
    // gear is the one named channel; the other five are kept because they are mandatory, and oil
    // is dropped.
    ASSERT_EQ(header.stream.channels.size(), 6u);
    EXPECT_EQ(header.stream.channels[5].name, named("gear"));
    EXPECT_EQ(header.events, 0u);
    EXPECT_FALSE(header.stream.has_video);
    // The oil unit goes with its channel.
    EXPECT_EQ(header.configuration->channel_units.size(), 5u);
    // The fingerprint has to match the reduced channel list, since a receiver refuses a header
    // whose fingerprint and schema differ.
    EXPECT_EQ(header.stream.schema_fingerprint,
              schema_fingerprint(header.stream.mandatory_channel_names, header.stream.channels));
    // The JSON still reports the 7 records of the full source, while the projection itself has 4:
    // three Rows chunks and the End.
    EXPECT_EQ(snapshot->header_json()["projection_source_records"], 7u);
    EXPECT_EQ(snapshot->record_count(), 4u);
    auto chunks = all_chunks(*snapshot);
    ASSERT_EQ(chunks.size(), 4u);
    auto first = read_recorded_chunk(chunks[0]);
    ASSERT_TRUE(first.has_value());
    const auto& rows = std::get<RecordedRows>(*first);
    EXPECT_EQ(rows.columns.size(), 6u);
    EXPECT_FALSE(rows.video.has_value());
}

TEST(RecordedSnapshot, RefusesLiveFilesAndTooManyNames) {
    TelemetryFile file = rich_file(10, 0);
    // The same name 513 times: the limit counts the names passed in, not the distinct channels
    // they select.
    std::vector<ChannelName> names(513, named("oil"));
    EXPECT_EQ(RecordedSnapshot::project(file.storage(), test_identity, names).error(),
              "Projected recorded dependencies exceed the source channel limit.");
    // The boundary equals the row count here, yet the file is refused: having a boundary at all
    // makes it live.
    file.storage().write()->input_boundary = 10;
    EXPECT_EQ(RecordedSnapshot::capture(file.storage(), test_identity).error(),
              "A live file requires sealed input publication.");
}

TEST(RecordedSnapshot, RefusesMoreThan512Channels) {
    std::vector<TelemetryChannel> extra;
    for (int i = 0; i < 508; ++i) {
        // Each extra channel has one value, to match the single row at time 0.0. Together with the
        // channels samples_with brings itself, 508 of them exceed the limit of 512.
        extra.push_back(testing::float_channel(("c" + std::to_string(i)).c_str(), {1.0}));
    }
    TelemetryFile file = build(samples_with({0.0}, std::move(extra)));
    EXPECT_EQ(RecordedSnapshot::capture(file.storage(), test_identity).error(),
              "Recorded analysis supports at most 512 channels per source.");
}

TEST(RecordedSnapshot, EventsRemovedAfterCaptureStillEndThePublication) {
    TelemetryFile file = rich_file(10, 17);
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot.has_value());
    // The events go away between capture and sending. The number of chunks must still agree with
    // record_count and the last must be the End, or a receiver could not finish. What the Events
    // chunks then hold is not checked.
    file.set_events(TelemetryEvents());
    auto chunks = all_chunks(*snapshot);
    ASSERT_EQ(chunks.size(), snapshot->record_count());
    EXPECT_EQ(chunks.back(), std::vector<std::uint8_t>{2});
}

}  // namespace
}  // namespace kelvanor::telemetry

namespace kelvanor::telemetry {
namespace {

// The snapshot writes Rows straight from the file; the general chunk writer
// must give the same bytes for the decoded rows, and the general reader the
// same rows as the fast one.
TEST(RecordedSnapshot, RowsBytesAgreeWithTheGeneralChunkWriter) {
    TelemetryFile file = rich_file(300, 0);
    {
        // The block ends the write guard before the file is captured.
        auto guard = file.storage().write();
        auto& ids = make_unique_value(guard->sample_ids);
        ids[5] = 70000;          // a two-byte varint
        ids[6] = 5'000'000'000;  // an eight-byte varint
    }
    auto snapshot = RecordedSnapshot::capture(file.storage(), test_identity);
    ASSERT_TRUE(snapshot.has_value());
    for (const auto& bytes : all_chunks(*snapshot)) {
        auto chunk = read_recorded_chunk(bytes);
        ASSERT_TRUE(chunk.has_value()) << chunk.error();
        // Decoding and encoding again must give back the same bytes, so a difference in either the
        // reader or one of the two writers shows up here. The End chunk goes through the same
        // check.
        EXPECT_EQ(testing::encode(*chunk), bytes);
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
