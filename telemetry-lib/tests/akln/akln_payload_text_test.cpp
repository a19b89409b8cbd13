/*
 * Feeds hand-made malformed payloads to the decoder and compares each refusal with its full
 * expected text. Every row pairs a payload kind with bytes that go wrong at one chosen point. The
 * two helpers build the long runs of zeros that carry the decoder as far as that point.
 */
#include <gtest/gtest.h>

#include "telemetry_files/akln/akln_payloads.hpp"

namespace kelvanor::telemetry {
namespace {

std::vector<std::uint8_t> zeros(std::size_t count) {
    return std::vector<std::uint8_t>(count, 0);
}

std::vector<std::uint8_t> join(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

// Payloads refused in the stream's own words, which peers see after
// "invalid AKLN v3 payload: ".
TEST(AklnPayloadText, RefusalsKeepTheStreamsWords) {
    struct Case {
        const char* name;
        std::uint8_t kind;
        std::vector<std::uint8_t> payload;
        const char* text;
    };
    // A timing delta whose current lap holds one sector, up to that sector's flags.
    const std::vector<std::uint8_t> delta_to_sector_flags =
        join({{0, 0, 1}, zeros(16), {0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0}});
    // Rows with a too-wide marker still supply all the bytes that marker calls for, four after 252
    // and eight after 253, so the refusal is about width and not about missing input. In the
    // boolean row 31 valid bytes come before the 7. In the count row 200 is announced with 100
    // bytes left.
    const Case cases[] = {
        {"marker past the widest", 4, {254}, "invalid integer marker 254"},
        {"short long form", 4, {251, 1}, "unexpected end of input"},
        {"variant out of range",
         3,
         {0, 0, 5},
         "invalid value: integer `5`, expected variant index 0 <= i < 5"},
        {"variant in an 8-byte form", 3, join({{0, 0, 253}, zeros(8)}),
         "integer marker 253 is too wide for a 32-bit value"},
        {"protocol major in a 4-byte form",
         1,
         {1, 'p', 252, 1, 0, 0, 0},
         "integer marker 252 is too wide for a 16-bit value"},
        {"protocol minor in an 8-byte form", 1, join({{1, 'p', 3, 253}, zeros(8)}),
         "integer marker 253 is too wide for a 16-bit value"},
        {"option tag", 5, {2}, "invalid option tag 2"},
        {"boolean", 6, join({delta_to_sector_flags, {7}}), "invalid boolean 7"},
        {"text not UTF-8", 8, join({{1, 1, 0xFF}, zeros(10)}), "invalid UTF-8 in string"},
        {"count beyond the rest", 8, join({{200}, zeros(100)}), "unexpected end of input"},
        {"bytes left over", 4, {1, 2}, "trailing payload bytes"},
    };
    for (const Case& c : cases) {
        auto message = akln_codec::decode_payload(c.kind, c.payload);
        // The assertion must come before error() is read, since a successful decode holds no
        // error; it also ends the test at the first payload accepted.
        ASSERT_FALSE(message) << c.name;
        EXPECT_EQ(message.error(), c.text) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
