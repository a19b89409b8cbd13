// The checks a histogram's changed form passes before the widget takes it from its panel.

#include <gtest/gtest.h>

#include <cmath>

#include "kelvanor-desk/widgets/histogram_settings_view.hpp"

namespace kelvanor::desk {
namespace {

// Runs check_histogram_form over a table of forms and compares the outcome with the expected
// message. An entry changes a valid form in one respect, and an empty message means the form is
// taken. No view or window is involved.
TEST(HistogramSettingsChecks, RefuseBucketCountsOutsideOneTo512AndManualBoundsThatDoNotIncrease) {
    struct Case {
        const char* name;
        void (*change)(PersistedHistogramWidget&);
        const char* refusal;  // empty: taken
    };
    const char* buckets = "Histogram buckets must be between 1 and 512.";
    const char* bounds = "Manual bounds must be finite and increasing.";
    const Case cases[] = {
        {"defaults", [](PersistedHistogramWidget&) {}, ""},
        {"no bucket", [](PersistedHistogramWidget& f) { f.buckets = 0; }, buckets},
        {"one bucket", [](PersistedHistogramWidget& f) { f.buckets = 1; }, ""},
        {"512 buckets", [](PersistedHistogramWidget& f) { f.buckets = 512; }, ""},
        {"513 buckets", [](PersistedHistogramWidget& f) { f.buckets = 513; }, buckets},
        {"manual bounds the wrong way",
         [](PersistedHistogramWidget& f) {
             // With both bounds manual their order matters, and 5 to 1 does not increase.
             f.value_min_auto = f.value_max_auto = false;
             f.value_min = 5;
             f.value_max = 1;
         },
         bounds},
        {"one automatic bound lets the other pass",
         [](PersistedHistogramWidget& f) {
             // The lower bound keeps its default flag, so the same 5 and 1 pass.
             f.value_max_auto = false;
             f.value_min = 5;
             f.value_max = 1;
         },
         ""},
        {"a bound that is not a number",
         [](PersistedHistogramWidget& f) { f.value_min = std::nan(""); }, bounds},
        {"a control character in the label", [](PersistedHistogramWidget& f) { f.name = "a\tb"; },
         "Widget labels must be at most 256 bytes without control characters."},
    };
    for (const auto& c : cases) {
        PersistedHistogramWidget form;
        // Set before the case's change, so the cases on 0, 1, 512 and 513 can overwrite it.
        form.buckets = 20;
        c.change(form);
        const auto checked = check_histogram_form(form);
        // Success is turned into "", which lets one comparison check acceptance and the exact
        // wording of a refusal.
        EXPECT_EQ(checked ? std::string() : checked.error().message, c.refusal) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
