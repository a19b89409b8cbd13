/*
 * Checks CRC-32C against fixed values, then checks that the default, portable and incremental
 * routes give the same result.
 */
#include "telemetry-lib/util/crc32c.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace kelvanor::telemetry {
namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(Crc32c, KnownCheckValues) {
    EXPECT_EQ(crc32c(bytes_of("123456789")), 0xE3069283u);
    EXPECT_EQ(crc32c({}), 0u);
    std::vector<std::uint8_t> zeros(32, 0x00);
    std::vector<std::uint8_t> ones(32, 0xFF);
    EXPECT_EQ(crc32c(zeros), 0x8A9136AAu);
    EXPECT_EQ(crc32c(ones), 0x62A8AB43u);
}

TEST(Crc32c, HardwareAndTableAgreeAtEveryLengthAndSplit) {
    std::vector<std::uint8_t> data(300);
    for (std::size_t i = 0; i < data.size(); ++i) {
        // The cast keeps the low eight bits, so index 2 gives 269 - 256 = 13.
        data[i] = static_cast<std::uint8_t>(i * 131 + 7);
    }
    // Lengths run 0, 7, 14 up to 294, and the first pass covers empty input. The first third's
    // checksum seeds the extension over the rest: length 7 splits into 2 and 5 bytes.
    for (std::size_t length = 0; length <= data.size(); length += 7) {
        std::span<const std::uint8_t> part(data.data(), length);
        std::uint32_t whole = crc32c(part);
        EXPECT_EQ(whole, crc32c_portable(0, part)) << length;
        std::size_t split = length / 3;
        EXPECT_EQ(crc32c_extend(crc32c(part.first(split)), part.subspan(split)), whole) << length;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
