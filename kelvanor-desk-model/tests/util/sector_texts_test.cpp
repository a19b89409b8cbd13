// The sector strip's texts.

#include "kelvanor-desk-model/util/sector_texts.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::desk {
namespace {

TEST(SectorTexts, DeltasAreSignedMillisecondsAndTenthsOfAPercent) {
    struct Case {
        double a;
        double b;
        TimeDeltaTexts texts;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (const Case& c : {
             // The percentage is relative to the second time: 83.456 - 83.206 is 0.250, and 0.250
             // / 83.206 is about 0.3%. From a full minute on, the difference gets a minutes part,
             // and equal times still carry a plus sign.
             Case{83.456, 83.206, {"+0.3%", "+0.250"}}, Case{83.206, 83.456, {"-0.3%", "-0.250"}},
             Case{90.0, 90.0, {"+0.0%", "+0.000"}}, Case{120.0, 60.0, {"+100.0%", "+1:00.000"}},
             Case{119.999, 60.0, {"+100.0%", "+59.999"}},
             Case{162.345, 100.0, {"+62.3%", "+1:02.345"}}, Case{101.5, 100.0, {"+1.5%", "+1.500"}},
             Case{nan, 100.0, {"+0.0%", "+0.000"}},  // not a number: no difference
         }) {
        EXPECT_EQ(format_time_delta(c.a, c.b), c.texts) << c.a << " against " << c.b;
    }
}

TEST(SectorTexts, TooltipRowsWriteLapTimes) {
    const SectorTooltipRows rows = sector_tooltip_rows(65.1234, 5.0, {"This lap", "Reference"});
    EXPECT_EQ(rows.first, (SectorTooltipRow{"This lap", "1:05.123"}));
    // Below a minute the minutes are left out but the seconds keep two digits, unlike in the
    // deltas above.
    EXPECT_EQ(rows.second, (SectorTooltipRow{"Reference", "05.000"}));
}

}  // namespace
}  // namespace kelvanor::desk
