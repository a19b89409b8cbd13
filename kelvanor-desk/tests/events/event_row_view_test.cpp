#include "kelvanor-desk/events/event_row_view.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

EventRow row_of(std::optional<std::string> text, bool scripted = false) {
    telemetry::TelemetryEvent event;
    event.id = "e";
    event.timestamp = 12.3456789;
    event.event_type = "device.error";
    event.text = std::move(text);
    return {.event = std::make_shared<const telemetry::TelemetryEvent>(event),
            .outing = 1,
            .scripted = scripted};
}

TEST(EventRowView, TimesAreShownRelativeToTheLapWithFixedDecimals) {
    EXPECT_EQ(event_seconds_text(12.3456789 - 10, 3), "2.346 s");
    EXPECT_EQ(event_seconds_text(12.3456789 - 10, 6), "2.345679 s");
    EXPECT_EQ(event_seconds_text(12.3456789, 6), "12.345679 s");
}

TEST(EventRowView, ValueTextHasItsUnitOrADash) {
    telemetry::TelemetryEvent event;
    EXPECT_EQ(event_value_text(event), "\u2014");
    event.value = telemetry::EventValue{.value = 12.5, .unit = "bar"};
    EXPECT_EQ(event_value_text(event), "12.5 bar");
    event.value->unit.clear();
    EXPECT_EQ(event_value_text(event), "12.5 ");
}

TEST(EventRowView, TheMessageIsOneLineOrTheSourceLabel) {
    EXPECT_EQ(event_message_line(row_of(std::nullopt, true)), "Script");
    EXPECT_EQ(event_message_line(row_of(std::nullopt, false)), "Recorded");
    EXPECT_EQ(event_message_line(row_of("  low\r\n\n oil \t pressure ")), "low oil pressure");
}

TEST(EventRowView, DetailLinesLabelOnlyCategoryAndSource) {
    using Line = EventDetailLine;
    struct Case {
        std::string text;
        std::vector<Line> lines;
    };
    const std::vector<Case> cases = {
        {"a\r\n\r\nb", {{std::nullopt, "a"}, {std::nullopt, "b"}}},
        {"a\rb", {{std::nullopt, "a"}, {std::nullopt, "b"}}},
        {"Category: brakes", {{"Category", "brakes"}}},
        {"Source: ECU\ncategory: x", {{"Source", "ECU"}, {std::nullopt, "category: x"}}},
        {"Category:brakes", {{std::nullopt, "Category:brakes"}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(event_message_lines(c.text), c.lines) << c.text;
}

}  // namespace
}  // namespace kelvanor::desk
