/*
 * Checks that lap_type_text gives the expected text for the lap types in a table, and that
 * is_regular agrees with whether that text carries a number.
 */
#include <gtest/gtest.h>

#include "telemetry-lib/laps/lap_type.hpp"

namespace kelvanor::telemetry {
namespace {

TEST(LapKindText, EachKindHasOneTextAndOnlyRegularLapsCarryANumber) {
    struct Case {
        LapType type;
        const char* text;
    };
    // The regular laps include 0 and the largest 64-bit value, which must print unsigned and in
    // full.
    const Case cases[] = {
        {LapType::of(LapKind::InLap), "InLap"},
        {LapType::of(LapKind::OutLap), "OutLap"},
        {LapType::regular(0), "RegularLap(0)"},
        {LapType::regular(1), "RegularLap(1)"},
        {LapType::regular(1234567890), "RegularLap(1234567890)"},
        {LapType::regular(UINT64_MAX), "RegularLap(18446744073709551615)"},
        {LapType::of(LapKind::DiscontinuousLap), "DiscontinuousLap"},
        {LapType::of(LapKind::CurrentLap), "CurrentLap"},
        {LapType::of(LapKind::OptimalLap), "OptimalLap"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lap_type_text(c.type), c.text);
        // The bracket stands for the number: "RegularLap(0)" must be regular, "InLap" must not.
        EXPECT_EQ(c.type.is_regular(), std::string(c.text).find('(') != std::string::npos)
            << c.text;
    }
}

}  // namespace
}  // namespace kelvanor::telemetry
