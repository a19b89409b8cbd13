// A sealed file's rows sent as column blocks rebuild exactly the file that
// its Rows chunks rebuild: values, absent cells, integer columns, gaps and video.
#include "kelvanor-application/records/worker/column_blocks.hpp"

#include <gtest/gtest.h>

#include <cstring>

#include "telemetry-lib/recorded/recorded_receiver.hpp"
#include "telemetry-lib/recorded/recorded_snapshot.hpp"
#include "telemetry-lib/telemetry_files/telemetry_file.hpp"

namespace kelvanor::application::records::worker {
namespace {

namespace telemetry = kelvanor::telemetry;

// Builds one telemetry file with absent cells, integer cells, gaps and video, then rebuilds it
// twice from the same snapshot: once chunk by chunk, and once by copying column blocks into a
// receiver and applying only the chunks left after them. The two results are compared field by
// field, with the chunk path as the reference. A second test writes the small head that precedes a
// block, reads it back and spoils it in three ways. Every column built here is this many rows
// long.
constexpr std::size_t rows = 5'000;

// Absent cells fall on different cycles, 7 rows for speed, 3 for gear and 11 for video, so the
// columns rarely share a pattern of present and absent rows. The checks inside use EXPECT because
// a gtest ASSERT returns without a value and cannot stand in a function that returns one.
telemetry::TelemetryFile awkward_outing() {
    auto samples = telemetry::TelemetrySamples::with_names(
        telemetry::MandatoryChannelNames::for_system("test"));
    std::vector<double> distance(rows);
    std::vector<std::optional<double>> speed(rows);
    std::vector<std::optional<std::int64_t>> gear(rows);
    telemetry::VideoPositions video(rows);
    // Rows are 0.05 s apart. Row 2499 is at 124.95 s and row 2500 at 125 + 60 = 185 s, so time
    // still rises across the pause.
    for (std::size_t i = 0; i < rows; ++i) {
        // A pause of a minute halfway, where the outing has a gap.
        samples.timestamps.push_back(static_cast<double>(i) / 20 + (i >= rows / 2 ? 60 : 0));
        distance[i] = static_cast<double>(i) * 2.5;
        if (i % 7 != 0) {
            speed[i] = 30 + static_cast<double>(i % 50);
        }
        // Only multiples of 3 get a gear, and i % 6 is then 0 or 3. A real zero therefore sits
        // among absent cells, and the two must not be confused.
        if (i % 3 == 0) {
            gear[i] = static_cast<std::int64_t>(i % 6);
        }
        if (i % 11 != 0) {
            video[i] = telemetry::VideoPosition{std::nullopt, static_cast<double>(i) / 20};
        }
    }
    using telemetry::ChannelName;
    using telemetry::ChannelValues;
    samples.channels.push_back({ChannelValues::floats(std::move(distance)),
                                ChannelName("test", "distance"),
                                telemetry::CanonicalUnit::Distance});
    samples.channels.push_back({ChannelValues::from_optional_floats(speed),
                                ChannelName("test", "speed"), telemetry::CanonicalUnit::Speed});
    samples.channels.push_back(
        {ChannelValues::from_optional_ints(gear), ChannelName("test", "gear"), {}});
    for (const char* name : {"heading", "latitude", "longitude"}) {
        samples.channels.push_back({ChannelValues::floats(std::vector<double>(rows, 1.5)),
                                    ChannelName("test", name), telemetry::CanonicalUnit::Angle});
    }
    samples.video_files = {"onboard.mp4"};
    samples.video_positions = std::move(video);
    auto file = telemetry::TelemetryFile::from_samples(std::move(samples));
    EXPECT_TRUE(file) << file.error().message;
    // Flags hold one entry per sample. Row 2500 is where the pause ends; row 2540 has no jump in
    // time, so its gap exists only because it is flagged here.
    std::vector<bool> flags(file->sample_count());
    flags.at(rows / 2) = flags.at(rows / 2 + 40) = true;
    file->set_discontinuities_from_flags(flags);
    return *file;
}

// Feeds chunks in order until apply_chunk hands back a storage handle; before that it succeeds
// with an empty result. The snapshot comes by value, as the caller passes the same one on to later
// runs.
telemetry::StorageHandle through_chunks(telemetry::RecordedSnapshot snapshot) {
    auto receiver = *telemetry::RecordedReceiver::begin(snapshot.header());
    while (true) {
        auto chunk = snapshot.next_chunk();
        EXPECT_TRUE(chunk) << chunk.error();
        auto applied = receiver.apply_chunk(**chunk);
        EXPECT_TRUE(applied) << applied.error();
        if (*applied) {
            return **applied;
        }
    }
}

// `sized_at_begin`: the columns are sized when the publication begins, as
// the worker does when it expects the blocks; else at the first block.
telemetry::StorageHandle through_columns(telemetry::RecordedSnapshot snapshot,
                                         const telemetry::TelemetryFileState& state,
                                         bool sized_at_begin) {
    auto receiver = *telemetry::RecordedReceiver::begin(snapshot.header(), sized_at_begin);
    // The empty id and revision 0 do not matter on this path, which uses only part, channel, first
    // and count from each head.
    for (const ColumnBlock& block : column_blocks_of(state, Uuid{}, 0)) {
        // The end marker is tested before the cast below, because it closes the columns and has no
        // target to copy into.
        if (block.head.part == column_block_end) {
            auto finished = receiver.finish_columns();
            EXPECT_TRUE(finished) << finished.error();
            continue;
        }
        auto target =
            receiver.column_target(static_cast<telemetry::RecordedColumnPart>(block.head.part),
                                   block.head.channel, block.head.first, block.head.count);
        EXPECT_TRUE(target) << target.error();
        // The target is memory inside the receiver that the block fills directly. Its size must
        // equal the block's, since memcpy checks no bounds.
        EXPECT_EQ(target->size(), block.bytes.size());
        std::memcpy(target->data(), block.bytes.data(), block.bytes.size());
    }
    // Chunks ahead of this position are not applied, as the blocks have already brought their
    // cells. The rest still have to be, because the finished handle comes from apply_chunk and not
    // from finish_columns.
    EXPECT_TRUE(snapshot.seek(column_rows_chunks(snapshot.header())));
    while (true) {
        auto chunk = snapshot.next_chunk();
        auto applied = receiver.apply_chunk(**chunk);
        EXPECT_TRUE(applied) << applied.error();
        if (*applied) {
            return **applied;
        }
    }
}

TEST(ColumnBlocks, RebuildTheFileItsChunksRebuild) {
    const telemetry::TelemetryFile file = awkward_outing();
    const telemetry::TelemetryFileState state = file.storage().read().state();
    // Without a gap in the source, the comparison of discontinuities below would pass on two empty
    // lists.
    ASSERT_FALSE(state.discontinuities->empty());
    auto snapshot = *telemetry::RecordedSnapshot::capture(file.storage(), Uuid{}.bytes);
    // Plain auto copies the state, so it outlives the temporary handle it is read from.
    const auto chunked = through_chunks(snapshot).read().state();
    for (bool sized_at_begin : {false, true}) {
        SCOPED_TRACE(sized_at_begin ? "sized at the begin" : "sized at the first block");
        const auto columns = through_columns(snapshot, state, sized_at_begin).read().state();
        // The fields are dereferenced so that contents are compared, not addresses.
        EXPECT_EQ(*columns.timestamps, *chunked.timestamps);
        EXPECT_EQ(*columns.sample_ids, *chunked.sample_ids);
        EXPECT_EQ(*columns.sample_revisions, *chunked.sample_revisions);
        EXPECT_EQ(*columns.discontinuities, *chunked.discontinuities);
        EXPECT_EQ(*columns.channels, *chunked.channels);
        // Both must be present before they are dereferenced; a missing one ends the test here.
        ASSERT_TRUE(columns.video_positions && chunked.video_positions);
        EXPECT_EQ(*columns.video_positions, *chunked.video_positions);
        EXPECT_EQ(columns.revision, chunked.revision);
    }
}

TEST(ColumnBlocks, HeadsReadBackAndDamagedOnesAreRefused) {
    // Each number differs from the others, so swapped fields show up. 511 does not fit in one
    // byte, nor do 1,000,000 and 524,288 in two, so a field cut short shows up as well.
    const ColumnBlockHead head{.source = Uuid::random_v4(),
                               .native_revision = 77,
                               .part = 3,
                               .channel = 511,
                               .first = 1'000'000,
                               .count = 524'288};
    const auto bytes = write_column_block_head(head);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    const auto read = read_column_block_head(text);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->source, head.source);
    EXPECT_EQ(read->native_revision, 77u);
    EXPECT_EQ(read->part, 3);
    EXPECT_EQ(read->channel, 511u);
    EXPECT_EQ(read->first, 1'000'000u);
    EXPECT_EQ(read->count, 524'288u);
    std::string bad_part(text);
    // Index 29 holds the part, after the 5 leading bytes and 24 more. One above the end marker is
    // the first value that must be refused.
    bad_part[5 + 24] = static_cast<char>(column_block_end + 1);
    EXPECT_FALSE(read_column_block_head(bad_part));
    EXPECT_FALSE(read_column_block_head(text.substr(0, column_block_head_bytes - 1)));
    // The length 5 is needed because the literal starts with a zero byte; without it the string
    // would come out empty. Only the leading bytes change, the rest stays valid.
    EXPECT_FALSE(read_column_block_head(std::string("\0KFB1", 5) + std::string(text.substr(5))));
}

}  // namespace
}  // namespace kelvanor::application::records::worker
