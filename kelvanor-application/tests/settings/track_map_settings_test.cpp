/*
 * Runs validate_track_map_settings over a table of single edits to settings that pass, checking
 * the error code and the exact text. Cases sit on and just beyond the limits, and show how
 * automatic bounds loosen some rules but not others. One case with two faults fixes which is
 * reported.
 */
#include "kelvanor-application/settings/track_map_settings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace kelvanor::application {
namespace {

using records::widgets::TrackMapSettings;

// Both bounds are manual here, 0 to 100, so a case meets the strict bound rules unless it turns a
// bound automatic.
TrackMapSettings valid_settings() {
    TrackMapSettings settings;
    settings.name = "Track map";
    settings.value_min = 0.0;
    settings.value_max = 100.0;
    settings.value_min_auto = false;
    settings.value_max_auto = false;
    settings.channel_line_width = 2.0F;
    return settings;
}

TEST(TrackMapSettingsCheck, RulesApplyInOrderAndTheFirstFailureIsReported) {
    const std::string labels =
        "Widget labels must be at most 256 bytes without control characters.";
    const std::string bounds = "Manual bounds must be finite and increasing.";
    const std::string log = "Manual logarithmic bounds must be positive.";
    const std::string width = "Channel line width must be between 0.2 and 16.";
    const std::string band = "Band opacity must be between 0 and 1.";
    // The width limits 0.2 and 16 are allowed, while 0.19 and 16.01 are not. NaN needs its own
    // case because it compares false with both limits, so a check for "too small or too large"
    // would let it through.
    const struct {
        const char* name;
        std::function<void(TrackMapSettings&)> change;
        std::string error;  // empty: passes
    } cases[] = {
        {"valid", [](TrackMapSettings&) {}, ""},
        {"name of 256 bytes", [](TrackMapSettings& s) { s.name = std::string(256, 'a'); }, ""},
        {"name of 257 bytes", [](TrackMapSettings& s) { s.name = std::string(257, 'a'); }, labels},
        {"name with a tab", [](TrackMapSettings& s) { s.name = "a\tb"; }, labels},
        {"equal manual bounds", [](TrackMapSettings& s) { s.value_min = s.value_max = 5; }, bounds},
        {"equal bounds, minimum automatic",
         [](TrackMapSettings& s) {
             // The same 5 and 5 that fail when both are manual pass here, since the order matters
             // only between two manual bounds.
             s.value_min = s.value_max = 5;
             s.value_min_auto = true;
         },
         ""},
        {"infinite maximum though automatic",
         [](TrackMapSettings& s) {
             // Being automatic does not excuse a bound from being finite.
             s.value_max = INFINITY;
             s.value_max_auto = true;
         },
         bounds},
        {"logarithmic from 0 by hand",
         [](TrackMapSettings& s) {
             s.logarithmic = true;
             // 0 to 100 is finite and increasing, so the bounds rule passes and the logarithmic
             // rule is the one that refuses.
             s.value_min = 0;
         },
         log},
        {"logarithmic from 0, minimum automatic",
         [](TrackMapSettings& s) {
             s.logarithmic = true;
             s.value_min = 0;
             // With the minimum automatic, the stored 0 is no longer held to the logarithmic rule.
             s.value_min_auto = true;
         },
         ""},
        {"line width 0.2", [](TrackMapSettings& s) { s.channel_line_width = 0.2F; }, ""},
        {"line width 16", [](TrackMapSettings& s) { s.channel_line_width = 16.0F; }, ""},
        {"line width 0.19", [](TrackMapSettings& s) { s.channel_line_width = 0.19F; }, width},
        {"line width 16.01", [](TrackMapSettings& s) { s.channel_line_width = 16.01F; }, width},
        {"line width not a number", [](TrackMapSettings& s) { s.channel_line_width = NAN; }, width},
        {"band opacity 0", [](TrackMapSettings& s) { s.band_opacity = 0.0F; }, ""},
        {"band opacity 1", [](TrackMapSettings& s) { s.band_opacity = 1.0F; }, ""},
        {"band opacity -0.01", [](TrackMapSettings& s) { s.band_opacity = -0.01F; }, band},
        {"bad name and bad width: the name first",
         [](TrackMapSettings& s) {
             // The width of 0 is also out of range, but the label's text must win.
             s.name = "a\nb";
             s.channel_line_width = 0;
         },
         labels},
    };
    for (const auto& c : cases) {
        // Starting again from valid settings keeps one case's edit out of the next.
        TrackMapSettings settings = valid_settings();
        c.change(settings);
        const auto result = validate_track_map_settings(settings);
        if (c.error.empty()) {
            EXPECT_TRUE(result) << c.name;
            continue;
        }
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error().code, ErrorCode::invalid_arguments) << c.name;
        EXPECT_EQ(result.error().message, c.error) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::application
