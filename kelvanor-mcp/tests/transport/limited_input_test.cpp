#include "kelvanor-mcp/transport/limited_input.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace kelvanor::mcp {
namespace {

using Clock = LimitedInput::Clock;
using namespace std::chrono_literals;

// Reads the chunks in order at the given offsets from the start; the first
// broken limit, or none.
std::optional<InputLimit> feed(
    const std::vector<std::pair<std::chrono::milliseconds, std::string>>& reads) {
    const auto start = Clock::now();
    LimitedInput input(start);
    for (const auto& [at, chunk] : reads) {
        if (auto checked = input.check(chunk, start + at); !checked) {
            return checked.error();
        }
    }
    return std::nullopt;
}

std::string bytes(std::size_t count, char c = 'x') {
    return std::string(count, c);
}

TEST(LimitedInputTest, LimitsMessageSizeRateAndBytesPerWindow) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::chrono::milliseconds, std::string>> reads;
        std::optional<InputLimit> broken;
    };
    std::string sixty_four_lines;
    for (int i = 0; i < 64; ++i) {
        sixty_four_lines += "{}\n";
    }
    const Case cases[] = {
        {"a message of exactly 1 MiB passes",
         {{0ms, bytes(max_message_bytes) + "\n"}},
         std::nullopt},
        {"one byte more fails",
         {{0ms, bytes(max_message_bytes + 1) + "\n"}},
         InputLimit::message_size},
        {"a carriage return counts toward the size",
         {{0ms, bytes(max_message_bytes) + "\r\n"}},
         InputLimit::message_size},
        {"1 MiB less one and a carriage return pass",
         {{0ms, bytes(max_message_bytes - 1) + "\r\n"}},
         std::nullopt},
        {"64 messages in a window pass", {{0ms, sixty_four_lines}}, std::nullopt},
        {"a 65th newline in the window fails",
         {{0ms, sixty_four_lines}, {10ms, "{}\n"}},
         InputLimit::message_rate},
        {"a 65th newline a second later opens a new window",
         {{0ms, sixty_four_lines}, {1000ms, "{}\n"}},
         std::nullopt},
        {"a window takes exactly 2 MiB",
         {{0ms, bytes(1'000'000) + "\n"},
          {5ms, bytes(1'000'000) + "\n"},
          {6ms, bytes(max_window_bytes - 2'000'002)}},
         std::nullopt},
        {"one byte over 2 MiB fails as the byte rate, even inside an over-long message",
         {{0ms, bytes(max_message_bytes)}, {1ms, bytes(max_window_bytes - max_message_bytes + 1)}},
         InputLimit::byte_rate},
        {"a message spanning two windows is counted whole",
         {{0ms, bytes(600 * 1024)}, {1500ms, bytes(600 * 1024) + "\n"}},
         InputLimit::message_size},
        {"the end of input passes", {{0ms, ""}}, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(feed(c.reads), c.broken) << c.name;
    }
}

TEST(LimitedInputTest, ZeroByteReadOnlyOpensAWindow) {
    const auto start = Clock::now();
    LimitedInput input(start);
    ASSERT_TRUE(input.check("abc\n", start));
    ASSERT_TRUE(input.check("de", start + 2s));
    ASSERT_TRUE(input.check("", start + 4s));
    EXPECT_EQ(input.window_bytes(), 0u);
    EXPECT_EQ(input.window_messages(), 0u);
    EXPECT_EQ(input.message_len(), 2u);
}

TEST(LimitedInputTest, ErrorTexts) {
    EXPECT_EQ(input_limit_text(InputLimit::byte_rate), "MCP input byte rate exceeded");
    EXPECT_EQ(input_limit_text(InputLimit::message_rate), "MCP message rate exceeded");
    EXPECT_EQ(input_limit_text(InputLimit::message_size), "MCP message exceeds 1 MiB");
}

}  // namespace
}  // namespace kelvanor::mcp
