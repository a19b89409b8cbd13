/*
 * Feeds the messages of a real RawPageTransfer into a RawPageReceiver and checks what comes out.
 * The first test carries a page all the way to JSON and compares it with the source file, holes
 * included. The second sends messages too early, twice or with extra bytes, and shows that a
 * refusal leaves the receiver able to go on. Messages must arrive as header, rows in ascending
 * order, then end.
 */
#include "telemetry-lib/recorded/raw_page_receiver.hpp"

#include <gtest/gtest.h>

#include "recorded/recorded_fixture.hpp"

namespace kelvanor::telemetry {
namespace {

using testing::named;
using testing::rich_file;

// Opens a page and drains it into a list of encoded messages. If opening fails, the expectation is
// recorded and the list is empty.
std::vector<std::vector<std::uint8_t>> page_chunks(const TelemetryFile& file, std::uint64_t offset,
                                                   std::uint64_t limit,
                                                   const std::vector<ChannelName>& channels) {
    auto transfer = RawPageTransfer::open_page_projection(file.storage(), offset, limit, channels);
    EXPECT_TRUE(transfer) << transfer.error();
    std::vector<std::vector<std::uint8_t>> chunks;
    while (transfer) {
        auto bytes = transfer->next_chunk();
        EXPECT_TRUE(bytes) << bytes.error();
        // An error and an empty optional both end the loop; only the second is the normal end of
        // the transfer.
        if (!bytes || !*bytes) {
            break;
        }
        chunks.push_back(std::move(**bytes));
    }
    return chunks;
}

TEST(RawPageReceiver, APageSentByTheDesktopProgramIsAnsweredWithTheFilesValues) {
    const TelemetryFile file = rich_file(300, 0);
    const std::vector<ChannelName> channels = {named("oil"), named("gear")};
    RawPageReceiver receiver;
    for (const auto& chunk : page_chunks(file, 250, 100, channels)) {
        ASSERT_TRUE(receiver.receive(chunk));
    }
    ASSERT_TRUE(receiver.complete());
    auto page = raw_page_json(std::move(receiver), 250, 100, channels, 300);
    ASSERT_TRUE(page) << page.error();
    // The page asks for 100 rows from 250, but the file has 300, so 50 come back and there is no
    // next offset.
    EXPECT_EQ((*page)["returned_count"], 50);
    EXPECT_TRUE((*page)["next_offset"].is_null());
    const TelemetryFileState state = file.state_copy();
    for (std::size_t c = 0; c < channels.size(); ++c) {
        const ChannelValues& values = (*state.channels)[*state.channel_index(channels[c])].values;
        const auto& got = (*page)["columns"][c]["values"];
        for (std::uint64_t row = 0; row < 50; ++row) {
            // Page row 0 is file row 250. Gear has a hole at file row 253 and oil at 252, so page
            // rows 3 and 2 must be null in those columns.
            const auto want = values.value_as_float(250 + row);
            EXPECT_EQ(got[row].is_null(), !want.has_value()) << c << " " << row;
            if (want) {
                EXPECT_DOUBLE_EQ(got[row].get<double>(), *want) << c << " " << row;
            }
        }
    }
}

TEST(RawPageReceiver, MessagesOutOfTheirOrderOrPageAreRefusedAndChangeNothing) {
    const TelemetryFile file = rich_file(300, 0);
    const std::vector<ChannelName> channels = {named("oil")};
    const auto chunks = page_chunks(file, 0, 200, channels);
    // 200 rows travel as 128 and 72, hence two rows messages between header and end.
    ASSERT_GE(chunks.size(), 4u);  // header, two rows messages, end
    {
        RawPageReceiver receiver;
        EXPECT_EQ(receiver.receive(chunks[1]).error(), "Raw transfer has no header");
        ASSERT_TRUE(receiver.receive(chunks[0]));
        EXPECT_EQ(receiver.receive(chunks[0]).error(), "Invalid raw page header.");
        // This message starts at row 128 while the receiver still waits for row 0.
        EXPECT_EQ(receiver.receive(chunks[2]).error(),
                  "Raw rows disagree with the requested page.");
        // Accepted after three refusals, which shows that none of them changed the state.
        ASSERT_TRUE(receiver.receive(chunks[1]));
        // Only 128 of the 200 rows have arrived, so the end comes too soon.
        EXPECT_EQ(receiver.receive(chunks.back()).error(),
                  "Raw transfer ended before the complete page.");
        for (std::size_t i = 2; i < chunks.size(); ++i) {
            ASSERT_TRUE(receiver.receive(chunks[i])) << i;
        }
        EXPECT_EQ(receiver.receive(chunks.back()).error(), "Invalid raw transfer state or size.");
        // The page holds oil, so asking for gear is refused even though offset, limit and total
        // agree.
        auto wrong = std::move(receiver).finish(0, 200, {named("gear")}, 300);
        EXPECT_EQ(wrong.error(), "Raw transfer does not match the requested source page.");
    }
    std::vector<std::uint8_t> trailing = chunks.back();
    trailing.push_back(0);
    RawPageReceiver receiver;
    ASSERT_TRUE(receiver.receive(chunks[0]));
    // Only the header has arrived, yet the error names the extra byte: the message's size is
    // checked before the page's completeness.
    EXPECT_EQ(receiver.receive(trailing).error(), "Trailing raw transfer bytes.");

    // A finished page may hold 100000 rows, a page written as JSON 4096.
    RawPageReceiver whole;
    for (const auto& chunk : chunks) {
        ASSERT_TRUE(whole.receive(chunk));
    }
    // The transfer was for 200 rows, but the JSON row limit is checked before the request is
    // compared with the page.
    EXPECT_EQ(raw_page_json(std::move(whole), 0, 4097, channels, 300).error(),
              "Use 1–16 channels, 1–4096 rows and at most 32768 values.");
}

}  // namespace
}  // namespace kelvanor::telemetry
