/*
 * Checks equality of telemetry events by filling one event completely and then changing a single
 * member at a time, so a mismatch can only come from that member. A second test covers the
 * floating-point values for which numeric and bytewise comparison disagree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "telemetry-lib/telemetry_files/telemetry_event.hpp"

namespace {

using kelvanor::telemetry::EventValue;
using kelvanor::telemetry::TelemetryEvent;

// Every optional member is filled, because the cases below reset them and write through e.value->,
// which needs a value to be there.
TelemetryEvent full_event() {
    return TelemetryEvent{"id-1", 10.0, 12.0, "brake", "hard", EventValue{1.5, "g"}};
}

TEST(EventEquality, AllSixMembersMustBeEqual) {
    EXPECT_EQ(full_event(), full_event());
    struct Case {
        const char* name;
        std::function<void(TelemetryEvent&)> change;
    };
    const Case differing[] = {
        {"id", [](TelemetryEvent& e) { e.id = "id-2"; }},
        {"timestamp", [](TelemetryEvent& e) { e.timestamp = 10.5; }},
        {"end absent", [](TelemetryEvent& e) { e.end_timestamp.reset(); }},
        {"end moved", [](TelemetryEvent& e) { e.end_timestamp = 13.0; }},
        {"type", [](TelemetryEvent& e) { e.event_type = "Brake"; }},
        {"text absent", [](TelemetryEvent& e) { e.text.reset(); }},
        {"text bytes", [](TelemetryEvent& e) { e.text = "hard "; }},
        {"value absent", [](TelemetryEvent& e) { e.value.reset(); }},
        {"value number", [](TelemetryEvent& e) { e.value->value = 1.25; }},
        {"value unit", [](TelemetryEvent& e) { e.value->unit = "G"; }},
    };
    for (const Case& c : differing) {
        TelemetryEvent other = full_event();
        c.change(other);
        // Compared in both orders, since an operator that tests presence on one side only could
        // pass one of them.
        EXPECT_FALSE(full_event() == other) << c.name;
        EXPECT_FALSE(other == full_event()) << c.name;
    }
}

TEST(EventEquality, FloatsCompareNumerically) {
    TelemetryEvent nan = full_event();
    nan.timestamp = std::nan("");
    // Not-a-number differs from itself, so a shortcut for comparing an object with itself would
    // break this.
    EXPECT_FALSE(nan == nan);
    TelemetryEvent nan_value = full_event();
    nan_value.value->value = std::nan("");
    EXPECT_FALSE(nan_value == nan_value);

    TelemetryEvent positive = full_event();
    TelemetryEvent negative = full_event();
    // The two zeros differ in their sign bit but compare equal.
    positive.timestamp = 0.0;
    negative.timestamp = -0.0;
    positive.end_timestamp = 0.0;
    negative.end_timestamp = -0.0;
    EXPECT_EQ(positive, negative);
}

}  // namespace
