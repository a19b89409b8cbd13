/*
 * Checks that FeatureFreshness is written as four unsigned integers in a fixed key order and reads
 * back equal to what was written.
 */
#include "kelvanor-application/records/publication/feature_freshness.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/records/record_codec.hpp"

namespace kelvanor::application::records::publication {
namespace {

TEST(FeatureFreshness, TheFourCountsAreWrittenInTheirOrderAsWholeNumbers) {
    // The second case uses the largest unsigned 64-bit value for age_ms, which a double could not
    // hold exactly, so a detour through floating point would change its digits.
    const std::pair<FeatureFreshness, const char*> cases[] = {
        {{},
         R"({"captured_at_unix_ms":0,"published_at_unix_ms":0,"age_ms":0,)"
         R"("publication_delay_ms":0})"},
        {{.captured_at_unix_ms = 1767000000000,
          .published_at_unix_ms = 1767000000012,
          .age_ms = 18446744073709551615ULL,
          .publication_delay_ms = 12},
         R"({"captured_at_unix_ms":1767000000000,"published_at_unix_ms":1767000000012,)"
         R"("age_ms":18446744073709551615,"publication_delay_ms":12})"},
    };
    for (const auto& [freshness, written] : cases) {
        const Json value = write_feature_freshness(freshness);
        // Comparing the dumped text checks key order too, which comparing parsed objects might
        // not.
        EXPECT_EQ(value.dump(), written);
        for (const auto& [key, member] : value.items())
            EXPECT_TRUE(member.is_number_unsigned()) << key;
        EXPECT_EQ(read_value<Record<FeatureFreshness>>(Json(value)), freshness);
    }
}

}  // namespace
}  // namespace kelvanor::application::records::publication
