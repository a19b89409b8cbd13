#include "kelvanor-desk/bridge/object_settings.hpp"

#include "kelvanor-desk/bridge/workspace_areas.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "bridge/script_library_fixture.hpp"
#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/settings_feature.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/uuid.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/main/global_maps_config.hpp"
#include "kelvanor-desk/page/telemetry_page.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "laps/circuit_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

std::unique_ptr<application::SettingsFeature> feature_of(std::string_view id) {
    for (const auto& target : application::settings_targets()) {
        if (target.id == id)
            return std::make_unique<application::SettingsFeature>(target);
    }
    return nullptr;
}

// The first published object of the feature, as `inspect` lists it.
Json first_object(DeskBridgeWindow& w, std::string_view id) {
    auto listed =
        feature_of(id)->read_operation("inspect", w.document("workspace"), Json::object());
    EXPECT_TRUE(listed) << id;
    if (!listed || (*listed)["objects"].empty())
        return nullptr;
    return (*listed)["objects"][0];
}

// The published object of the feature with this id, as `inspect` lists it.
Json published_object(DeskBridgeWindow& w, std::string_view feature, const std::string& id) {
    auto listed =
        feature_of(feature)->read_operation("inspect", w.document("workspace"), Json::object());
    EXPECT_TRUE(listed) << feature;
    if (listed) {
        for (const Json& object : (*listed)["objects"])
            if (object["id"] == id)
                return object;
    }
    return nullptr;
}

Json page_record(DeskBridgeWindow& w) {
    return application::write_value<application::Record<PersistedTelemetryPage>>(
        w.page(0).read(w.app).to_persisted(w.app));
}

// The saved object with this id anywhere in the page's record.
const Json* find_by_id(const Json& node, const std::string& id) {
    if (node.is_object() && node.contains("id") && node["id"] == id)
        return &node;
    if (node.is_structured()) {
        for (const auto& item : node) {
            if (const Json* found = find_by_id(item, id))
                return found;
        }
    }
    return nullptr;
}

// The page's axes, traces and widgets are published with their settings, and a configure
// through the feature changes the saved object the page draws, as a change of the workspace;
// undo and redo restore each side.
TEST(ObjectSettings, ConfigureChangesThePageObjectAndUndoRestoresIt) {
    DeskBridgeWindow w;
    int recorded = 0;
    w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) { ++recorded; }});
    struct Case {
        const char* feature;
        Json settings;
    };
    const std::vector<Case> cases = {
        {"plot_axis", {{"name", "Velocity"}, {"logarithmic", true}}},
        {"plot_trace", {{"line_style", "Dashed"}, {"fill_opacity", 0.25}}},
    };
    for (const Case& c : cases) {
        const Json object = first_object(w, c.feature);
        ASSERT_TRUE(object.is_object()) << c.feature << " has no published object";
        const std::string id = object["id"];
        const Json before = *find_by_id(page_record(w), id);

        recorded = 0;
        const auto done =
            w.run(*feature_of(c.feature), "configure", {{"target", id}, {"settings", c.settings}});
        ASSERT_TRUE(done.ok()) << c.feature << ": " << done.message();
        EXPECT_EQ(recorded, 1) << c.feature << ": a step of the workspace history, saved soon";
        const Json record = page_record(w);
        const Json* changed = find_by_id(record, id);
        ASSERT_NE(changed, nullptr) << c.feature;
        for (const auto& [key, value] : c.settings.items())
            EXPECT_EQ((*changed)[key], value) << c.feature << " " << key;
        EXPECT_EQ(first_object(w, c.feature)["settings"], done.summary["forward"]["after"])
            << c.feature << ": the publication shows the change";

        const auto undone = w.replay(*feature_of(c.feature), "configure", done.summary["inverse"]);
        ASSERT_TRUE(undone.ok()) << c.feature << ": " << undone.message();
        EXPECT_EQ(*find_by_id(page_record(w), id), before) << c.feature;

        const auto redone = w.replay(*feature_of(c.feature), "configure", done.summary["forward"]);
        ASSERT_TRUE(redone.ok()) << c.feature << ": " << redone.message();
        ASSERT_TRUE(w.replay(*feature_of(c.feature), "configure", done.summary["inverse"]).ok());
    }
}

// Settings asked for as they already stand change nothing: the commit reports no change and the
// page is neither written again nor made a step of the workspace history.
TEST(ObjectSettings, AConfigureOfTheSettingsAsTheyStandLeavesThePageUntouched) {
    DeskBridgeWindow w;
    int recorded = 0;
    w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) { ++recorded; }});
    const Json object = first_object(w, "plot_axis");
    ASSERT_TRUE(object.is_object());
    int page_notices = 0;
    auto observing = w.app.observe(
        w.page(0), [&](const kui::Entity<TelemetryPage>&, kui::App&) { ++page_notices; });
    const Json before = page_record(w);
    const std::uint64_t revision = workspace_revision_now(w.app);
    const auto done =
        w.run(*feature_of("plot_axis"), "configure",
              {{"target", object["id"]}, {"settings", {{"name", object["settings"]["name"]}}}});
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_FALSE(done.result->changed);
    EXPECT_EQ(done.result->revision, revision);
    EXPECT_EQ(page_notices, 0) << "the page was written again";
    EXPECT_EQ(recorded, 0);
    EXPECT_EQ(page_record(w), before);
}

// A page loaded past the 524,288 bytes of a page document (here by a detector's long script
// name) is not changed through its settings: the change is refused for its size and writes
// nothing.
TEST(ObjectSettings, AConfigureOnAPagePastTheDocumentBoundIsRefused) {
    DeskBridgeWindow w;
    w.app.update(w.page(0), [](TelemetryPage& page, auto& cx) {
        page.events.detectors.push_back(
            {.script_name = std::string(530'000, 'a') + ".lua", .enabled = true});
        cx.notify();
    });
    w.settle();
    const Json object = first_object(w, "plot_axis");
    ASSERT_TRUE(object.is_object());
    const Json before = page_record(w);
    ASSERT_GT(before.dump().size(), 524'288U);
    const auto refused = w.run(*feature_of("plot_axis"), "configure",
                               {{"target", object["id"]}, {"settings", {{"name", "Velocity"}}}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().code, application::ErrorCode::limit_exceeded);
    EXPECT_EQ(refused.message(),
              "Result exceeds the response limit; paginate or narrow the request.");
    EXPECT_EQ(page_record(w), before);
}

// A stint and a lap table keep their settings in another shape than their saved form: the
// assistant sees and changes them through the kind's own checks, which keep the widget's
// channels and metrics; a change the checks refuse writes nothing.
TEST(ObjectSettings, StintAndTableSettingsAreConfiguredThroughTheirKindsChecks) {
    DeskBridgeWindow w;
    namespace wr = application::records::widgets;
    wr::PersistedStintWidget stint;
    stint.name = "Stint";
    stint.axes.emplace_back().channels.emplace_back();
    wr::PersistedTableWidget table;
    table.name = "Laps";
    table.metrics.emplace_back().aggregations = {{wr::AggregationKind::mean}};
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, {stint}, cx);
        p.add_widget_at(std::nullopt, {table}, cx);
    });
    struct Case {
        const char* feature;
        Json settings;
        std::string saved_key;
        Json saved_value;
    };
    const std::vector<Case> cases = {
        {"widget_stint", {{"show", "per_lap"}}, "show", "per_lap"},
        {"widget_table", {{"name", "Best laps"}}, "name", "Best laps"},
        {"widget_table", {{"scope", "all"}}, "scope", "all"},
    };
    for (const Case& c : cases) {
        const Json object = first_object(w, c.feature);
        ASSERT_TRUE(object.is_object()) << c.feature << " has no published object";
        const std::string id = object["id"];
        const Json before = *find_by_id(page_record(w), id);
        const auto done =
            w.run(*feature_of(c.feature), "configure", {{"target", id}, {"settings", c.settings}});
        ASSERT_TRUE(done.ok()) << c.feature << ": " << done.message();
        const Json record = page_record(w);
        const Json* changed = find_by_id(record, id);
        ASSERT_NE(changed, nullptr);
        EXPECT_EQ((*changed)[c.saved_key], c.saved_value) << c.feature;
        EXPECT_EQ((*changed).contains("axes"), before.contains("axes")) << c.feature;
        EXPECT_EQ((*changed).value("metrics", Json()), before.value("metrics", Json()))
            << c.feature << ": the metrics stay";
        const auto undone = w.replay(*feature_of(c.feature), "configure", done.summary["inverse"]);
        ASSERT_TRUE(undone.ok()) << c.feature << ": " << undone.message();
        EXPECT_EQ(*find_by_id(page_record(w), id), before) << c.feature;
    }
    // A table's columns follow its metrics: one column more is refused.
    const Json listed = first_object(w, "widget_table");
    Json columns = listed["settings"]["columns"];
    columns.push_back(columns[0]);
    const auto more = w.run(*feature_of("widget_table"), "configure",
                            {{"target", listed["id"]}, {"settings", {{"columns", columns}}}});
    ASSERT_FALSE(more.ok());
    EXPECT_EQ(more.message(), "Table columns changed.");
    // `current` gives a stint no value per lap: refused, nothing written.
    const Json object = first_object(w, "widget_stint");
    Json axes = object["settings"]["axes"];
    axes[0]["values"][0] = "current";
    const Json before = *find_by_id(page_record(w), object["id"]);
    const auto refused = w.run(*feature_of("widget_stint"), "configure",
                               {{"target", object["id"]}, {"settings", {{"axes", axes}}}});
    EXPECT_FALSE(refused.ok());
    EXPECT_EQ(*find_by_id(page_record(w), object["id"]), before);
}

// An events widget publishes its rules, scope and source as the events settings and takes a
// change of them into its saved filter; rules the filter checks refuse write nothing.
TEST(ObjectSettings, AnEventsWidgetIsConfiguredThroughItsFilter) {
    DeskBridgeWindow w;
    namespace wr = application::records::widgets;
    wr::PersistedEventsWidget events;
    events.filter.scope = wr::EventScope::SelectedLaps;
    events.filter.source = 1;
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, {events}, cx);
    });
    w.settle();
    const Json object = first_object(w, "widget_events");
    ASSERT_TRUE(object.is_object()) << "the events widget is published";
    EXPECT_EQ(object["settings"]["scope"], "SelectedLaps");
    EXPECT_EQ(object["settings"]["source"], "recorded");
    EXPECT_EQ(object["settings"]["filters"], Json::array());
    const std::string id = object["id"];

    const Json rule = {{"types", Json::array({"Lockup"})}, {"text", "T1"}};
    const auto done = w.run(
        *feature_of("widget_events"), "configure",
        {{"target", id}, {"settings", {{"filters", Json::array({rule})}, {"source", "all"}}}});
    ASSERT_TRUE(done.ok()) << done.message();
    const Json record = page_record(w);
    const Json* changed = find_by_id(record, id);
    ASSERT_NE(changed, nullptr);
    EXPECT_EQ((*changed)["filter"]["source"], 0);
    EXPECT_EQ((*changed)["filter"]["scope"], "SelectedLaps");
    ASSERT_EQ((*changed)["filter"]["event"].size(), 1U);
    EXPECT_EQ((*changed)["filter"]["event"][0]["types"], Json::array({"Lockup"}));

    const Json before = *changed;
    const Json crossed = {
        {"types", Json::array()}, {"text", ""}, {"min_value", 5.0}, {"max_value", 1.0}};
    const auto refused =
        w.run(*feature_of("widget_events"), "configure",
              {{"target", id}, {"settings", {{"filters", Json::array({crossed})}}}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(), "The minimum event value cannot exceed the maximum.");
    EXPECT_EQ(*find_by_id(page_record(w), id), before);
}

// A track map turns its satellite background on only over a loaded track with the map service
// on: otherwise the change is refused and nothing of it is written; turning it off always works.
TEST(ObjectSettings, ATrackMapTurnsItsSatelliteOnOnlyWithATrackAndTheMapService) {
    DeskBridgeWindow w;
    application::records::widgets::PersistedTrackMapWidget map;
    map.name = "Map";
    map.value_min_auto = true;
    map.value_max_auto = true;
    map.band_opacity = 0.6F;
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, {map}, cx);
    });
    const Json object = published_object(w, "widget_track_map", map.id.to_string());
    ASSERT_TRUE(object.is_object());
    const std::string id = object["id"];
    const auto configure = [&](Json settings) {
        return w.run(*feature_of("widget_track_map"), "configure",
                     {{"target", id}, {"settings", std::move(settings)}});
    };
    const Json before = *find_by_id(page_record(w), id);
    const auto refused = configure({{"satellite_visible", true}, {"name", "Imagery"}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(),
              "Satellite imagery requires a loaded track and enabled map service.");
    EXPECT_EQ(*find_by_id(page_record(w), id), before) << "nothing of the change is written";
    const auto renamed = configure({{"satellite_visible", false}, {"name", "Imagery"}});
    ASSERT_TRUE(renamed.ok()) << renamed.message();
    EXPECT_EQ((*find_by_id(page_record(w), id))["name"], "Imagery");

    // A track alone is not enough; with the map service on as well imagery is turned on.
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track(
                                            telemetry::testing::CircuitSpec{}),
                                        .source_path = std::nullopt},
                           false, false, w.app);
    EXPECT_FALSE(configure({{"satellite_visible", true}}).ok());
    // Switched off on the command line there is no map service; an address that cannot answer
    // is still one, whose failures show under the map.
    w.app.set_global(GlobalMapsConfig::from_cli("http://127.0.0.1:9", 0, 180, 20, true));
    EXPECT_FALSE(configure({{"satellite_visible", true}}).ok());
    w.app.set_global(GlobalMapsConfig::from_cli("", 0, 180, 20, false));
    const auto shown = configure({{"satellite_visible", true}});
    ASSERT_TRUE(shown.ok()) << shown.message();
    EXPECT_EQ((*find_by_id(page_record(w), id))["satellite_visible"], true);
}

// A saved map may hold the older single switch for both automatic bounds, or no switch at all:
// it is still published with each bound's switch as the map draws it, and can be configured.
TEST(ObjectSettings, ATrackMapWithoutItsOwnBoundSwitchesIsPublishedAndConfigured) {
    struct Case {
        const char* name;
        std::optional<bool> both, min, max;
        bool min_auto, max_auto;
    };
    const std::vector<Case> cases = {
        {"no switch", std::nullopt, std::nullopt, std::nullopt, true, true},
        {"the older switch alone", false, std::nullopt, std::nullopt, false, false},
        {"one bound's own switch over the older one", true, false, std::nullopt, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DeskBridgeWindow w;
        application::records::widgets::PersistedTrackMapWidget map;
        map.name = "Map";
        map.value_auto = c.both;
        map.value_min_auto = c.min;
        map.value_max_auto = c.max;
        // A bound that does not follow the data is this one.
        map.value_min = 0.0F;
        map.value_max = 100.0F;
        w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.add_widget_at(std::nullopt, {map}, cx);
        });
        const std::string id = map.id.to_string();
        const Json object = published_object(w, "widget_track_map", id);
        ASSERT_TRUE(object.is_object()) << "the map is published";
        EXPECT_EQ(object["settings"]["value_min_auto"], c.min_auto);
        EXPECT_EQ(object["settings"]["value_max_auto"], c.max_auto);
        const auto renamed = w.run(*feature_of("widget_track_map"), "configure",
                                   {{"target", id}, {"settings", {{"name", "Renamed"}}}});
        ASSERT_TRUE(renamed.ok()) << renamed.message();
        EXPECT_EQ((*find_by_id(page_record(w), id))["name"], "Renamed");
    }
}

// A change that turns imagery on is first held to the map as it stands: when a setting it
// affects has moved, or a setting it writes does not read, that is the answer, not the missing
// track. Nothing is written either way.
TEST(ObjectSettings, ATrackMapChangeThatNoLongerAppliesIsRefusedBeforeImageryIsAskedFor) {
    DeskBridgeWindow w;
    application::records::widgets::PersistedTrackMapWidget map;
    map.name = "Map";
    map.value_min_auto = true;
    map.value_max_auto = true;
    map.band_opacity = 0.6F;
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, {map}, cx);
    });
    const std::string id = map.id.to_string();
    const Json settings = published_object(w, "widget_track_map", id)["settings"];
    ASSERT_TRUE(settings.is_object());
    const Json before = *find_by_id(page_record(w), id);
    const std::uint64_t revision = w.document("workspace")["revision"];
    auto feature = feature_of("widget_track_map");
    auto staged = feature->prepare_commit(
        w.published(),
        {.feature = "widget_track_map",
         .operation = "configure",
         .arguments = {{"expected_revision", revision},
                       {"target", id},
                       {"settings", {{"satellite_visible", true}, {"name", "Sat"}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    const auto prepared = staged->attached.as<application::SettingsChange>();
    ASSERT_TRUE(prepared);

    using Edit = std::function<void(application::SettingsChange&)>;
    struct Case {
        const char* name;
        Edit edit;
        application::ErrorCode code;
        std::string message;  // empty: the reader's own text
    };
    const std::vector<Case> cases = {
        {"the name moved since", [](auto& change) { change.before["name"] = "Renamed"; },
         application::ErrorCode::conflict, "An affected setting changed after this action."},
        {"a legend flag that does not read",
         [&](auto& change) {
             change.before["show_legend"] = settings["show_legend"];
             change.after["show_legend"] = "yes";
             change.fields.push_back("show_legend");
         },
         application::ErrorCode::invalid_arguments, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        application::SettingsChange change = *prepared;
        c.edit(change);
        const auto refused = w.commit(
            {.feature = "widget_track_map",
             .operation = "configure",
             .expected_revision = revision,
             .prepared = application::StagedChange{
                 staged->summary,
                 application::Payload::of(
                     std::make_shared<const application::SettingsChange>(std::move(change)))}});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, c.code) << refused.error().message;
        if (!c.message.empty()) {
            EXPECT_EQ(refused.error().message, c.message);
        }
        EXPECT_EQ(*find_by_id(page_record(w), id), before);
    }
}

// A scatter's settings mirror its X axis and first Y axis in flat fields: a flat change reaches
// the axis, each Y axis keeps its channel, and Y axes that are not one per Y channel are refused.
TEST(ObjectSettings, AScatterIsConfiguredThroughItsAxes) {
    DeskBridgeWindow w;
    const Json object = first_object(w, "widget_scatter");
    ASSERT_TRUE(object.is_object()) << "the page's scatter is published";
    const std::string id = object["id"];
    const Json before = *find_by_id(page_record(w), id);
    ASSERT_EQ(before["y_axes"].size(), 1U);
    EXPECT_EQ(object["settings"]["y_min"], before["y_axes"][0]["axis"]["min"]);
    EXPECT_EQ(object["settings"]["x_max"], before["x_axis"]["max"]);

    const auto done = w.run(*feature_of("widget_scatter"), "configure",
                            {{"target", id}, {"settings", {{"y_min", -3.0}, {"name", "Grip"}}}});
    ASSERT_TRUE(done.ok()) << done.message();
    const Json changed = *find_by_id(page_record(w), id);
    EXPECT_EQ(changed["name"], "Grip");
    EXPECT_EQ(changed["y_axes"][0]["axis"]["min"], -3.0);
    EXPECT_EQ(changed["y_axes"][0]["channel"], before["y_axes"][0]["channel"]);
    EXPECT_EQ(changed["x_axis"], before["x_axis"]);

    Json axes = first_object(w, "widget_scatter")["settings"]["y_axes"];
    axes.push_back(axes[0]);
    const auto refused = w.run(*feature_of("widget_scatter"), "configure",
                               {{"target", id}, {"settings", {{"y_axes", axes}}}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(),
              "The scatter's Y axes changed. Read its settings again; give "
              "one entry in y_axes per Y channel.");
    EXPECT_EQ(*find_by_id(page_record(w), id), changed);

    const auto undone =
        w.replay(*feature_of("widget_scatter"), "configure", done.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(*find_by_id(page_record(w), id), before);
}

// A widget as it is added leaves settings that hold their defaults out of its saved form (a
// histogram its lap and colour choices, a track map its band opacity while it has none): it is
// published all the same, a change reaches the saved widget, and undo restores the saved form.
TEST(ObjectSettings, AWidgetLeavingDefaultsOutOfItsSavedFormIsPublishedAndConfigured) {
    namespace wr = application::records::widgets;
    struct Case {
        const char* feature;
        saved::PersistedTelemetryWidget widget;
        std::string id;
        const char* left_out;
        Json published;
        Json change;
    };
    wr::PersistedHistogramWidget histogram;
    histogram.name = std::make_shared<const std::string>("Speed");
    histogram.buckets = 20;
    wr::PersistedTrackMapWidget map;
    map.name = "Map";
    map.value_min_auto = true;
    map.value_max_auto = true;
    const std::vector<Case> cases = {
        {"widget_histogram",
         {histogram},
         histogram.id.to_string(),
         "laps",
         {{"laps", "selected"}, {"color_by", "lap"}, {"buckets", 20}},
         {{"buckets", 10}, {"color_by", "outing"}}},
        {"widget_track_map",
         {map},
         map.id.to_string(),
         "band_opacity",
         {{"band_opacity", nullptr}, {"name", "Map"}},
         {{"name", "Circuit"}, {"show_legend", true}}},
    };
    for (const Case& c : cases) {
        DeskBridgeWindow w;
        w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.add_widget_at(std::nullopt, c.widget, cx);
        });
        w.settle();
        const Json object = published_object(w, c.feature, c.id);
        ASSERT_TRUE(object.is_object()) << c.feature << " is published";
        for (const auto& [key, value] : c.published.items())
            EXPECT_EQ(object["settings"][key], value) << c.feature << " " << key;
        const std::string& id = c.id;
        const Json before = *find_by_id(page_record(w), id);
        ASSERT_FALSE(before.contains(c.left_out)) << c.feature;

        const auto done =
            w.run(*feature_of(c.feature), "configure", {{"target", id}, {"settings", c.change}});
        ASSERT_TRUE(done.ok()) << c.feature << ": " << done.message();
        const Json changed = *find_by_id(page_record(w), id);
        for (const auto& [key, value] : c.change.items())
            EXPECT_EQ(changed[key], value) << c.feature << " " << key;
        EXPECT_EQ(changed["channel"], before["channel"]) << c.feature;

        const auto undone = w.replay(*feature_of(c.feature), "configure", done.summary["inverse"]);
        ASSERT_TRUE(undone.ok()) << c.feature << ": " << undone.message();
        EXPECT_EQ(*find_by_id(page_record(w), id), before) << c.feature;
    }
}

// An assistant's table column takes a library aggregation script the table did not hold: bound
// against the program's script library and saved whole; a stale source revision is refused.
TEST(ObjectSettings, ATableColumnTakesALibraryScriptBoundAgainstTheLibrary) {
    DeskBridgeWindow w;
    namespace wr = application::records::widgets;
    const std::string source = R"(return { kind = "aggregation", name = "Peak",
  init = function(inputs) return { peak = -math.huge } end,
  on_sample = function(state, s, inputs) if s.value > state.peak then state.peak = s.value end end,
  result = function(state, inputs) return state.peak end })";
    MathChannelRegistry registry;
    registry.scripts = testing::one_script_library("aggregations/peak.luau", source,
                                                   telemetry::scripting::ScriptKind::Aggregation);
    w.app.set_global(MathChannelRegistryEntity{
        .entity = w.app.new_entity_with<MathChannelRegistry>(std::move(registry))});
    wr::PersistedTableWidget table;
    table.name = "Laps";
    table.metrics.emplace_back().aggregations = {{wr::AggregationKind::mean}};
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, {table}, cx);
    });
    const Json listed = first_object(w, "widget_table");
    const std::string id = listed["id"];
    const auto with_script = [&](std::string revision) {
        Json columns = listed["settings"]["columns"];
        columns[0]["aggregations"].push_back(
            {{"script", "aggregations/peak.luau"}, {"script_revision", std::move(revision)}});
        return w.run(*feature_of("widget_table"), "configure",
                     {{"target", id}, {"settings", {{"columns", columns}}}});
    };
    const auto stale = with_script(std::string(64, '0'));
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.message(), "The script source changed. Read and validate it before retrying.");

    const auto done = with_script(testing::source_revision(source));
    ASSERT_TRUE(done.ok()) << done.message();
    const Json saved = *find_by_id(page_record(w), id);
    ASSERT_EQ(saved["metrics"][0]["aggregations"].size(), 2U);
    EXPECT_EQ(saved["metrics"][0]["aggregations"][1]["script"]["source"], source);

    // Read back, the column's script names the revision of the source the table holds, and
    // the settings as read configure the table without a change.
    const Json read = first_object(w, "widget_table")["settings"];
    EXPECT_EQ(read["columns"][0]["aggregations"][1]["script_revision"],
              testing::source_revision(source));
    const auto again =
        w.run(*feature_of("widget_table"), "configure", {{"target", id}, {"settings", read}});
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_EQ(*find_by_id(page_record(w), id), saved);
}

// A configure staged before the user changed the object is refused and changes nothing.
TEST(ObjectSettings, AConfigureStagedBeforeAUserChangeIsRefused) {
    DeskBridgeWindow w;
    const Json object = first_object(w, "plot_axis");
    ASSERT_TRUE(object.is_object());
    const Json workspace = w.document("workspace");
    auto feature = feature_of("plot_axis");
    auto staged = feature->prepare_commit(
        w.published(), {.feature = "plot_axis",
                        .operation = "configure",
                        .arguments = {{"expected_revision", workspace["revision"]},
                                      {"target", object["id"]},
                                      {"settings", {{"name", "Late"}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    w.app.update(w.page(0), [](TelemetryPage& p, auto& cx) {
        p.show_sectors = !p.show_sectors;
        cx.notify();
    });
    const auto refused = w.commit({.feature = "plot_axis",
                                   .operation = "configure",
                                   .expected_revision = workspace["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The object changed; inspect it before retrying.");
    EXPECT_NE((*find_by_id(page_record(w), object["id"]))["name"], "Late");
}

// A change staged before another change configured the same page, or before a change of the
// page's layout, meets the revision conflict with both revisions. Neither writes anything.
TEST(ObjectSettings, AConfigureStagedBeforeAnotherChangeMeetsTheRevisionConflict) {
    DeskBridgeWindow w;
    const Json object = first_object(w, "plot_axis");
    ASSERT_TRUE(object.is_object());
    auto feature = feature_of("plot_axis");
    const auto stage = [&](const char* name) {
        const Json workspace = w.document("workspace");
        auto staged = feature->prepare_commit(
            w.published(), {.feature = "plot_axis",
                            .operation = "configure",
                            .arguments = {{"expected_revision", workspace["revision"]},
                                          {"target", object["id"]},
                                          {"settings", {{"name", name}}}}});
        EXPECT_TRUE(staged) << staged.error().message;
        return std::make_pair(workspace["revision"].get<std::uint64_t>(), *staged);
    };
    const auto commit = [&](const std::pair<std::uint64_t, application::StagedChange>& staged) {
        return w.commit({.feature = "plot_axis",
                         .operation = "configure",
                         .expected_revision = staged.first,
                         .prepared = staged.second});
    };
    const auto expect_revision_conflict = [&](const application::UiCommitResult& refused,
                                              std::uint64_t prepared) {
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, application::ErrorCode::conflict);
        EXPECT_EQ(refused.error().message, "The object changed; inspect it before retrying.");
        const auto& details = refused.error().details;
        ASSERT_TRUE(details.contains("expected_revision") && details.contains("actual_revision"));
        EXPECT_EQ(details.at("expected_revision"), prepared);
        EXPECT_EQ(details.at("actual_revision"),
                  w.document("workspace")["revision"].get<std::uint64_t>());
    };
    const auto late = stage("Late");
    const auto first = stage("First");
    ASSERT_TRUE(commit(first));
    expect_revision_conflict(commit(late), late.first);
    EXPECT_EQ((*find_by_id(page_record(w), object["id"]))["name"], "First");

    const auto renamed = stage("Renamed");
    w.app.update(w.page(0), [](TelemetryPage& p, auto& cx) {
        p.show_sectors = !p.show_sectors;
        cx.notify();
    });
    expect_revision_conflict(commit(renamed), renamed.first);
    EXPECT_EQ((*find_by_id(page_record(w), object["id"]))["name"], "First");
}

// While a person has the plot's settings open, the assistant's change to its axis is refused
// and nothing is written; another plot's open settings do not stop it.
TEST(ObjectSettings, AnObjectWhoseSettingsAreOpenIsNotChanged) {
    DeskBridgeWindow w;
    const Json object = first_object(w, "plot_axis");
    ASSERT_TRUE(object.is_object());
    const TelemetryPage& page = w.page(0).read(w.app);
    ASSERT_GE(page.rows.size(), 2U);
    const Json before = page_record(w);
    const std::string plot = before["rows"][0]["row"]["id"];
    ASSERT_NE(find_by_id(before["rows"][0], object["id"]), nullptr) << "the first plot's axis";

    w.app.set_global(OpenSettings{.view = page.rows[0].id.bytes});
    const auto refused = w.run(*feature_of("plot_axis"), "configure",
                               {{"target", object["id"]}, {"settings", {{"name", "Mine"}}}});
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.message(),
              "Settings are open for editing. Close them before applying assistant changes.");
    EXPECT_EQ(page_record(w), before);

    w.app.set_global(OpenSettings{.view = page.rows[1].id.bytes});
    const auto done = w.run(*feature_of("plot_axis"), "configure",
                            {{"target", object["id"]}, {"settings", {{"name", "Mine"}}}});
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ((*find_by_id(page_record(w), object["id"]))["name"], "Mine");
}

// A table whose settings panel is open refuses the assistant's change as busy for a moment, and
// takes the same change once the panel has closed.
TEST(ObjectSettings, ATableWithItsSettingsOpenIsBusyUntilTheyClose) {
    DeskBridgeWindow w;
    application::records::widgets::PersistedTableWidget table;
    table.name = "Laps";
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, {table}, cx);
    });
    const Json object = first_object(w, "widget_table");
    ASSERT_TRUE(object.is_object());
    const auto id = application::parse_uuid(object["id"].get<std::string>());
    ASSERT_TRUE(id);
    const Json before = page_record(w);
    const Json change = {{"target", object["id"]}, {"settings", {{"name", "Best laps"}}}};

    w.app.set_global(OpenSettings{.view = id->bytes});
    const auto refused = w.run(*feature_of("widget_table"), "configure", change);
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().code, application::ErrorCode::busy);
    EXPECT_EQ(refused.message(), "Close the table settings before applying assistant changes.");
    EXPECT_EQ(refused.result.error().retry_after_ms, 250U);
    EXPECT_EQ(page_record(w), before);

    w.app.set_global(OpenSettings{});
    const auto done = w.run(*feature_of("widget_table"), "configure", change);
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_EQ((*find_by_id(page_record(w), object["id"]))["name"], "Best laps");
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// A widget's change is looked for on the page the widget lies on; a widget taken off its row
// (kept alive, as an undo step keeps it) is on no page, and its change is refused as no longer
// belonging to one, not as gone; a widget nothing keeps is gone from the workspace.
TEST(ObjectSettings, AWidgetOnNoPageIsRefusedAsNoLongerOnAPage) {
    DeskBridgeWindow w;
    application::records::widgets::PersistedValueWidget value;
    value.name = "Top speed";
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, {value}, cx);
    });
    w.settle();
    const Json object = first_object(w, "widget_value");
    ASSERT_TRUE(object.is_object());
    const auto stage = [&](const char* name) {
        const Json workspace = w.document("workspace");
        auto staged =
            feature_of("widget_value")
                ->prepare_commit(w.published(),
                                 {.feature = "widget_value",
                                  .operation = "configure",
                                  .arguments = {{"expected_revision", workspace["revision"]},
                                                {"target", object["id"]},
                                                {"settings", {{"name", name}}}}});
        EXPECT_TRUE(staged) << staged.error().message;
        return application::UiCommitRequest{
            .feature = "widget_value",
            .operation = "configure",
            .expected_revision = workspace["revision"].get<std::uint64_t>(),
            .prepared = std::move(*staged)};
    };
    ASSERT_TRUE(w.commit(stage("Fastest")));
    EXPECT_EQ((*find_by_id(page_record(w), object["id"]))["name"], "Fastest");

    application::UiCommitRequest late = stage("Slowest");
    application::UiCommitRequest later = stage("Slowest");
    std::optional<kui::Entity<TelemetryWidgetRow>> holder;
    std::optional<kui::EntityId> widget_view;
    for (const PageRow& row : w.page(0).read(w.app).rows)
        if (row.kind == RowKind::Widgets)
            for (const auto& widget : row.widgets->read(w.app).widgets)
                if (widget.read(w.app).kind() == WidgetKind::Value) {
                    holder = *row.widgets;
                    widget_view = widget.id();
                }
    ASSERT_TRUE(holder && widget_view);
    std::optional<kui::Entity<TelemetryWidget>> kept;
    w.app.update(*holder, [&](TelemetryWidgetRow& r, kui::Context<TelemetryWidgetRow>& cx) {
        kept = r.remove_widget(*widget_view, false, cx);
    });
    ASSERT_TRUE(kept) << "the widget stays alive, on no page";
    w.settle();
    late.expected_revision = w.document("workspace")["revision"].get<std::uint64_t>();
    const auto refused = w.commit(std::move(late));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::not_found);
    EXPECT_EQ(refused.error().message, "Object no longer belongs to a page.");
    EXPECT_EQ(
        std::get<application::records::widgets::PersistedValueWidget>(kept->read(w.app).saved.value)
            .name,
        "Fastest");

    // Once nothing keeps the widget, it is gone; that is told before the workspace's revision,
    // which moved on since the change was staged.
    kept.reset();
    w.settle();
    ASSERT_NE(later.expected_revision, w.document("workspace")["revision"].get<std::uint64_t>());
    const auto gone = w.commit(std::move(later));
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().code, application::ErrorCode::not_found);
    EXPECT_EQ(gone.error().message, "Object no longer exists.");
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// An axis whose plot left the page after the change was staged no longer exists, and the page
// keeps what it has.
TEST(ObjectSettings, AnAxisWhosePlotLeftThePageNoLongerExists) {
    DeskBridgeWindow w;
    const Json object = first_object(w, "plot_axis");
    ASSERT_TRUE(object.is_object());
    const Json workspace = w.document("workspace");
    auto staged = feature_of("plot_axis")
                      ->prepare_commit(w.published(),
                                       {.feature = "plot_axis",
                                        .operation = "configure",
                                        .arguments = {{"expected_revision", workspace["revision"]},
                                                      {"target", object["id"]},
                                                      {"settings", {{"name", "Gone"}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        PersistedTelemetryPage record = p.to_persisted(cx);
        ASSERT_FALSE(record.rows.empty());
        record.rows.erase(record.rows.begin());
        p.apply_persisted_page(record, cx);
    });
    w.settle();
    const Json before = page_record(w);
    ASSERT_EQ(find_by_id(before, object["id"]), nullptr) << "the axis left with its plot";
    const auto refused =
        w.commit({.feature = "plot_axis",
                  .operation = "configure",
                  .expected_revision = w.document("workspace")["revision"].get<std::uint64_t>(),
                  .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::not_found);
    EXPECT_EQ(refused.error().message, "Object no longer exists.");
    EXPECT_EQ(page_record(w), before);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

struct RootlessView {
    kui::AnyElement render(kui::Window&, kui::Context<RootlessView>&) {
        return kui::into_any(kui::div());
    }
};

// The widget is checked before the workspace: a widget whose saved form took another identity
// since the change was staged is refused as changed, and a closed workspace is told only once the
// widget itself passes.
TEST(ObjectSettings, AWidgetIsCheckedBeforeTheWorkspaceAndAChangedIdentityIsRefused) {
    DeskBridgeWindow w;
    application::records::widgets::PersistedValueWidget value;
    value.name = "Top speed";
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, {value}, cx);
    });
    w.settle();
    const Json object = first_object(w, "widget_value");
    ASSERT_TRUE(object.is_object());
    const Json workspace = w.document("workspace");
    auto staged = feature_of("widget_value")
                      ->prepare_commit(w.published(),
                                       {.feature = "widget_value",
                                        .operation = "configure",
                                        .arguments = {{"expected_revision", workspace["revision"]},
                                                      {"target", object["id"]},
                                                      {"settings", {{"name", "Fastest"}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    const application::UiCommitRequest request{
        .feature = "widget_value",
        .operation = "configure",
        .expected_revision = workspace["revision"].get<std::uint64_t>(),
        .prepared = *staged};
    // A window without the workspace's root view: its commit finds no workspace.
    const kui::WindowHandle blank = w.test_app.open_window<RootlessView>(
        {200, 100}, [](kui::Window&, auto&) { return RootlessView{}; });
    const auto commit_in = [&](kui::WindowHandle window) {
        return *w.app.update_window(window, [&](kui::Window& win, kui::App& a) {
            return commit_object_settings(request, win, a);
        });
    };
    const UiCommitStep closed = commit_in(blank);
    ASSERT_EQ(closed.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(closed.error->code, application::ErrorCode::unavailable);
    EXPECT_EQ(closed.error->message, "Workspace is closed.");

    std::optional<kui::Entity<TelemetryWidget>> widget;
    for (const PageRow& row : w.page(0).read(w.app).rows)
        if (row.kind == RowKind::Widgets)
            for (const auto& each : row.widgets->read(w.app).widgets)
                if (each.read(w.app).kind() == WidgetKind::Value)
                    widget = each;
    ASSERT_TRUE(widget);
    w.app.update(*widget, [](TelemetryWidget& each, kui::Context<TelemetryWidget>&) {
        std::get<application::records::widgets::PersistedValueWidget>(each.saved.value).id =
            application::Uuid::random_v4();
    });
    for (const kui::WindowHandle window : {blank, w.handle}) {
        const UiCommitStep refused = commit_in(window);
        ASSERT_EQ(refused.kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(refused.error->code, application::ErrorCode::conflict);
        EXPECT_EQ(refused.error->message, "Object identity changed.");
    }
    EXPECT_EQ(std::get<application::records::widgets::PersistedValueWidget>(
                  widget->read(w.app).saved.value)
                  .name,
              "Top speed");
}

// A widget feature changes only widgets of its own kind: a value widget command carrying the
// prepared settings of a histogram is refused as missing its prepared settings, and the
// histogram keeps its name.
TEST(ObjectSettings, AWidgetCommandCarryingAnotherKindsPreparedSettingsIsRefused) {
    DeskBridgeWindow w;
    application::records::widgets::PersistedHistogramWidget histogram;
    histogram.name = std::make_shared<const std::string>("Speeds");
    histogram.buckets = 20;
    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.add_widget_at(std::nullopt, {histogram}, cx);
    });
    w.settle();
    Json object;
    auto listed = feature_of("widget_histogram")
                      ->read_operation("inspect", w.document("workspace"), Json::object());
    ASSERT_TRUE(listed);
    for (const Json& each : (*listed)["objects"])
        if (each["settings"]["name"] == "Speeds")
            object = each;
    ASSERT_TRUE(object.is_object());
    const Json workspace = w.document("workspace");
    auto staged = feature_of("widget_histogram")
                      ->prepare_commit(w.published(),
                                       {.feature = "widget_histogram",
                                        .operation = "configure",
                                        .arguments = {{"expected_revision", workspace["revision"]},
                                                      {"target", object["id"]},
                                                      {"settings", {{"name", "Top speeds"}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    const application::UiCommitRequest request{
        .feature = "widget_value",
        .operation = "configure",
        .expected_revision = workspace["revision"].get<std::uint64_t>(),
        .prepared = *staged};
    const UiCommitStep refused = *w.app.update_window(w.handle, [&](kui::Window& win, kui::App& a) {
        return commit_object_settings(request, win, a);
    });
    ASSERT_EQ(refused.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(refused.error->code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.error->message, "Missing prepared settings.");
    EXPECT_EQ(published_object(w, "widget_histogram", object["id"])["settings"]["name"], "Speeds");
}

// An axis is checked before the workspace as a widget is: a closed workspace is told only once
// the axis exists on a listed page and nobody edits its plot's settings.
TEST(ObjectSettings, AnAxisIsCheckedBeforeTheWorkspace) {
    DeskBridgeWindow w;
    const Json object = first_object(w, "plot_axis");
    ASSERT_TRUE(object.is_object());
    const Json workspace = w.document("workspace");
    auto staged = feature_of("plot_axis")
                      ->prepare_commit(w.published(),
                                       {.feature = "plot_axis",
                                        .operation = "configure",
                                        .arguments = {{"expected_revision", workspace["revision"]},
                                                      {"target", object["id"]},
                                                      {"settings", {{"name", "Mine"}}}}});
    ASSERT_TRUE(staged) << staged.error().message;
    const application::UiCommitRequest request{
        .feature = "plot_axis",
        .operation = "configure",
        .expected_revision = workspace["revision"].get<std::uint64_t>(),
        .prepared = *staged};
    const kui::WindowHandle blank = w.test_app.open_window<RootlessView>(
        {200, 100}, [](kui::Window&, auto&) { return RootlessView{}; });
    const auto refusal_in_blank = [&] {
        const UiCommitStep step = *w.app.update_window(blank, [&](kui::Window& win, kui::App& a) {
            return commit_object_settings(request, win, a);
        });
        EXPECT_EQ(step.kind, UiCommitStep::Kind::failed);
        return step.error ? *step.error : application::ApplicationError{};
    };
    const Json before = page_record(w);
    ASSERT_NE(find_by_id(before["rows"][0], object["id"]), nullptr) << "the first plot's axis";

    const auto closed = refusal_in_blank();
    EXPECT_EQ(closed.code, application::ErrorCode::unavailable);
    EXPECT_EQ(closed.message, "Workspace is closed.");

    w.app.set_global(OpenSettings{.view = w.page(0).read(w.app).rows[0].id.bytes});
    const auto open = refusal_in_blank();
    EXPECT_EQ(open.code, application::ErrorCode::conflict);
    EXPECT_EQ(open.message,
              "Settings are open for editing. Close them before applying assistant changes.");
    w.app.set_global(OpenSettings{});

    w.app.update(w.page(0), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        PersistedTelemetryPage record = p.to_persisted(cx);
        record.rows.erase(record.rows.begin());
        p.apply_persisted_page(record, cx);
    });
    w.settle();
    const auto gone = refusal_in_blank();
    EXPECT_EQ(gone.code, application::ErrorCode::not_found);
    EXPECT_EQ(gone.message, "Object no longer exists.");
    EXPECT_EQ(find_by_id(page_record(w), object["id"]), nullptr);
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// A change of the feature's object staged from what is published now, to commit later.
application::UiCommitRequest stage_change(DeskBridgeWindow& w, std::string_view feature,
                                          const std::string& target, Json settings) {
    const Json workspace = w.document("workspace");
    auto staged = feature_of(feature)->prepare_commit(
        w.published(), {.feature = std::string(feature),
                        .operation = "configure",
                        .arguments = {{"expected_revision", workspace["revision"]},
                                      {"target", target},
                                      {"settings", std::move(settings)}}});
    EXPECT_TRUE(staged) << staged.error().message;
    return {.feature = std::string(feature),
            .operation = "configure",
            .expected_revision = workspace["revision"].get<std::uint64_t>(),
            .prepared = staged ? std::move(*staged) : application::StagedChange{}};
}

// The change committed at the workspace's revision now, so that only the object's own checks
// can refuse it.
application::UiCommitResult commit_now(DeskBridgeWindow& w, application::UiCommitRequest request) {
    request.expected_revision = w.document("workspace")["revision"].get<std::uint64_t>();
    return w.commit(std::move(request));
}

kui::Entity<TelemetryPlot> first_plot(DeskBridgeWindow& w) {
    return *w.page(0).read(w.app).rows.at(0).plot.view.downcast<TelemetryPlot>();
}

// The first plot's first axis and that axis's first trace, by their saved identities.
struct PlotObjects {
    std::string axis;
    std::string trace;
};
PlotObjects first_plot_objects(DeskBridgeWindow& w) {
    const Json axis = page_record(w)["rows"][0]["row"]["axes"][0];
    return {.axis = axis["id"], .trace = axis["channels"][0]["id"]};
}

// An axis or trace kept alive while its plot leaves the page, or while its page leaves the
// workspace, is refused as no longer belonging to a page (not as gone), and the plot keeps its
// settings.
TEST(ObjectSettings, AnAxisOrTraceWhosePlotOrPageLeftIsNoLongerOnAPage) {
    enum class Leaves { plot_from_page, page_from_workspace };
    struct Case {
        const char* feature;
        Leaves leaves;
        Json settings;
    };
    const std::vector<Case> cases = {
        {"plot_axis", Leaves::plot_from_page, {{"name", "Kept"}}},
        {"plot_trace", Leaves::plot_from_page, {{"line_style", "Dashed"}}},
        {"plot_axis", Leaves::page_from_workspace, {{"name", "Kept"}}},
        {"plot_trace", Leaves::page_from_workspace, {{"line_style", "Dashed"}}},
    };
    for (const Case& c : cases) {
        DeskBridgeWindow w;
        const PlotObjects objects = first_plot_objects(w);
        const bool axis = std::string_view(c.feature) == "plot_axis";
        application::UiCommitRequest request =
            stage_change(w, c.feature, axis ? objects.axis : objects.trace, c.settings);
        const kui::Entity<TelemetryPlot> plot = first_plot(w);
        const kui::Entity<TelemetryPage> page = w.page(0);
        const PersistedTelemetryPlot before = plot.read(w.app).to_persisted();
        if (c.leaves == Leaves::plot_from_page) {
            w.app.update(page, [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
                PersistedTelemetryPage record = p.to_persisted(cx);
                record.rows.erase(record.rows.begin());
                p.apply_persisted_page(record, cx);
            });
        } else {
            (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
                a.update(*root::root_of_window(window, a), [&](root::Root& r, auto& cx) {
                    r.add_empty_page(window, cx);  // the last page is never removed
                    r.remove_page(r.pages().front().sequence, window, cx);
                });
            });
            ASSERT_NE(w.page(0).id(), page.id()) << "the page left the root view's list";
        }
        w.settle();
        const auto refused = commit_now(w, std::move(request));
        ASSERT_FALSE(refused) << c.feature;
        EXPECT_EQ(refused.error().code, application::ErrorCode::not_found) << c.feature;
        EXPECT_EQ(refused.error().message, "Object no longer belongs to a page.") << c.feature;
        EXPECT_EQ(application::write_value<application::Record<PersistedTelemetryPlot>>(
                      plot.read(w.app).to_persisted()),
                  application::write_value<application::Record<PersistedTelemetryPlot>>(before))
            << c.feature;
    }
}

// An axis that took another identity in place is refused under the identity it was registered
// with, and nothing is written; a trace of that axis is not asked for its axis's identity, so its
// change still goes through.
TEST(ObjectSettings, AnAxisHoldingAnotherIdentityIsRefusedWhileItsTraceIsChanged) {
    DeskBridgeWindow w;
    const PlotObjects objects = first_plot_objects(w);
    application::UiCommitRequest renamed =
        stage_change(w, "plot_axis", objects.axis, {{"name", "Renamed"}});
    const kui::Entity<TelemetryPlot> plot = first_plot(w);
    w.app.update(plot, [](TelemetryPlot& p, kui::Context<TelemetryPlot>& cx) {
        axis::PersistedTelemetryPlotAxis saved = p.axes().at(0).axis.to_persisted();
        saved.id = application::Uuid::random_v4();
        p.axes().at(0).axis = axis::TelemetryPlotAxis::from_persisted(saved);
        cx.notify();
    });
    w.app.update(w.page(0), [](TelemetryPage&, kui::Context<TelemetryPage>& cx) { cx.notify(); });
    w.settle();
    const Json before = page_record(w);
    ASSERT_EQ(find_by_id(before, objects.axis), nullptr) << "the axis holds another identity";

    const auto refused = commit_now(w, std::move(renamed));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(refused.error().message, "Object identity changed.");
    EXPECT_EQ(page_record(w), before);

    const auto dashed =
        commit_now(w, stage_change(w, "plot_trace", objects.trace, {{"line_style", "Dashed"}}));
    ASSERT_TRUE(dashed) << dashed.error().message;
    EXPECT_EQ((*find_by_id(page_record(w), objects.trace))["line_style"], "Dashed");
}

}  // namespace
}  // namespace kelvanor::desk
