#include "kelvanor-mcp/transport/limited_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace kelvanor::mcp {
namespace {

using Clock = LimitedInput::Clock;
using namespace std::chrono_literals;

struct Message {
    std::chrono::milliseconds at;
    std::uint64_t bytes;
};

// Counts the messages in order, each read at its offset from the start; the
// limit each one broke.
std::vector<std::optional<InputLimit>> feed(const std::vector<Message>& messages) {
    const auto start = Clock::now();
    LimitedInput input(start);
    std::vector<std::optional<InputLimit>> verdicts;
    for (const auto& message : messages) {
        input.note_read(start + message.at);
        verdicts.push_back(input.count_message(message.bytes));
    }
    return verdicts;
}

std::vector<Message> repeated(int count, std::chrono::milliseconds at, std::uint64_t bytes = 2) {
    return std::vector<Message>(static_cast<std::size_t>(count), Message{at, bytes});
}

TEST(LimitedInputTest, TheSixtyFifthMessageOfAWindowIsRefusedAndANewWindowAdmitsAgain) {
    auto messages = repeated(65, 0ms);
    messages.push_back({10ms, 2});
    messages.push_back({1000ms, 2});
    const auto verdicts = feed(messages);
    for (std::size_t i = 0; i < 64; ++i) {
        EXPECT_EQ(verdicts[i], std::nullopt) << i;
    }
    EXPECT_EQ(verdicts[64], InputLimit::message_rate);
    EXPECT_EQ(verdicts[65], InputLimit::message_rate);
    EXPECT_EQ(verdicts[66], std::nullopt);
}

TEST(LimitedInputTest, AWindowTakesTwoMebibytesWithNewlinesCounted) {
    struct Case {
        const char* name;
        std::vector<Message> messages;
        std::optional<InputLimit> last;
    };
    const Case cases[] = {
        {"exactly 2 MiB",
         {{0ms, 1'000'000}, {1ms, max_window_bytes - 1'000'000 - 2}},
         std::nullopt},
        {"one byte more",
         {{0ms, 1'000'000}, {1ms, max_window_bytes - 1'000'000 - 1}},
         InputLimit::byte_rate},
        {"a new window forgets", {{0ms, 1'000'000}, {1200ms, 1'048'000}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(feed(c.messages).back(), c.last) << c.name;
    }
}

TEST(LimitedInputTest, TheByteRateIsReportedBeforeTheMessageRate) {
    auto messages = repeated(64, 0ms);
    messages.push_back({0ms, max_window_bytes});
    EXPECT_EQ(feed(messages).back(), InputLimit::byte_rate);
}

TEST(LimitedInputTest, AnEmptyReadOnlyOpensAWindow) {
    const auto start = Clock::now();
    LimitedInput input(start);
    input.note_read(start);
    ASSERT_FALSE(input.count_message(3));
    input.note_read(start + 2s);
    EXPECT_EQ(input.window_bytes(), 0u);
    EXPECT_EQ(input.window_messages(), 0u);
}

TEST(LimitedInputTest, MessageSizeAndErrorTexts) {
    EXPECT_FALSE(LimitedInput::too_long(max_message_bytes));
    EXPECT_TRUE(LimitedInput::too_long(max_message_bytes + 1));
    EXPECT_EQ(input_limit_text(InputLimit::byte_rate), "MCP input byte rate exceeded");
    EXPECT_EQ(input_limit_text(InputLimit::message_rate), "MCP message rate exceeded");
    EXPECT_EQ(input_limit_text(InputLimit::message_size), "MCP message exceeds 1 MiB");
}

}  // namespace
}  // namespace kelvanor::mcp
