/*
 * Checks the sending side of raw pages: what the two ways of opening accept, and which messages
 * next_chunk() then yields. open_raw_page() has the tighter limits and open_page_projection() the
 * wider ones; both give a header, rows in chunks of up to 128 and an end. The tests decode the
 * messages and compare them with the file's own state, at the end of the file, across chunk
 * borders and after the storage has changed.
 */
#include "telemetry-lib/recorded/raw_page_transfer.hpp"

#include <gtest/gtest.h>

#include "recorded/recorded_fixture.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::named;
using testing::rich_file;

// Alternates two names, so lists longer than two repeat channels. That lets a test ask for 17
// channels from a file that has only 7.
std::vector<ChannelName> names(std::size_t count) {
    std::vector<ChannelName> list;
    for (std::size_t i = 0; i < count; ++i) {
        list.push_back(i % 2 == 0 ? named("oil") : named("gear"));
    }
    return list;
}

// Decodes every message until the transfer reports its end. The transfer is used up afterwards.
std::vector<RawChunk> all_raw_chunks(RawPageTransfer& transfer) {
    std::vector<RawChunk> chunks;
    while (true) {
        auto bytes = transfer.next_chunk();
        EXPECT_TRUE(bytes.has_value());
        if (!bytes || !*bytes) {
            return chunks;
        }
        auto chunk = read_raw_chunk(**bytes);
        EXPECT_TRUE(chunk.has_value()) << chunk.error();
        chunks.push_back(std::move(*chunk));
    }
}

TEST(RawPageTransfer, LimitsOfEachEntryPoint) {
    TelemetryFile file = rich_file(10, 0);
    // Each limit is tried at its edge. Raw pages: 4096 * 8 = 32768 values pass and 4096 * 9 =
    // 36864 do not. Projections: 100000 * 2 and 12500 * 16 both give 200000 and pass, 100000 * 3
    // does not. The file has 10 rows, so it is the requested limit that counts, not the rows
    // found.
    const struct {
        bool raw;
        std::uint64_t limit;
        std::size_t channels;
        bool accepted;
    } cases[] = {
        {true, 4096, 8, true},    {true, 4096, 9, false},    {true, 0, 1, false},
        {true, 4097, 1, false},   {true, 1, 17, false},      {true, 1, 0, false},
        {false, 100000, 2, true}, {false, 100000, 3, false}, {false, 100001, 1, false},
        {false, 12500, 16, true},
    };
    for (const auto& c : cases) {
        auto transfer =
            c.raw ? RawPageTransfer::open_raw_page(file.storage(), 0, c.limit, names(c.channels))
                  : RawPageTransfer::open_page_projection(file.storage(), 0, c.limit,
                                                          names(c.channels));
        EXPECT_EQ(transfer.has_value(), c.accepted) << c.limit << " x " << c.channels;
        if (!transfer) {
            EXPECT_EQ(transfer.error(),
                      c.raw ? "Use 1–16 channels, 1–4096 rows and at most 32768 values."
                            : "Use 1–16 channels, 1–100000 rows and at most 200000 values.");
        }
    }
}

TEST(RawPageTransfer, RefusesLiveFilesFarOffsetsAndUnknownChannels) {
    TelemetryFile file = rich_file(10, 0);
    // Offset 11 lies past the 10 samples. Offset 10 is still allowed and gives an empty page.
    EXPECT_EQ(RawPageTransfer::open_raw_page(file.storage(), 11, 5, names(1)).error(),
              "Raw page offset is outside this snapshot.");
    EXPECT_EQ(RawPageTransfer::open_raw_page(file.storage(), 0, 5, {named("fuel")}).error(),
              "Recorded channel 't::fuel' is unavailable.");
    // An input boundary marks the storage as still being filled. This step comes last because it
    // stays set, and the temporary write guard is gone before the next open uses the storage.
    file.storage().write()->input_boundary = 3;
    EXPECT_EQ(RawPageTransfer::open_raw_page(file.storage(), 0, 5, names(1)).error(),
              "Raw projections require immutable completed storage.");
}

TEST(RawPageTransfer, OffsetAtTheEndGivesHeaderThenEnd) {
    TelemetryFile file = rich_file(10, 0);
    auto transfer = RawPageTransfer::open_raw_page(file.storage(), 10, 5, names(1));
    ASSERT_TRUE(transfer.has_value());
    auto chunks = all_raw_chunks(*transfer);
    ASSERT_EQ(chunks.size(), 2u);
    // The page is the empty range from 10 to 10, so no rows message is sent.
    EXPECT_EQ(std::get<RawPageHeader>(chunks[0]).end, 10u);
    EXPECT_TRUE(std::holds_alternative<RawEnd>(chunks[1]));
}

TEST(RawPageTransfer, PageIsCutAtTheSampleCountAndCarriesTheWindow) {
    TelemetryFile file = rich_file(300, 0);
    const TelemetryFileState state = file.state_copy();
    // 1000 rows are asked for from row 2, and the page is cut to rows 2 to 299. The chunks start
    // at rows 2, 130 and 258.
    auto transfer = RawPageTransfer::open_page_projection(file.storage(), 2, 1000, names(16));
    ASSERT_TRUE(transfer.has_value());
    auto chunks = all_raw_chunks(*transfer);
    // 298 rows in chunks of 128: 128, 128, 42.
    ASSERT_EQ(chunks.size(), 5u);
    const auto& header = std::get<RawPageHeader>(chunks[0]);
    EXPECT_EQ(header.end, 300u);
    EXPECT_EQ(header.total_rows, 300u);
    EXPECT_EQ(header.channels[0], (RawChannel{named("oil"), CanonicalUnit::Temperature, false}));
    // The last member is true for an integer channel, as here, and false for oil.
    EXPECT_EQ(header.channels[1], (RawChannel{named("gear"), CanonicalUnit::Count, true}));
    const auto& last = std::get<RawRows>(chunks[3]);
    EXPECT_EQ(last.start_row, 258u);
    EXPECT_EQ(last.timestamps.size(), 42u);
    // Gaps are given as rows of the file, not of the chunk. rich_file(300, 0) puts them at 3 and
    // 300 - 4 = 296, so the first and the last rows message carry one each.
    EXPECT_EQ(last.gaps, (std::vector<std::uint64_t>{296}));
    // The range is half open: rows 258 to 299, 42 values.
    EXPECT_EQ(last.columns[0], state.find_channel(named("oil"))->values.copy_range(258, 300));
    EXPECT_EQ(last.columns[1], state.find_channel(named("gear"))->values.copy_range(258, 300));
    EXPECT_EQ(std::get<RawRows>(chunks[1]).gaps, (std::vector<std::uint64_t>{3}));
}

TEST(RawPageTransfer, ChannelsDroppedAfterOpeningDoNotReachThePage) {
    TelemetryFile file = rich_file(50, 0);
    auto transfer = RawPageTransfer::open_raw_page(file.storage(), 0, 50, {named("oil")});
    ASSERT_TRUE(transfer.has_value());
    // Oil is the last channel of rich_file(), so this drops the very channel the transfer was
    // opened for.
    file.storage().write()->channels_for_change().pop_back();
    auto chunks = all_raw_chunks(*transfer);
    ASSERT_EQ(chunks.size(), 3u);
    // All 50 values still arrive, since the transfer keeps to the channels it found on opening.
    EXPECT_EQ(std::get<RawRows>(chunks[1]).columns[0].size(), 50u);
}

}  // namespace
}  // namespace kelvanor::telemetry
