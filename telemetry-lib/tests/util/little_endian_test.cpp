#include "telemetry-lib/util/little_endian.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kelvanor::telemetry::little_endian {
namespace {

// Bytes with distinct values, read from an odd offset so that a load relying
// on alignment or on the host's order would show.
constexpr std::array<std::uint8_t, 10> pattern = {0xEE, 0x01, 0x23, 0x45, 0x67,
                                                  0x89, 0xAB, 0xCD, 0xEF, 0xEE};

TEST(LittleEndian, LoadsTakeTheLowestByteFirstAtAnyOffset) {
    const std::uint8_t* at = pattern.data() + 1;
    EXPECT_EQ(load_u16(at), 0x2301u);
    EXPECT_EQ(load_u32(at), 0x67452301u);
    EXPECT_EQ(load_u64(at), 0xEFCDAB8967452301u);
}

TEST(LittleEndian, StoresAreTheLoadsReversed) {
    std::vector<std::uint8_t> out = {0xEE};
    append_u16(out, 0x2301);
    append_u32(out, 0x67452301u);
    append_u64(out, 0xEFCDAB8967452301u);
    const std::vector<std::uint8_t> expected = {0xEE, 0x01, 0x23, 0x01, 0x23, 0x45, 0x67, 0x01,
                                                0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    EXPECT_EQ(out, expected);
    EXPECT_EQ(u32_bytes(0x67452301u), (std::array<std::uint8_t, 4>{0x01, 0x23, 0x45, 0x67}));
}

TEST(LittleEndian, EveryWidthTakesAndWritesOnlyItsOwnBytes) {
    const std::uint64_t all = 0xEFCDAB8967452301u;
    for (std::size_t width = 1; width <= 8; ++width) {
        const std::uint64_t low = width == 8 ? all : all & ((std::uint64_t(1) << (8 * width)) - 1);
        EXPECT_EQ(load_bytes(pattern.data() + 1, width), low) << width;
        // A store drops the bytes above its width and leaves its neighbours.
        std::array<std::uint8_t, 10> out{};
        out.fill(0xEE);
        store_bytes(out.data() + 1, all, width);
        for (std::size_t i = 0; i < out.size(); ++i) {
            const bool inside = i >= 1 && i <= width;
            EXPECT_EQ(out[i], inside ? pattern[i] : 0xEE) << width << " at " << i;
        }
    }
}

TEST(LittleEndian, DoublesKeepEveryBit) {
    // 1.0 is 0x3FF0000000000000: the exponent byte comes last.
    EXPECT_EQ(f64_bytes(1.0), (std::array<std::uint8_t, 8>{0, 0, 0, 0, 0, 0, 0xF0, 0x3F}));
    for (const double value : {0.0, -0.0, 1.5e-310, -123.456, 1.7976931348623157e308}) {
        std::vector<std::uint8_t> out;
        append_f64(out, value);
        const double back = load_f64(out.data());
        EXPECT_EQ(std::bit_cast<std::uint64_t>(back), std::bit_cast<std::uint64_t>(value));
    }
}

}  // namespace
}  // namespace kelvanor::telemetry::little_endian
