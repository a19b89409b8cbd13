/*
 * Applies one edit at a time to settings that pass and compares the error code and text that
 * check_histogram_settings returns. The table covers both ends of the bucket range, manual and
 * automatic bounds, and which fault is reported when there are two.
 */
#include "kelvanor-application/settings/histogram_settings.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace kelvanor::application {
namespace {

using records::widgets::HistogramMode;
using records::widgets::HistogramSettings;

// This has to pass unedited, so that a refusal can come only from the case's edit.
HistogramSettings valid() {
    HistogramSettings settings;
    settings.name = "Speed";
    settings.buckets = 20;
    return settings;
}

TEST(HistogramSettings, TheChecksRunInOrderWithTheirTexts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        std::string name;
        std::function<void(HistogramSettings&)> edit;
        std::string message;  // empty: passes
    };
    // The last case breaks two rules, a 257-byte label and zero buckets, and expects only the
    // label's text.
    const std::vector<Case> cases = {
        {"512 buckets", [](auto& s) { s.buckets = 512; }, ""},
        {"513 buckets", [](auto& s) { s.buckets = 513; },
         "Histogram buckets must be between 1 and 512."},
        {"no bucket", [](auto& s) { s.buckets = 0; },
         "Histogram buckets must be between 1 and 512."},
        {"equal manual bounds",
         [](auto& s) {
             // Equal bounds, 3 and 3, are refused only when both are manual. A bound that is not
             // finite is refused even while automatic.
             s.value_min = s.value_max = 3, s.value_min_auto = s.value_max_auto = false;
         },
         "Manual bounds must be finite and increasing."},
        {"equal bounds, one automatic",
         [](auto& s) { s.value_min = s.value_max = 3, s.value_min_auto = false; }, ""},
        {"a bound not finite while automatic", [nan](auto& s) { s.value_max = nan; },
         "Manual bounds must be finite and increasing."},
        {"the label before the buckets",
         [](auto& s) { s.name = std::string(257, 'x'), s.buckets = 0; },
         "Widget labels must be at most 256 bytes without control characters."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HistogramSettings settings = valid();
        c.edit(settings);
        const auto checked = check_histogram_settings(settings);
        if (c.message.empty()) {
            // The streamed error() is evaluated only when the expectation fails, so a passing
            // result is not asked for an error.
            EXPECT_TRUE(checked) << checked.error().message;
            continue;
        }
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().code, ErrorCode::invalid_arguments);
        EXPECT_EQ(checked.error().message, c.message);
    }
}

}  // namespace
}  // namespace kelvanor::application
