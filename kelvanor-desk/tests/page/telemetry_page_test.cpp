/*
 * Checks that a telemetry page survives the way from saved JSON to a live page and back, and that
 * its lookups, sizes, settings and name follow their rules. The text helpers turn JSON into a page
 * record and a record into JSON; a PageWindow builds the live page from the record, and
 * to_persisted gives a record again to compare. Later tests change the live page inside update and
 * read its state afterwards. Two tests also use the page gate, a registry shared beyond a single
 * page, and take the pages they registered out again or let them be released.
 */
#include "kelvanor-desk/page/telemetry_page.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk/page/page_gate.hpp"
#include "kelvanor-desk/page/preconfigured_pages.hpp"
#include "page/page_window.hpp"
#include "support/temporary_folder.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

using application::read_text_value;
using application::Record;
using testing::PageWindow;
using PageRecord = Record<PersistedTelemetryPage>;
using Patch = application::records::workspace::PageSettingsPatch;

// A page saved with every part filled: two plot rows, a widget row of three kinds, markers with
// a filter, two setting overrides, and a side column with a plot row and a widget row.
constexpr std::string_view full_page = R"({
  "id": "6a0c3b47-5f1e-4b0e-9a51-1c2d3e4f5a6b", "show_sectors": false,
  "events": {"detectors": [], "show_markers": true,
             "marker_filter": [{"types": ["Lockup"], "text": "T1"}]},
  "name": "Qualifying", "layout": {"column_widths_rems": [20, 50, 30], "files_collapsed": true,
                                   "video_collapsed": false},
  "rows": [
    {"type": "plot", "row": {"id": "0b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "height": 0.4,
      "axes": [{"id": "1b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "name": "Speed", "color_index": 2,
                "min": 0, "min_auto": true, "max": 300, "max_auto": false,
                "channels": [{"id": "2b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e",
                              "channel": {"Base": "Speed"}, "smoothness": 0.25,
                              "fill_opacity": 0.1, "line_style": "Dashed",
                              "show_value": true}]}],
      "laps": "all"}},
    {"type": "plot", "row": {"id": "3b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "height": 0.3,
      "axes": []}},
    {"type": "widgets", "row": {"id": "4b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "height": 0.3,
      "widgets": [
        {"type": "value", "widget": {"id": "5b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "width": 0.5,
                                     "name": "Top speed", "aggregation": "max",
                                     "channel": {"channel": {"Base": "Speed"},
                                                 "fill_opacity": 0, "smoothness": 0, "line_style": "Solid",
                                                 "show_value": false}}},
        {"type": "events", "widget": {"id": "6b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "width": 0.25}},
        {"type": "track_map", "widget": {"id": "7b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e",
                                         "width": 0.25, "name": "Map",
                                         "color_mode": "lap_colors", "channel_layout": "multiple",
                                         "channel": {"id": "7c1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e",
                                                     "channel": null, "fill_opacity": 0,
                                                     "smoothness": 0, "line_style": "Solid",
                                                     "show_value": true},
                                         "palette": "sequential", "value_min": 0, "value_max": 1,
                                         "following_car": false, "satellite_visible": false,
                                         "show_legend": true}}]}}
  ],
  "settings": {"Fuel": {"value": 2.5, "unit": "l"}, "Laps": {"value": 3}},
  "column": {"video_height": 0.5, "rows": [
    {"type": "plot", "row": {"id": "8b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "height": 0.25,
                             "axes": []}},
    {"type": "widgets", "row": {"id": "9b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "height": 0.25,
                                "widgets": []}}]}
})";

// Two texts are equal only if the codec writes the same fields with the same values, so comparing
// the results of this function compares whole pages, ids included.
std::string written(const PersistedTelemetryPage& page) {
    return application::write_value<PageRecord>(page).dump(2);
}

// A text that cannot be read marks the test as failed but does not stop it: the caller goes on
// with a default page, and later expectations may fail as a consequence. The first failure, which
// prints the reader's error, is the one to look at.
PersistedTelemetryPage read_page(std::string_view text) {
    auto read = read_text_value<PageRecord>(text);
    EXPECT_TRUE(read.has_value()) << read.error();
    return read.value_or(PersistedTelemetryPage{});
}

// The page's text with every track map's imagery turned off.
std::string without_satellite_maps(const std::string& page) {
    // Rows and widgets are walked by reference, so the change lands in the parsed document that is
    // dumped at the end.
    application::Json json = application::Json::parse(page);
    for (application::Json& row : json["rows"])
        if (row["type"] == "widgets")
            for (application::Json& widget : row["row"]["widgets"])
                if (widget["type"] == "track_map")
                    widget["widget"]["satellite_visible"] = false;
    return json.dump();
}

// Covers a page with every part filled, a page with nothing but a name, and the built-in page.
TEST(TelemetryPage, ASavedPageComesBackByteForByteThroughTheLivePage) {
    for (const std::string_view fixture : {full_page, std::string_view(R"({"name": "Empty"})")}) {
        // The fixture is read and written once before the comparison, so its own spacing and the
        // fields it leaves out do not count. What is compared is the codec's output before and
        // after the live page.
        const std::string saved = written(read_page(fixture));
        PageWindow w(read_page(saved));
        EXPECT_EQ(written(w.read().to_persisted(w.app)), saved);
    }
    // The built-in page too, through stand-in plots and through the plot views of the program.
    // Its first map asks for imagery, which a run without a maps service cannot draw: it comes
    // back without it.
    const std::string basic = written(basic_telemetry_page_record());
    // The altered text goes through the same reader and writer as the original, so the two can
    // differ only by the imagery setting and not by formatting.
    const std::string without_imagery = written(read_page(without_satellite_maps(basic)));
    // If the built-in page had no map with imagery, both texts would be equal and the expectations
    // below would no longer show that the setting is dropped.
    ASSERT_NE(without_imagery, basic);
    PageWindow with_stand_ins(read_page(basic));
    EXPECT_EQ(written(with_stand_ins.read().to_persisted(with_stand_ins.app)), without_imagery);
    // The order of these declarations matters, as they are destroyed in reverse: the page handle
    // goes before the app it belongs to, and the folder last, after the writer whose callback
    // refers to it.
    testing::TemporaryFolder folder;
    PreferencesWriter writer([&] { return folder.path(); });
    kui::TestApp program;
    init_app_globals(program.app(), PersistentStorage::load_from(
                                        {.own = folder.path(), .installed = std::nullopt}, writer));
    auto page = TelemetryPage::from_persisted(read_page(basic), program.app());
    EXPECT_EQ(written(page.read(program.app()).to_persisted(program.app())), without_imagery);
}

// A document whose table holds an aggregation twice in a column: the table keeps the first of
// each, in order, and its sort on a repeated one still holds.
TEST(TelemetryPage, ATableSavedWithARepeatedAggregationComesBackWithEachOnce) {
    // The first metric lists mean, max, mean, current, max and the second min, max. Both read the
    // same channel and both have max, which shows that repeats are dropped within one metric and
    // not across the table.
    const auto page = read_page(R"({
      "name": "Repeats",
      "rows": [{"type": "widgets", "row": {"id": "4b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e",
        "height": 1, "widgets": [{"type": "table", "widget": {
          "id": "5b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "width": 1, "name": "Laps",
          "metrics": [
            {"channel": {"channel": {"Base": "Speed"}, "fill_opacity": 0, "smoothness": 0,
                         "line_style": "Solid", "show_value": false},
             "aggregations": ["mean", "max", "mean", "current", "max"]},
            {"channel": {"channel": {"Base": "Speed"}, "fill_opacity": 0, "smoothness": 0,
                         "line_style": "Solid", "show_value": false},
             "aggregations": ["min", "max"]}],
          "sort": {"column": {"metric": {"metric_index": 0, "aggregation": "max"}},
                   "direction": "ascending"}}}]}}]
    })");
    PageWindow w(page);
    const auto json = application::write_value<PageRecord>(w.read().to_persisted(w.app));
    const auto& table = json["rows"][0]["row"]["widgets"][0]["widget"];
    EXPECT_EQ(table["metrics"][0]["aggregations"].dump(), R"(["mean","max","current"])");
    EXPECT_EQ(table["metrics"][1]["aggregations"].dump(), R"(["min","max"])");
    // The sort names its column by metric index and aggregation, not by position among the
    // aggregations, so removing the repeats does not leave it pointing at another column.
    EXPECT_EQ(
        table["sort"].dump(),
        R"({"column":{"metric":{"metric_index":0,"aggregation":"max"}},"direction":"ascending"})");
}

// The old text keeps its plots in a list of their own, its column widths under another key and its
// column rows without a type. After one pass through the live page, all three are in the present
// form.
TEST(TelemetryPage, OlderPagesAreWrittenInTheCurrentShape) {
    const auto legacy = read_page(R"({
      "name": "Old", "id": "6a0c3b47-5f1e-4b0e-9a51-1c2d3e4f5a6b",
      "layout": {"column_widths": [280, 700, 420]},
      "plots": [{"id": "0b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "height": 1, "axes": []}],
      "column": {"video_height": 4, "rows": [
        {"id": "4b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "height": 2, "widgets": []},
        {"id": "5b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e", "height": 2, "widgets": []}]}
    })");
    PageWindow w(legacy);
    const auto json = application::write_value<PageRecord>(w.read().to_persisted(w.app));
    EXPECT_FALSE(json.contains("plots"));
    // The assertion guards the indexing below, which needs a first row to exist.
    ASSERT_EQ(json["rows"].size(), 1U);
    EXPECT_EQ(json["rows"][0]["type"], "plot");
    // Each width comes out as a fourteenth of the old number: 280, 700 and 420 become 20, 50 and
    // 30.
    EXPECT_EQ(json["layout"]["column_widths_rems"].dump(), "[20.0,50.0,30.0]");
    // Video 4 and rows 2 and 2 are shares of the column: a half and two quarters.
    EXPECT_FLOAT_EQ(w.read().video_height, 0.5F);
    // The rows went in without a type tag and come out tagged as widgets, with their ids kept and
    // their heights as shares: 2 of 8 is 0.25.
    EXPECT_EQ(
        json["column"].dump(),
        R"({"video_height":0.5,"rows":[{"type":"widgets","row":{"id":"4b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e","height":0.25,"widgets":[]}},{"type":"widgets","row":{"id":"5b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e","height":0.25,"widgets":[]}}]})");
}

// The two lists differ in length, two rows against three old plots, so the count tells which one
// was used: two means rows alone, three the old list, five both joined. The stack that lays the
// rows out must have been built from the same list.
TEST(TelemetryPage, RowsBuildFromRowsWhenBothListsArePresent) {
    auto record = testing::page_record(2);
    application::records::workspace_document::PersistedTelemetryPlot legacy;
    legacy.height = 1.0F;
    record.plots = {legacy, legacy, legacy};
    PageWindow w(record);
    EXPECT_EQ(w.read().rows.size(), 2U);
    EXPECT_EQ(w.read().rows_stack.kinds.size(), 2U);
}

TEST(TelemetryPage, LookupsFindItemsByIdentityAndByView) {
    PageWindow w(read_page(full_page));
    const TelemetryPage& page = w.read();
    const auto widget_id = application::parse_uuid("7b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e").value();
    // The widget is the third in its row and the row the third on the page, so the search has to
    // go past the first of each.
    const auto found = page.find_widget_by_id(widget_id, w.app);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->kind, WidgetKind::TrackMap);

    // This plot sits in the side column, so the lookup has to cover the column's rows as well as
    // the page's own.
    const auto plot_id = application::parse_uuid("8b1c2d3e-4f5a-4b6c-8d7e-9f0a1b2c3d4e").value();
    EXPECT_EQ(page.locate_item(ItemTarget{plot_id}, w.app).value(), page.column_rows[0].view_id());
    // A plot is answered with the view of its row, but a widget with its own entity and not that
    // of the row around it.
    EXPECT_EQ(page.locate_item(ItemTarget{widget_id}, w.app).value(), found->widget.id());
    // No target is a success with nothing in it, while an id that is not on the page is an error.
    // A caller has to tell the two apart: the first asks for no item, the second for one that is
    // gone.
    EXPECT_EQ(page.locate_item(std::nullopt, w.app).value(), std::nullopt);
    const auto gone = page.locate_item(ItemTarget{Uuid::random_v4()}, w.app);
    ASSERT_FALSE(gone.has_value());
    EXPECT_EQ(gone.error().message, "The plot or widget no longer exists.");

    // The selection is held as an entity id, which belongs to the live view; find_item_by_entity
    // turns it into the saved id that outlasts the view.
    w.update([&](TelemetryPage& p, auto&) { p.selected_item = found->widget.id(); });
    EXPECT_EQ(w.read().find_item_by_entity(w.app), widget_id);
    EXPECT_TRUE(w.read().has_selected_item(w.app));
    // A selection whose entity is not on the page counts as none, although the field still holds a
    // number. Code that asks whether something is selected should therefore use has_selected_item
    // and not test the field.
    w.update([&](TelemetryPage& p, auto&) { p.selected_item = 999999; });
    EXPECT_FALSE(w.read().find_item_by_entity(w.app).has_value());
    EXPECT_FALSE(w.read().has_selected_item(w.app));
    EXPECT_FALSE(w.read().is_empty());
    EXPECT_TRUE(testing::PageWindow(testing::page_record(0)).read().is_empty());
}

// Five rows start at 0.2 each; three fractions replace the first three heights and leave the last
// two. With three rows and five fractions the extra two are ignored, and the heights stay at 0.1,
// 0.2 and 0.3, a sum of 0.6: the values are taken as given and not scaled to one.
TEST(TelemetryPage, RowFractionsApplyToTheShorterOfTheTwoLists) {
    struct Case {
        std::size_t rows;
        std::vector<float> fractions;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {5, {0.1F, 0.2F, 0.3F}, {0.1F, 0.2F, 0.3F, 0.2F, 0.2F}},
        {3, {0.1F, 0.2F, 0.3F, 0.4F, 0.5F}, {0.1F, 0.2F, 0.3F}},
    };
    for (const auto& c : cases) {
        PageWindow w(testing::page_record(c.rows));
        w.update([&](TelemetryPage& p, auto& cx) { p.set_row_fractions(c.fractions, cx); });
        ASSERT_EQ(w.read().rows.size(), c.expected.size());
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_FLOAT_EQ(w.read().rows[i].height, c.expected[i]) << c.rows << " rows, " << i;
            // The height is held twice, in the row and in the stack that lays the rows out, and
            // the two must agree after a change.
            EXPECT_FLOAT_EQ(w.read().rows_stack.fractions[i], c.expected[i]);
        }
    }
}

// Gutters are stored by row view id in one map, but the page's rows and the side column take their
// maximum separately: the column's 31.5 must not widen the page's rows. The maximum starts from
// zero, so -4 alone gives 0, and 12 beside it gives 12.
TEST(TelemetryPage, TheWidestGutterOfAContainerWinsAndNegativeOnesNever) {
    PageWindow w(read_page(full_page));
    w.update([&](TelemetryPage& p, auto&) {
        p.axis_gutters[p.rows[0].view_id()] = -4.0F;
        p.axis_gutters[p.column_rows[0].view_id()] = 31.5F;
    });
    EXPECT_EQ(w.read().row_axis_gutter(), 0.0F);
    // Negative zero compares equal to zero, so the line above would let it through; the sign has
    // to be checked by itself.
    EXPECT_FALSE(std::signbit(w.read().row_axis_gutter()));
    EXPECT_EQ(w.read().column_axis_gutter(), 31.5F);
    w.update([&](TelemetryPage& p, auto&) { p.axis_gutters[p.rows[1].view_id()] = 12.0F; });
    EXPECT_EQ(w.read().row_axis_gutter(), 12.0F);
}

// The patches go to the window's page, while refreshes are counted on a second page. That page is
// built after the counting plot rows are installed and has a single row, so one refresh adds one
// to the count.
TEST(TelemetryPage, SettingsPatchesRefuseBadWidthsAndCoalesceTheirRefreshes) {
    auto refreshes = std::make_shared<int>(0);
    PageWindow w(testing::page_record(2));
    testing::install_stand_in_plot_rows(w.app, refreshes);
    auto counted = TelemetryPage::from_persisted(testing::page_record(1), w.app);
    // Not shown, the page is held open, as reading one of its widgets holds it: a hidden page's
    // refreshes are skipped.
    page_gate_register(counted.id(), counted.downgrade())
        ->hold_until(std::numeric_limits<std::uint64_t>::max());
    int changes = 0;
    auto subscription = w.app.subscribe<PageChanged>(
        w.page, [&](const auto&, const PageChanged&, kui::App&) { ++changes; });

    // The cases are zero, a negative number, one above the upper limit of 4096, and NaN, which
    // fails every ordered comparison and so slips past a check written as "refuse if too small or
    // too large".
    for (float bad : {0.0F, -1.0F, 4097.0F, std::numeric_limits<float>::quiet_NaN()}) {
        const auto refused = w.update([&](TelemetryPage& p, auto& cx) {
            return p.apply_settings_patch(Patch{.column_widths_rems = {{bad, 10.0F, 10.0F}}}, true,
                                          cx);
        });
        ASSERT_FALSE(refused.has_value()) << bad;
        EXPECT_EQ(refused.error().message,
                  "Column widths must be finite, positive and at most 4096 rem.");
    }
    // The page still has its starting width: no refused patch got as far as storing its value.
    EXPECT_EQ(w.read().layout.column_widths_rems[0], 21.928572F);

    // The third patch sets what the second has already set, so it reports false and sends no
    // event. That leaves two changes from three calls.
    w.update([&](TelemetryPage& p, auto& cx) {
        EXPECT_TRUE(p.apply_settings_patch(Patch{.show_sectors = false}, true, cx).value());
        EXPECT_TRUE(p.apply_settings_patch(Patch{.files_collapsed = true}, true, cx).value());
        EXPECT_FALSE(p.apply_settings_patch(Patch{.files_collapsed = true}, true, cx).value());
    });
    // Refreshes wait until the app runs its pending work, which is what lets several changes in
    // one update share a single one. Reading the counter before this call would be too early.
    w.test_app.run_until_parked();
    EXPECT_EQ(*refreshes, 1) << "two markings in one update cost one refresh";
    EXPECT_EQ(changes, 2);

    // The patch is taken and reports true, but with the flag off it neither sends PageChanged nor
    // asks for a refresh, so both counters keep their values.
    w.update([&](TelemetryPage& p, auto& cx) {
        EXPECT_TRUE(p.apply_settings_patch(Patch{.video_collapsed = true}, false, cx).value());
    });
    w.test_app.run_until_parked();
    EXPECT_EQ(*refreshes, 1) << "an unmarked change refreshes nothing";
    EXPECT_EQ(changes, 2);
    // The registry is not part of this page or window, so the entry, held open without an end, is
    // taken out by hand.
    page_gate_unregister(counted.id());
}

// A released page leaves the page gate's registry: it is no longer listed, its entry goes at the
// next registration, and a trace that outlived the page keeps the gate it held.
TEST(TelemetryPage, AReleasedPageLeavesThePageGate) {
    PageWindow w(testing::page_record(2));
    // Declared outside the block so that it outlives the page, as the gate held by a trace does.
    PageGateHandle held;
    kui::EntityId released = 0;
    {
        auto page = TelemetryPage::from_persisted(testing::page_record(1), w.app);
        released = page.id();
        held = page_gate_register(released, page.downgrade());
        ASSERT_TRUE(page_gate_lookup(released));
    }
    const auto listed = [&] {
        const auto pages = page_gate_pages();
        return std::any_of(pages.begin(), pages.end(), [&](const PageGateLookup& entry) {
            return entry.page.id() == released;
        });
    };
    // This has to come before the next registration. Afterwards the entry is gone anyway, and the
    // check would no longer show that a released page is left out of the list while its entry may
    // still be there.
    EXPECT_FALSE(listed());
    page_gate_register(w.page.id(), w.page.downgrade());
    EXPECT_FALSE(page_gate_lookup(released));
    ASSERT_TRUE(held);
    // The gate remains usable without its page and answers that the page is not active.
    EXPECT_FALSE(held->page_active());
    page_gate_unregister(w.page.id());
}

// The limit lies between 256 and 257 characters. Blank names and names with control characters are
// refused too, including U+0085, which is the two bytes C2 85 in UTF-8. In that literal the space
// after the escape is needed: without it, the c of the next word would be read as another hex
// digit.
TEST(TelemetryPage, RenamingTakesOnlyValidNames) {
    struct Case {
        std::string name;
        bool taken;
    };
    const std::vector<Case> cases = {
        {"Race", true}, {std::string(256, 'a'), true}, {std::string(257, 'a'), false},
        {"   ", false}, {"Tab\tname", false},          {"C1 \xC2\x85 control", false},
    };
    for (const auto& c : cases) {
        PageWindow w(testing::page_record(0));
        w.update([&](TelemetryPage& p, auto& cx) {
            p.renaming = true;
            p.commit_rename(c.name, cx);
        });
        EXPECT_EQ(w.read().name, c.taken ? c.name : "Laps") << c.name.size();
        // A refused name leaves the page in renaming mode, so the user can correct it; an accepted
        // one ends the mode.
        EXPECT_EQ(w.read().renaming, !c.taken) << c.name.size();
    }
    PageWindow idle(testing::page_record(0));
    idle.update([&](TelemetryPage& p, auto& cx) { p.commit_rename("Other", cx); });
    EXPECT_EQ(idle.read().name, "Laps") << "a page that is not being renamed keeps its name";
}

}  // namespace
}  // namespace kelvanor::desk
