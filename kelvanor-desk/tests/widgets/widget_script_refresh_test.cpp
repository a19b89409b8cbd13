// A library aggregation script edited on disk reaches the lap table columns, the stint lap values
// and the value widgets that use it, each reported once to the widget that owns the view, and the
// lap details metrics; a lap details metric saved with Current opens as Max. Value and table
// widgets of a page opened after the edit start with the edited script.

#include <gtest/gtest.h>

#include <fstream>

#include "kelvanor-desk-model/math_channels/library_lookups.hpp"
#include "kelvanor-desk-model/math_channels/library_scan.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk/lap_details/lap_details_table.hpp"
#include "kelvanor-desk/page/telemetry_widget_row.hpp"
#include "kelvanor-desk/widgets/saved_aggregation_choice.hpp"
#include "kelvanor-desk/widgets/stint/stint_view.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "kelvanor-desk/widgets/value/value_widget_view.hpp"
#include "support/plot_page_window.hpp"
#include "support/saved_script.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace wr = application::records::widgets;
namespace ss = application::records::script_settings;

// The extra text goes after the closing brace, so " -- edited" is a Luau comment: the source
// differs while the name and the result stay the same. The peak starts at minus infinity so that
// the first sample replaces it even when negative: samples -3, 7, 5 give 7.
std::string peak_script(std::string_view extra = "") {
    return "return { kind = 'aggregation', name = 'peak', description = 'd', "
           "init = function() return { peak = -math.huge } end, "
           "on_sample = function(state, s) if s.value > state.peak then state.peak = s.value end "
           "end, result = function(state) return state.peak end }" +
           std::string(extra);
}

// A script folder on disk holding the one file peak.luau. A test edits it with write() and sees
// the edit in the app only after putting a new registry() into the registry entity.
struct Library {
    testing::TemporaryFolder folder;
    // Replaces the whole file. The stream is a temporary that closes at the end of the statement,
    // so a scan that follows reads the full text; binary mode keeps the bytes equal to what the
    // tests compare with.
    void write(const std::string& text) {
        std::ofstream(folder.path() / "peak.luau", std::ios::binary) << text;
    }
    // Scans the folder anew on each call and builds its own script list. Two calls with no write
    // between them thus give registries of the same content in separate objects, which is what the
    // rescans without an edit rely on.
    MathChannelRegistry registry() {
        auto scanned = scan_library(folder.path(), {});
        EXPECT_TRUE(scanned) << scanned.error();
        MathChannelRegistry made;
        made.scripts = std::make_shared<const ScriptList>(scanned->scripts);
        made.aggregations = scanned->aggregations;
        return made;
    }
};

// Gives an empty string for a built-in kind such as mean, so a comparison with a script's text
// then fails as an ordinary expectation.
std::string source_of(const ss::SavedAggregation& saved) {
    const auto* script = std::get_if<telemetry::scripting::SharedScriptedAggregation>(&saved.value);
    return script ? *(*script)->source : std::string();
}

TEST(WidgetScriptRefresh, AnEditedLibraryScriptReachesTheTablesColumnsAndTheStintsLapValues) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    Library library;
    library.write(peak_script());
    const MathChannelRegistry first = library.registry();
    ASSERT_EQ(first.aggregations.size(), 1U);
    app.set_global(MathChannelRegistryEntity{.entity = app.new_entity_with(first)});
    // The saved form is taken from the first scan, so the widgets start with the same source as
    // the registry.
    const ss::SavedAggregation used =
        saved_aggregation_of(AggregationValue{first.aggregations[0].aggregation});

    wr::PersistedTableWidget table;
    // The script is the second aggregation, behind a built-in one, so the update has to find it at
    // index 1 and not just at the front.
    table.metrics.emplace_back().aggregations = {{wr::AggregationKind::mean}, used};
    // The sort column carries its own saved aggregation beside the metric's. Both must change
    // together, or the sort would name a script its metric no longer has.
    table.sort =
        wr::TableSort{.column = {wr::SavedMetricSortColumn{.metric_index = 0, .aggregation = used}},
                      .direction = wr::SortDirection::descending};
    wr::PersistedStintWidget stint;
    stint.axes.emplace_back().channels.emplace_back().value = used;
    auto table_view = widgets::TableView::create(app, table);
    auto stint_view = widgets::StintView::create(app, stint);
    // One counter serves both views. It cannot tell which of them reported, so the source checks
    // at the end show that each one changed.
    int reported = 0;
    app.update(table_view, [&](widgets::TableView& v, auto&) {
        v.set_on_saved_change([&](const auto&, kui::App&) { ++reported; });
    });
    app.update(stint_view, [&](widgets::StintView& v, auto&) {
        v.set_on_saved_change([&](const auto&, kui::App&) { ++reported; });
    });

    // A rescan that finds nothing new changes nothing.
    app.update(app.global<MathChannelRegistryEntity>().entity,
               [&](MathChannelRegistry& r, auto& cx) {
                   r = library.registry();
                   cx.notify();
               });
    test.run_until_parked();
    // The registry was replaced and its observers notified, yet the script's text is the same, so
    // neither widget may report a change to save.
    EXPECT_EQ(reported, 0);

    library.write(peak_script(" -- edited"));
    app.update(app.global<MathChannelRegistryEntity>().entity,
               [&](MathChannelRegistry& r, auto& cx) {
                   r = library.registry();
                   cx.notify();
               });
    test.run_until_parked();
    // One report from the table and one from the stint make 2. The table holds the script in two
    // places, its metric and its sort, and a report for each would make 3.
    EXPECT_EQ(reported, 2) << "each widget is told once";
    const auto& saved_table = table_view.read(app).saved();
    EXPECT_EQ(source_of(saved_table.metrics[0].aggregations[1]), peak_script(" -- edited"));
    EXPECT_EQ(
        source_of(std::get<wr::SavedMetricSortColumn>(saved_table.sort->column.value).aggregation),
        peak_script(" -- edited"))
        << "the sort follows its aggregation";
    EXPECT_EQ(source_of(stint_view.read(app).saved().axes[0].channels[0].value),
              peak_script(" -- edited"));
}

TEST(WidgetScriptRefresh, AnEditedLibraryScriptReachesTheValueWidgetOnce) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    Library library;
    library.write(peak_script());
    const MathChannelRegistry first = library.registry();
    ASSERT_EQ(first.aggregations.size(), 1U);
    app.set_global(MathChannelRegistryEntity{.entity = app.new_entity_with(first)});
    wr::PersistedValueWidget value;
    value.aggregation = saved_aggregation_of(AggregationValue{first.aggregations[0].aggregation});
    auto view = widgets::ValueWidgetView::create(app, value);
    int reported = 0;
    app.update(view, [&](widgets::ValueWidgetView& v, auto&) {
        v.set_on_saved_change([&](const auto&, kui::App&) { ++reported; });
    });
    // Puts a fresh scan into the registry and runs the waiting tasks, so the counter can be read
    // as soon as this returns.
    const auto rescan = [&] {
        app.update(app.global<MathChannelRegistryEntity>().entity,
                   [&](MathChannelRegistry& r, auto& cx) {
                       r = library.registry();
                       cx.notify();
                   });
        test.run_until_parked();
    };
    rescan();
    EXPECT_EQ(reported, 0) << "a rescan that finds nothing new changes nothing";
    library.write(peak_script(" -- edited"));
    rescan();
    // The count runs on from the first rescan, so 1 means that only the edit was reported, and
    // once.
    EXPECT_EQ(reported, 1);
    EXPECT_EQ(source_of(view.read(app).saved().aggregation), peak_script(" -- edited"));
}

TEST(WidgetScriptRefresh, WidgetsOfAPageOpenedAfterAnEditStartWithTheLibrarysScript) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    Library library;
    library.write(peak_script());
    const MathChannelRegistry first = library.registry();
    ASSERT_EQ(first.aggregations.size(), 1U);
    // Taken before the file is rewritten, so the records below hold the old source while the
    // registry set afterwards holds the edited one.
    const ss::SavedAggregation used =
        saved_aggregation_of(AggregationValue{first.aggregations[0].aggregation});
    // The library changed after the page was saved and before it is opened: no view saw it.
    library.write(peak_script(" -- edited"));
    app.set_global(MathChannelRegistryEntity{.entity = app.new_entity_with(library.registry())});

    wr::PersistedValueWidget value;
    value.aggregation = used;
    wr::PersistedTableWidget table;
    table.metrics.emplace_back().aggregations = {used};
    application::records::workspace_document::PersistedTelemetryWidgetRow row;
    row.height = 1.0F;
    for (auto widget :
         {application::records::workspace_document::PersistedTelemetryWidget{value},
          application::records::workspace_document::PersistedTelemetryWidget{table}}) {
        // The wrapper serves only to set the width on the saved form, which is then what goes into
        // the row. Two widgets of 0.5 add up to the full 1.0.
        TelemetryWidget sized{widget};
        sized.set_width(0.5F);
        row.widgets.push_back(sized.saved);
    }
    PersistedTelemetryPage record;
    record.name = "Widgets";
    record.rows.push_back({std::move(row)});
    const auto page = TelemetryPage::from_persisted(record, app);
    const auto handle = testing::open_plot_page_window(app, page, {1200, 800});
    // The window is drawn and the waiting tasks are run before the widgets' content is looked at.
    test.draw(handle);
    test.run_until_parked();

    const auto& rows = page.read(app).rows;
    ASSERT_EQ(rows.size(), 1U);
    ASSERT_TRUE(rows[0].widgets);
    const auto& widgets = rows[0].widgets->read(app).widgets;
    ASSERT_EQ(widgets.size(), 2U);
    const auto& shown_value = widgets[0].read(app);
    const auto& shown_table = widgets[1].read(app);
    // Widgets keep the order they were added in, value first and table second; std::get throws if
    // the saved form is of the other kind.
    EXPECT_EQ(source_of(std::get<wr::PersistedValueWidget>(shown_value.saved.value).aggregation),
              peak_script(" -- edited"));
    EXPECT_EQ(
        source_of(
            std::get<wr::PersistedTableWidget>(shown_table.saved.value).metrics[0].aggregations[0]),
        peak_script(" -- edited"));
    // The views draw what the widgets save.
    ASSERT_TRUE(shown_value.content && shown_table.content);
    const auto value_view = shown_value.content->downcast<widgets::ValueWidgetView>();
    const auto table_view = shown_table.content->downcast<widgets::TableView>();
    ASSERT_TRUE(value_view && table_view);
    EXPECT_EQ(source_of(value_view->read(app).saved().aggregation), peak_script(" -- edited"));
    EXPECT_EQ(source_of(table_view->read(app).saved().metrics[0].aggregations[0]),
              peak_script(" -- edited"));
}

TEST(WidgetScriptRefresh, AnEditedLibraryScriptReachesTheLapDetailsMetricsWhenTheTableOpens) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    install_lap_details_preferences(app);
    Library library;
    library.write(peak_script());
    app.set_global(MathChannelRegistryEntity{.entity = app.new_entity_with(library.registry())});
    // A copy is changed and then put back as a whole, as the held preferences are not edited in
    // place.
    SavedLapDetailsPreferences saved = *lap_details_preferences(app);
    saved.metrics.at(0).aggregation =
        saved_aggregation_of(AggregationValue{library.registry().aggregations.at(0).aggregation});
    replace_lap_details_preferences(app, saved);
    const auto rescan = [&] {
        app.update(app.global<MathChannelRegistryEntity>().entity,
                   [&](MathChannelRegistry& r, auto& cx) {
                       r = library.registry();
                       cx.notify();
                   });
        test.run_until_parked();
    };
    // Fetches the preferences on each call, so it gives the source held now and not one from
    // before an edit.
    const auto shown_source = [&] {
        return source_of(lap_details_preferences(app)->metrics.at(0).aggregation);
    };
    // Edited while no table is open: the table brings it up to date as it opens.
    library.write(peak_script(" -- first edit"));
    rescan();
    // The rescan has brought the edit into the registry, but with no table open the preferences
    // keep the old source.
    EXPECT_EQ(shown_source(), peak_script());
    // The table stays in a variable to the end of the test, because the second edit must arrive
    // while it is open.
    const auto table = make_lap_details_table({}, false, 0, app);
    EXPECT_EQ(shown_source(), peak_script(" -- first edit"));
    // While it is open, every edit reaches it.
    library.write(peak_script(" -- second edit"));
    rescan();
    EXPECT_EQ(shown_source(), peak_script(" -- second edit"));
    (void)table;
}

// Current has no meaning over a whole lap: opening the table turns such a saved metric into Max,
// and leaves the others and a script the library no longer holds as they were saved.
TEST(WidgetScriptRefresh, ALapDetailsMetricSavedWithCurrentOpensAsMax) {
    kui::TestApp test;
    kui::App& app = test.app();
    testing::install_plot_state(app);
    install_lap_details_preferences(app);
    Library library;
    library.write(peak_script());
    app.set_global(MathChannelRegistryEntity{.entity = app.new_entity_with(library.registry())});
    SavedLapDetailsPreferences saved = *lap_details_preferences(app);
    // Added entries are copies of the first metric, so each is complete and only its aggregation
    // needs replacing; a longer list would be cut to three.
    saved.metrics.resize(3, saved.metrics.at(0));
    saved.metrics[0].aggregation = {wr::AggregationKind::current};
    saved.metrics[1].aggregation = {wr::AggregationKind::mean};
    // This script is never written to the library folder, which holds only peak.luau, so no scan
    // can find it.
    const auto gone =
        testing::saved_script({.name = "Gone", .source = "return {}", .file_name = "gone.luau"});
    saved.metrics[2].aggregation = {gone};
    replace_lap_details_preferences(app, saved);
    const auto table = make_lap_details_table({}, false, 0, app);
    // Keeps the preferences alive while metrics refers into them.
    const SharedLapDetailsPreferences held = lap_details_preferences(app);
    const auto& metrics = held->metrics;
    ASSERT_EQ(metrics.size(), 3u);
    EXPECT_EQ(std::get<wr::AggregationKind>(metrics[0].aggregation.value),
              wr::AggregationKind::max);
    EXPECT_EQ(std::get<wr::AggregationKind>(metrics[1].aggregation.value),
              wr::AggregationKind::mean);
    // The saved source is still there in full, so a script missing from the library is neither
    // dropped nor replaced by a built-in kind.
    EXPECT_EQ(
        *std::get<telemetry::scripting::SharedScriptedAggregation>(metrics[2].aggregation.value)
             ->source,
        "return {}");
    (void)table;
}

}  // namespace
}  // namespace kelvanor::desk
