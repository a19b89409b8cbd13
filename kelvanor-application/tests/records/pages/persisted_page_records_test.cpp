/*
 * Checks how saved pages, single-page files and workspace layouts are read from JSON and written
 * back in a fixed key order. Most tests pass a table to expect_record_cases, where reads pairs an
 * input with the text it is written back as and fails pairs an input with its exact error. The
 * shared fragments below build both sides, so a changed default has to be changed there once.
 * Tests of fresh identities, repeated keys and repeated settings call the readers directly, since
 * a table of fixed texts does not suit them.
 */
#include <gtest/gtest.h>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "records/record_table.hpp"

namespace kelvanor::application::records::pages {
namespace {

using namespace kelvanor::application::testing;

const std::string no_events = R"({"detectors":[],"show_markers":false,"marker_filter":[]})";
// These are single-precision widths printed with double precision, hence the long tails. A default
// such as 21.928571701049805 has to match digit for digit.
const std::string default_layout =
    R"({"column_widths_rems":[21.928571701049805,42.85714340209961,21.428571701049805],"files_collapsed":false,"video_collapsed":false})";
const std::string plot_row = R"({"type":"plot","row":{"id":$2,"height":0.5,"axes":[]}})";
const std::string widget_row = R"({"id":$3,"height":0.5,"widgets":[]})";

// Builds the five keys that a page is written with even when the rest is empty. The closing brace
// is left off on purpose, so a caller can append plots, rows, column or settings before closing
// the object itself.
std::string page_head(const std::string& events = no_events) {
    return R"({"id":$1,"show_sectors":true,"events":)" + events + R"(,"name":"Laps","layout":)" +
           default_layout;
}

TEST(PersistedPageRecords, PagesReadAndWriteTheirKeysInOrderLeavingEmptyPartsOut) {
    // Emptiness of a column is judged by its rows: a video_height of 0.4 without rows is dropped
    // on writing, while a column with one row and no height is written with 1.0. Unknown keys are
    // skipped both on the page and inside its layout.
    expect_record_cases<Record<PersistedTelemetryPage>>({
        reads(R"({"name":"Laps","id":$1})", page_head() + "}"),
        reads(
            R"({"name":"Laps","id":$1,"rows":[],"plots":[],"settings":{},"column":{"video_height":0.4,"rows":[]}})",
            page_head() + "}"),
        reads(R"({"name":"Laps","id":$1,"rows":[)" + plot_row +
                  R"(],"column":{"rows":[{"type":"widgets","row":)" + widget_row + "}]}}",
              page_head() + R"(,"rows":[)" + plot_row +
                  R"(],"column":{"video_height":1.0,"rows":[{"type":"widgets","row":)" +
                  widget_row + "}]}}"),
        reads(
            R"({"name":"Laps","id":$1,"settings":{"Fuel":{"value":2.5,"unit":"l"},"Laps":{"value":3}}})",
            page_head() + R"(,"settings":{"Fuel":{"value":2.5,"unit":"l"},"Laps":{"value":3.0}}})"),
        reads(R"({"name":"Laps","id":$1,"widgets":7,"layout":{"zoom":1}})", page_head() + "}"),
        // Keys are compared whole and by case: these hold no rows and no name.
        reads(R"({"name":"Laps","id":$1,"Rows":[)" + plot_row + R"(],"row":[],"Name":"X"})",
              page_head() + "}"),
        fails(R"({"id":$1})", "missing field `name`"),
        fails(R"({"name":"Laps","id":"page-1"})",
              "UUID parsing failed: invalid group count: expected 5, found 2", uuid_text),
        fails(R"({"name":"Laps","show_sectors":"yes"})",
              R"(invalid type: string "yes", expected a boolean)"),
    });
}

TEST(PersistedPageRecords, SettingsAreWrittenByNameAndEventsAreWholeWhenGiven) {
    // Settings given as Wet then Fuel come out as Fuel then Wet, so the written text does not
    // depend on input order. Events may be left out entirely, but an empty events object fails
    // because its own members have no defaults to fall back on. A name may be empty but not null.
    expect_record_cases<Record<PersistedTelemetryPage>>({
        reads(R"({"name":"Laps","id":$1,"settings":{"Wet":{"value":1},"Fuel":{"value":2}}})",
              page_head() + R"(,"settings":{"Fuel":{"value":2.0},"Wet":{"value":1.0}}})"),
        reads(R"({"name":"","id":$1})", R"({"id":$1,"show_sectors":true,"events":)" + no_events +
                                            R"(,"name":"","layout":)" + default_layout + "}"),
        fails(R"({"name":null})", "invalid type: null, expected a string"),
        fails(R"({"name":"Laps","events":{}})", "missing field `detectors`"),
    });
    // A setting named twice is no repeated key of the page: the last value stands.
    const auto twice = read_text_value<Record<PersistedTelemetryPage>>(
        R"({"name":"A","settings":{"Fuel":{"value":1},"Fuel":{"value":2}}})");
    ASSERT_TRUE(twice.has_value()) << twice.error();
    // Both Fuel entries collapse into one setting, and the value 2 replaces the earlier 1.
    ASSERT_EQ(twice->settings.size(), 1U);
    EXPECT_EQ(write_value<Record<PersistedTelemetryPage>>(*twice)["settings"]["Fuel"]["value"],
              2.0);
}

TEST(PersistedPageRecords, ARepeatedKeyFailsTheWholePage) {
    // The line breaks in this input matter, because the expected message gives a position. On the
    // third line the key name fills columns 3 to 8 and the colon is column 9, so column 10 is
    // where its value begins.
    const auto read = read_text_value<Record<PersistedTelemetryPage>>(
        "{\"name\":\"Laps\",\n  \"rows\":[],\n  \"name\":\"Other\"}");
    ASSERT_FALSE(read.has_value());
    // A fault read from text names where it arose.
    EXPECT_EQ(read.error(), "duplicate field `name` at line 3 column 10");
}

TEST(PersistedPageRecords, OlderPagesKeepTheirPlotListAndUntaggedColumnRows) {
    const std::string legacy_plot = R"({"id":$2,"height":1.0,"axes":[]})";
    // The old plots list stays under plots and is not folded into rows. Old column_widths are
    // divided by 14 to give column_widths_rems: 280, 700 and 420 become 20, 50 and 30. An untagged
    // row in the side column is read as a widget row and gains its type tag when written.
    expect_record_cases<Record<PersistedTelemetryPage>>({
        reads(R"({"name":"Laps","id":$1,"plots":[)" + legacy_plot + "]}",
              page_head() + R"(,"plots":[)" + legacy_plot + "]}"),
        reads(
            R"({"name":"Laps","id":$1,"layout":{"column_widths":[280,700,420]},"column":{"video_height":0.25,"rows":[)" +
                widget_row + "]}}",
            R"({"id":$1,"show_sectors":true,"events":)" + no_events +
                R"(,"name":"Laps","layout":{"column_widths_rems":[20.0,50.0,30.0],"files_collapsed":false,"video_collapsed":false},"column":{"video_height":0.25,"rows":[{"type":"widgets","row":)" +
                widget_row + "}]}}"),
        // Only the side column took rows before they were tagged.
        fails(R"({"name":"Laps","rows":[)" + widget_row + "]}", "missing field `type`"),
    });
}

TEST(PersistedPageRecords, APageWithoutAnIdentityGetsAFreshOneAtEachRead) {
    const auto first = read_value<Record<PersistedTelemetryPage>>(parse_input(R"({"name":"A"})"));
    const auto second = read_value<Record<PersistedTelemetryPage>>(parse_input(R"({"name":"A"})"));
    ASSERT_TRUE(first && second);
    // The same text yields two different ids, so a page saved without one keeps a stable identity
    // only after it has been written back.
    EXPECT_NE(first->id, second->id);
    EXPECT_TRUE(first->show_sectors);
    EXPECT_FLOAT_EQ(first->column.video_height, 1.0F);
    // The five keys are id, show_sectors, events, name and layout; the empty parts add none.
    EXPECT_EQ(write_value<Record<PersistedTelemetryPage>>(*first).size(), 5U);
}

TEST(PersistedPageRecords, PageFilesHoldExactlyOnePage) {
    // The page sits in an array of length one, on writing as well as on reading. None, two, or a
    // bare page object outside an array are all refused, each with its own message.
    expect_record_cases<PageFile>({
        reads(R"([{"name":"Laps","id":$1}])", "[" + page_head() + "}]"),
        fails("[]", "invalid length 0, expected an array of length 1"),
        fails(R"([{"name":"A"},{"name":"B"}])",
              "invalid length 2, expected fewer elements in array"),
        fails(R"({"name":"Laps"})", "invalid type: map, expected an array of length 1"),
    });
}

const std::vector<RecordCase>& workspace_layout_cases() {
    // Built once, on the first call, and then shared by reference between the reader check and the
    // schema check. An absent active_page reads as 0, but null is an error. The index is not
    // compared with the number of pages: 4 is kept although the layout holds a single page.
    static const std::vector<RecordCase> cases = {
        reads(R"({"pages":[]})", R"({"pages":[],"active_page":0})"),
        reads(R"({"pages":[{"name":"Laps","id":$1}],"active_page":0,"tabs":3})",
              R"({"pages":[)" + page_head() + R"(}],"active_page":0})"),
        reads(R"([[{"name":"Laps","id":$1}],4])",
              R"({"pages":[)" + page_head() + R"(}],"active_page":4})"),
        // A page's saved marker filter skips a key it does not know.
        reads(
            R"({"pages":[{"name":"Laps","id":$1,"events":{"detectors":[],"show_markers":true,"marker_filter":[{"types":[],"text":"","hue":7}]}}]})",
            R"({"pages":[)" +
                page_head(
                    R"({"detectors":[],"show_markers":true,"marker_filter":[{"types":[],"text":"","min_value":null,"max_value":null,"unit":null}]})") +
                R"(}],"active_page":0})"),
        fails(R"({"active_page":0})", "missing field `pages`"),
        fails(R"({"pages":[],"active_page":null})", "invalid type: null, expected u64"),
        fails(R"({"pages":[],"active_page":-1})", "invalid value: integer `-1`, expected u64"),
        fails(R"({"pages":[{"id":$1}]})", "missing field `name`"),
    };
    return cases;
}

TEST(PersistedPageRecords, WorkspaceLayoutsHoldTheirPagesAndTheShownOne) {
    expect_record_cases<Record<WorkspaceLayout>>(workspace_layout_cases());
    // Reuses the reader's table, so a case added there is put to the schema as well.
    expect_schema_verdicts({probe<Record<WorkspaceLayout>>(workspace_layout_cases())});
}

}  // namespace
}  // namespace kelvanor::application::records::pages
