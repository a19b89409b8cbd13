/*
 * Checks the limits on client input: the size of one message, and the bytes and messages within a
 * one-second window. Each test hands over reads with made-up completion times, so windows pass
 * without sleeping. A read yields either nothing or the limit it broke. The rate counters start
 * again with a new window, while the length of an unfinished message carries over.
 */
#include "kelvanor-mcp/transport/limited_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvanor::mcp {
namespace {

using Clock = LimitedInput::Clock;
using namespace std::chrono_literals;

struct Read {
    std::chrono::milliseconds at;  // completion time after the reader's creation
    std::string bytes;
};

struct Verdicts {
    std::vector<std::optional<InputLimit>> per_read;
    // Needs at least one read, since back() on an empty vector is undefined.
    std::optional<InputLimit> last() const { return per_read.back(); }
};

// Takes the reads in order, stopping after the first that breaks a limit, as
// the input ends there.
Verdicts feed(const std::vector<Read>& reads) {
    // One start time serves both the input and the offsets, so a read at 1000ms falls exactly one
    // second after creation.
    const auto start = Clock::now();
    LimitedInput input(start);
    Verdicts verdicts;
    for (const auto& read : reads) {
        verdicts.per_read.push_back(input.take_read(read.bytes, start + read.at));
        // A value here means that a limit was broken.
        if (verdicts.per_read.back()) {
            break;
        }
    }
    return verdicts;
}

std::string text(std::size_t bytes, char fill = 'x') {
    return std::string(bytes, fill);
}

std::string lines(int count) {
    std::string out;
    for (int i = 0; i < count; ++i) {
        // Three bytes and one newline per line: 64 lines are 192 bytes and 64 messages.
        out += "{}\n";
    }
    return out;
}

TEST(LimitedInputTest, EachLimitEndsTheInputAtTheReadThatBreaksIt) {
    struct Case {
        const char* name;
        std::vector<Read> reads;
        std::optional<InputLimit> last;
    };
    // The newline does not count towards a message's size but a carriage return does. Both count
    // towards the window: in the case of exactly 2 MiB, two reads of 1,000,001 bytes and one of
    // 97,150 make 2,097,152, and one byte more breaks the rate. The byte rate is judged on the
    // whole read and wins over the other two limits. Between those two, the byte that comes first
    // in the read decides.
    const Case cases[] = {
        {"a message of exactly 1 MiB", {{0ms, text(max_message_bytes) + "\n"}}, std::nullopt},
        {"one byte more", {{0ms, text(max_message_bytes + 1) + "\n"}}, InputLimit::message_size},
        {"an endless line breaks the size before its newline comes",
         {{0ms, text(600'000)}, {1ms, text(600'000)}},
         InputLimit::message_size},
        {"a carriage return within the size",
         {{0ms, text(max_message_bytes - 1) + "\r\n"}},
         std::nullopt},
        {"a carriage return that tips the message over",
         {{0ms, text(max_message_bytes) + "\r\n"}},
         InputLimit::message_size},
        {"the size counter runs on into a new window",
         {{0ms, text(600'000)}, {1100ms, text(600'000) + "\n"}},
         InputLimit::message_size},
        {"600 KiB over two windows is one message of 600 KiB",
         {{0ms, text(300 * 1024)}, {1100ms, text(300 * 1024) + "\n"}},
         std::nullopt},
        {"64 messages in a window", {{0ms, lines(64)}}, std::nullopt},
        {"the 65th newline of a window",
         {{0ms, lines(64)}, {10ms, lines(1)}},
         InputLimit::message_rate},
        {"the 65th newline in a read one second later opens a new window",
         {{0ms, lines(64)}, {1000ms, lines(1)}},
         std::nullopt},
        {"exactly 2 MiB in a window",
         {{0ms, text(1'000'000) + "\n"},
          {1ms, text(1'000'000) + "\n"},
          {2ms, text(max_window_bytes - 2'000'003) + "\n"}},
         std::nullopt},
        {"2,097,153 bytes in a window",
         {{0ms, text(1'000'000) + "\n"},
          {1ms, text(1'000'000) + "\n"},
          {2ms, text(max_window_bytes - 2'000'002) + "\n"}},
         InputLimit::byte_rate},
        {"the byte rate is reported before an over-long message in the same read",
         {{0ms, text(1'000'000) + "\n"}, {1ms, text(max_message_bytes + 100'000)}},
         InputLimit::byte_rate},
        {"the byte rate is reported before the message rate and size",
         {{0ms, lines(64)}, {1ms, text(max_window_bytes - 64 * 3) + "\n"}},
         InputLimit::byte_rate},
        {"the first offending byte decides: the 65th newline before a long line",
         {{0ms, lines(64) + "\n" + text(max_message_bytes + 1)}},
         InputLimit::message_rate},
        {"the first offending byte decides: a long line before the 65th newline",
         {{0ms, lines(10)}, {1ms, text(max_message_bytes + 1) + "\n" + lines(60)}},
         InputLimit::message_size},
    };
    for (const auto& c : cases) {
        const Verdicts verdicts = feed(c.reads);
        EXPECT_EQ(verdicts.last(), c.last) << c.name;
        // Where a limit is expected, it must be the last read that breaks it; feed stops at the
        // first break, so a shorter list means that an earlier read was refused.
        if (c.last) {
            EXPECT_EQ(verdicts.per_read.size(), c.reads.size()) << c.name << ": broke early";
        }
    }
}

TEST(LimitedInputTest, ARefusedReadLeavesTheCountersAsTheyStoodAtTheFailure) {
    const auto start = Clock::now();
    LimitedInput input(start);
    // Leaves the window at its full 64 messages with a message of 5 bytes open.
    ASSERT_FALSE(input.take_read(lines(64) + text(5), start));
    // The newline after "ab" is the 65th of the window.
    EXPECT_EQ(input.take_read("ab\n" + text(7), start + 1ms), InputLimit::message_rate);
    EXPECT_EQ(input.window_messages(), 65u);
    // 192 + 5 + 3 + 7 = 207: the refused read is counted whole, including the 7 bytes after the
    // offending newline.
    EXPECT_EQ(input.window_bytes(), 64u * 3 + 5 + 3 + 7);
    // Those 7 bytes are not added here, because the scan stopped at the newline.
    EXPECT_EQ(input.message_len(), 0u);  // the newline that broke the rate ended its message
}

TEST(LimitedInputTest, AnEmptyReadOnlyOpensAWindow) {
    const auto start = Clock::now();
    LimitedInput input(start);
    // Six bytes with one newline, which leaves "de" as an open message of 2 bytes.
    ASSERT_FALSE(input.take_read("abc\nde", start));
    // Still within the first window, so the counters below are unchanged.
    EXPECT_FALSE(input.take_read("", start + 10ms));
    EXPECT_EQ(input.window_bytes(), 6u);
    EXPECT_EQ(input.window_messages(), 1u);
    // Two seconds after the start a new window opens even though no bytes came, which clears both
    // rate counters.
    EXPECT_FALSE(input.take_read("", start + 2s));
    EXPECT_EQ(input.window_bytes(), 0u);
    EXPECT_EQ(input.window_messages(), 0u);
    EXPECT_EQ(input.message_len(), 2u);  // the unfinished message is not forgotten
}

}  // namespace
}  // namespace kelvanor::mcp
