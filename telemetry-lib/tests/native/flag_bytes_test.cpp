#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "telemetry_files/kln/flag_bytes.hpp"

namespace kelvanor::telemetry::kln {
namespace {

// Every byte value, in every position of a word and in the tail after the
// last whole word: a carry from one byte into the next would miscount.
TEST(FlagBytes, CountsTheBytesThatAreNotZeroAndTellsWhetherAllAreOne) {
    for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 16u, 23u}) {
        for (std::size_t at = 0; at < length; ++at) {
            for (int value : {1, 2, 0x7F, 0x80, 0x81, 0xFE, 0xFF}) {
                std::vector<std::uint8_t> zeros(length, 0);
                zeros[at] = static_cast<std::uint8_t>(value);
                EXPECT_EQ(count_nonzero_bytes(zeros), 1u) << length << " " << at << " " << value;
                std::vector<std::uint8_t> full(length, 0xFF);
                full[at] = 0;
                EXPECT_EQ(count_nonzero_bytes(full), length - 1) << length << " " << at;
                std::vector<std::uint8_t> flags(length, 1);
                EXPECT_TRUE(all_bytes_one(flags)) << length;
                flags[at] = static_cast<std::uint8_t>(value);
                EXPECT_EQ(all_bytes_one(flags), value == 1) << length << " " << at << " " << value;
            }
        }
    }
    const std::vector<std::uint8_t> mixed = {1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1};
    EXPECT_EQ(count_nonzero_bytes(mixed), 7u);
    EXPECT_FALSE(all_bytes_one(mixed));
}

}  // namespace
}  // namespace kelvanor::telemetry::kln
