/*
 * Feeds small JSON replies to decode_preview_result, and single rows to decode_preview_event, and
 * checks the display-ready record that comes back: status, summary rows, notices, controls, event
 * window and curve. The replies are mostly partial, because an absent or unreadable field has to
 * fall back to a default instead of failing the decode. Each test builds its own input and shares
 * no state, so their order is free. The closing tests also call the text-cutting and
 * number-formatting helpers directly.
 */
#include "kelvanor-desk-model/math_channels/preview_result.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kelvanor::desk {
namespace {

using application::Json;

// Null, an empty object and a bare string must all decode alike, so the summary always has its
// first row to show even when there is nothing to count.
TEST(PreviewResult, AMissingResultIsAnEmptyUnavailableCurve) {
    for (const Json& given : {Json(nullptr), Json::object(), Json("text")}) {
        const PreviewResult r = decode_preview_result(given);
        EXPECT_EQ(r.status, "unavailable");
        EXPECT_EQ(r.kind, PreviewResultKind::curve);
        ASSERT_EQ(r.summary.size(), 1u);
        EXPECT_EQ(r.summary[0].label, "Values");
        EXPECT_EQ(r.summary[0].value, "0 of 0 samples");
        EXPECT_TRUE(r.messages.empty());
        EXPECT_FALSE(r.curve);
        EXPECT_TRUE(r.events.empty());
    }
}

// The worker's input controls are read by their record: a control read by its kind's index is
// kept with its kind named, and one incomplete control leaves the preview no controls at all.
TEST(PreviewResult, InputControlsAreKeptOnlyWhenEveryOneReads) {
    // An empty kinds list means the whole set was refused. The refused cases are a repeated name
    // whose second entry has no default, a channel without "optional", a control without a name,
    // the kind index 2, and an array in place of a record.
    struct Case {
        const char* controls;
        std::vector<std::string> kinds;
    };
    const Case cases[] = {
        {R"([{"name":"gain","kind":"number","default":1,"step":2},)"
         R"({"name":"speed","kind":"channel","optional":false,"choices":[],)"
         R"("choices_truncated":false}])",
         {"number", "channel"}},
        {R"([{"name":"gain","kind":0,"default":1}])", {"number"}},
        {R"([{"name":"gain","kind":"number","default":1},{"name":"gain","kind":"number"}])", {}},
        {R"([{"name":"speed","kind":"channel","choices":[],"choices_truncated":false}])", {}},
        {R"([{"kind":"number","default":1}])", {}},
        {R"([{"name":"gain","kind":2,"default":1}])", {}},
        {R"([["gain",null,"number"]])", {}},
    };
    for (const Case& c : cases) {
        const PreviewResult r =
            decode_preview_result(Json{{"input_controls", Json::parse(c.controls)}});
        std::vector<std::string> kinds;
        // The refused cases are dereferenced here too, so a refused set must still be present,
        // with nothing in it to iterate.
        for (const Json& control : *r.input_controls)
            kinds.push_back(control["kind"].get<std::string>());
        EXPECT_EQ(kinds, c.kinds) << c.controls;
    }
}

// A line number of -1 or 1.5 loses its prefix but keeps its message, while a missing message gets
// a stock text and keeps its line, so none of the four diagnostics is dropped.
TEST(PreviewResult, DiagnosticsCarryTheirLineAndTheRunsSeverity) {
    const Json r = Json::parse(R"({
        "status": "failed",
        "diagnostics": [{"line": 12, "message": "boom"}, {"line": -1, "message": "minus"},
                        {"line": 1.5, "message": "half"}, {"line": 3}]})");
    const PreviewResult failed = decode_preview_result(r);
    ASSERT_EQ(failed.messages.size(), 4u);
    EXPECT_EQ(failed.messages[0].text, "Line 12: boom");
    EXPECT_EQ(failed.messages[1].text, "minus");
    EXPECT_EQ(failed.messages[2].text, "half");
    EXPECT_EQ(failed.messages[3].text, "Line 3: Preview failed.");
    EXPECT_EQ(failed.messages[0].kind, PreviewNoticeKind::danger);
    // The diagnostics stay the same and the status alone changes, which shows that severity comes
    // from the run and not from the diagnostic.
    Json complete = r;
    complete["status"] = "complete";
    EXPECT_EQ(decode_preview_result(complete).messages[0].kind, PreviewNoticeKind::warning);
}

// Each count gets its own row after the values row, with the unit in the singular for 1. The
// second input has neither name nor diagnostic, so its message is filed under "Input" with a text
// chosen from its mode.
TEST(PreviewResult, CoverageAndNotesBecomeSummaryAndMessages) {
    const PreviewResult r = decode_preview_result(Json::parse(R"({
        "coverage": {"value_count": 5, "selected_samples": 9, "explicit_missing_count": 1,
                     "unemitted_count": 3},
        "pending_input_count": 2, "duplicate_timestamp_rows": 4, "pending_callback_rows": 6,
        "inputs": [{"name": "gain", "diagnostic": "Out of range."}, {"mode": "unavailable"}]})"));
    ASSERT_EQ(r.summary.size(), 4u);
    EXPECT_EQ(r.summary[0].value, "5 of 9 samples");
    EXPECT_EQ(r.summary[1].label, "Missing");
    EXPECT_EQ(r.summary[1].value, "1 sample");
    EXPECT_EQ(r.summary[2].value, "3 samples");
    EXPECT_EQ(r.summary[3].label, "Pending input");
    ASSERT_EQ(r.messages.size(), 2u);
    EXPECT_EQ(r.messages[0].text,
              "4 duplicate timestamp rows; callbacks use the last row at each timestamp.");
    EXPECT_EQ(r.messages[1].text, "6 confirmed rows await the next timestamp or outing end.");
    EXPECT_EQ(r.input_messages.at("gain"), "Out of range.");
    EXPECT_EQ(r.input_messages.at("Input"), "Unavailable for this outing.");
}

// 32 is the largest count shown whole, so it gets no note. At 40 the rows stop at 32, but the
// summary still reports 40, taken from event_count.
TEST(PreviewResult, EventsKeepTheFirst32AndSaySo) {
    for (std::uint64_t count : {32u, 40u}) {
        Json r = Json::object();
        r["kind"] = "events";
        r["event_count"] = count;
        r["events"] = Json::array();
        for (std::uint64_t i = 0; i < count; ++i)
            r["events"].push_back(Json{{"timestamp", static_cast<double>(i)}});
        const PreviewResult decoded = decode_preview_result(r);
        EXPECT_EQ(decoded.events.size(), 32u);
        EXPECT_EQ(decoded.summary[0].label, "Events");
        EXPECT_EQ(decoded.summary[0].value, std::to_string(count));
        const bool noted = !decoded.messages.empty() &&
                           decoded.messages.back().text == "Showing the first 32 generated events.";
        EXPECT_EQ(noted, count > 32) << count;
    }
}

// The duration is 3.75 - 1.5 = 2.25, printed with three decimals like the time, and the value
// 12.345 is rounded to 12.3 before its unit.
TEST(PreviewResult, AnEventRowHasItsDurationAndValue) {
    const PreviewEventRow row = decode_preview_event(Json::parse(
        R"({"timestamp": 1.5, "end_timestamp": 3.75, "event_type": "lock", "text": "front",
            "value": {"value": 12.345, "unit": "bar"}})"));
    EXPECT_TRUE(row.has_end);
    EXPECT_EQ(row.time_label, "1.500 s");
    EXPECT_EQ(row.details, "2.250 s, 12.3 bar");
    // An end equal to the start counts as no end, so no duration of zero is printed; the absent
    // type falls back to "event".
    const PreviewEventRow point =
        decode_preview_event(Json::parse(R"({"timestamp": 2, "end_timestamp": 2})"));
    EXPECT_FALSE(point.has_end);
    EXPECT_EQ(point.event_type, "event");
    EXPECT_EQ(point.details, "");
}

// Lap "c" has a start that is no number and is left out; otherwise the window over all laps would
// reach 40 instead of 30. With lap "b" the event at 35 moves the end from 30 to 35.
TEST(PreviewResult, TheEventWindowIsTheLapWidenedToTheEvents) {
    const Json laps = Json::parse(R"([{"id": "a", "start_time": 10, "end_time": 20},
                                      {"id": "b", "start_time": 20, "end_time": 30},
                                      {"id": "c", "start_time": "x", "end_time": 40}])");
    struct Case {
        Json lap;
        double event;
        std::optional<std::pair<double, double>> window;
    };
    const std::vector<Case> cases = {
        {nullptr, 15, std::pair{10.0, 30.0}},  // every counted lap
        {"b", 35, std::pair{20.0, 35.0}},      // the lap, widened to the event
        {"z", 35, std::nullopt},               // no such lap: the single event spans nothing
    };
    for (const Case& c : cases) {
        Json r = Json::object();
        r["kind"] = "events";
        r["available_laps"] = laps;
        r["lap"] = c.lap;
        r["events"] = Json::array({Json{{"timestamp", c.event}}});
        EXPECT_EQ(decode_preview_result(r).events_window, c.window) << c.lap.dump();
    }
}

// Time maps to t / 4 and value to v / 10, so (1, 10) becomes (0.25, 1). The null at time 2 ends
// the first segment, and the discontinuity at 4 starts a new one although no value is missing
// there. The shown points still count the null: 5 of 900.
TEST(PreviewResult, TheCurveIsMappedIntoTheUnitSquareAndSplitAtGaps) {
    const PreviewResult r = decode_preview_result(Json::parse(R"({
        "curve": {"timestamps": [0, 1, 2, 3, 4], "values": [0, 10, null, 5, 10],
                  "discontinuities": [4], "original_count": 900}})"));
    ASSERT_TRUE(r.curve);
    const PreviewCurve& c = *r.curve;
    ASSERT_EQ(c.segments.size(), 3u);
    EXPECT_EQ(c.segments[0], (std::vector<std::pair<float, float>>{{0.F, 0.F}, {0.25F, 1.F}}));
    EXPECT_EQ(c.segments[1], (std::vector<std::pair<float, float>>{{0.75F, 0.5F}}));
    EXPECT_EQ(c.segments[2], (std::vector<std::pair<float, float>>{{1.F, 1.F}}));
    EXPECT_EQ(c.shown_points, 5u);
    EXPECT_EQ(c.total_points, 900u);

    // A single point has no span on either axis, so it is centred at 0.5 instead of dividing zero
    // by zero.
    const PreviewResult flat =
        decode_preview_result(Json::parse(R"({"curve": {"timestamps": [7], "values": [3]}})"));
    EXPECT_EQ(flat.curve->segments[0][0], (std::pair{0.5F, 0.5F}));

    // The span here is 3.4e308, above the largest double of about 1.8e308. Subtracting the ends
    // directly would give infinity, and the upper point would no longer map to 1.
    const PreviewResult huge = decode_preview_result(
        Json::parse(R"({"curve": {"timestamps": [0, 1], "values": [-1.7e308, 1.7e308]}})"));
    EXPECT_EQ(huge.curve->segments[0][1], (std::pair{1.F, 1.F})) << "no overflow to infinity";
}

TEST(PreviewResult, LongTextsAreCutToTheirFirst320Characters) {
    const std::string long_text(1000, 'x');
    const PreviewResult r = decode_preview_result(Json{{"unit", long_text}});
    EXPECT_EQ(r.unit, std::string(320, 'x') + "\u2026");
    const std::string accents(321, 'a');
    std::string wide;
    // Each of these characters takes two bytes in UTF-8, so the text is 640 bytes long but exactly
    // at the limit of 320 characters.
    for (int i = 0; i < 320; ++i)
        wide += "\u00e9";
    EXPECT_EQ(cut_preview_text(wide), wide) << "characters are counted, not bytes";
    EXPECT_EQ(cut_preview_text(accents), std::string(320, 'a') + "\u2026");
}

// The decimals follow the magnitude without its sign: none for 123.456 and -250, one for 12.345,
// two for 1.2345, three for 0.012345 and four for 0.001234. Zero is printed bare.
TEST(PreviewResult, NumbersHaveFewerDecimalsTheLargerTheyAre) {
    const std::vector<std::pair<double, std::string>> cases = {
        {0.0, "0"},          {123.456, "123"},     {12.345, "12.3"}, {1.2345, "1.23"},
        {0.012345, "0.012"}, {0.001234, "0.0012"}, {-250.0, "-250"},
    };
    for (const auto& [x, text] : cases)
        EXPECT_EQ(format_preview_number(x), text) << x;
}

}  // namespace
}  // namespace kelvanor::desk
