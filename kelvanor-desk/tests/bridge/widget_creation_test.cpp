#include <gtest/gtest.h>

#include "crowded_page.hpp"
#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "script_library_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

constexpr std::string_view math_source = "return { name = \"Doubled\" }";

struct CreationWindow : DeskBridgeWindow {
    CreationWindow() { add_page_change_adapter(app); }
    structural::WidgetCommandsFeature widgets;

    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    Json widget_row() {
        const Json page_record = record();
        for (const Json& row : page_record["rows"]) {
            if (row["type"] == "widgets")
                return row["row"];
        }
        return nullptr;
    }
    Json create(Json arguments) {
        arguments["page"] = page(0).read(app).id.to_string();
        return arguments;
    }
    // The registry holds the very library that is published, as in the program.
    void publish_library() {
        library = testing::one_script_library("doubled.luau", std::string(math_source),
                                              telemetry::scripting::ScriptKind::Math);
        install_math_channel_registry(app, folder.path() / "library");
        // The registry's first scan of its (empty) folder is done before it takes the library.
        settle();
        app.update(app.global<MathChannelRegistryEntity>().entity,
                   [&](MathChannelRegistry& registry, auto&) { registry.scripts = library; });
    }
};

std::string revision_of(std::string_view source) {
    return testing::source_revision(source);
}

Json script_channel(std::string revision, Json arguments = Json::object()) {
    return {{"script", "doubled.luau"},
            {"script_revision", std::move(revision)},
            {"arguments", std::move(arguments)}};
}

std::vector<double> widths(const Json& row) {
    std::vector<double> out;
    for (const Json& entry : row["widgets"])
        out.push_back(entry["widget"]["width"].get<double>());
    return out;
}

// A widget joins an existing row, the row's widths making room for its fraction, and the
// assistant's undo and redo bring the saved page back byte for byte.
TEST(WidgetCreation, AWidgetJoinsARowAndUndoAndRedoRestoreThePage) {
    CreationWindow w;
    const Json before = w.record();
    const Json row = w.widget_row();
    ASSERT_FALSE(row.is_null());
    const std::size_t count = row["widgets"].size();
    const auto created = w.run(w.widgets, "create",
                               w.create({{"kind", "value"},
                                         {"channels", Json::array({{{"predefined", "speed"}}})},
                                         {"settings", {{"name", "Top speed"}}},
                                         {"row", row["id"]},
                                         {"index", 1},
                                         {"fraction", 0.25}}));
    ASSERT_TRUE(created.ok()) << created.message();
    const Json grown = w.widget_row();
    ASSERT_EQ(grown["widgets"].size(), count + 1);
    EXPECT_EQ(grown["widgets"][1]["type"], "value");
    EXPECT_EQ(grown["widgets"][1]["widget"]["name"], "Top speed");
    EXPECT_NEAR(widths(grown)[1], 0.25, 1e-6);
    double sum = 0.0;
    for (double width : widths(grown))
        sum += width;
    EXPECT_NEAR(sum, 1.0, 1e-5);
    const Json after = w.record();
    ASSERT_TRUE(w.replay(w.widgets, "create", created.summary["inverse"]).ok());
    EXPECT_EQ(w.record().dump(), before.dump());
    ASSERT_TRUE(w.replay(w.widgets, "create", created.summary["forward"]).ok());
    EXPECT_EQ(w.record().dump(), after.dump());
}

// Without a row the widget gets a row of its own, which takes the fraction of the page's height.
TEST(WidgetCreation, AWidgetWithoutARowGetsANewRow) {
    CreationWindow w;
    const std::size_t rows = w.record()["rows"].size();
    const auto created =
        w.run(w.widgets, "create", w.create({{"kind", "events"}, {"fraction", 0.2}}));
    ASSERT_TRUE(created.ok()) << created.message();
    const Json record = w.record();
    ASSERT_EQ(record["rows"].size(), rows + 1);
    const Json& last = record["rows"][rows];
    EXPECT_EQ(last["type"], "widgets");
    EXPECT_NEAR(last["row"]["height"].get<double>(), 0.2, 1e-6);
    EXPECT_EQ(last["row"]["widgets"][0]["type"], "events");
    EXPECT_EQ(last["row"]["widgets"][0]["widget"]["width"].get<double>(), 1.0);
}

TEST(WidgetCreation, RefusalsLeaveThePageAsItWas) {
    CreationWindow w;
    const Json before = w.record();
    const Json row = w.widget_row();
    const Json speed = Json::array({{{"predefined", "speed"}}});
    struct Case {
        std::string name;
        Json arguments;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"fraction too small",
         {{"kind", "events"}, {"fraction", 0.0499}},
         "Fraction must be between 0.05 and 0.8."},
        {"fraction too large",
         {{"kind", "events"}, {"fraction", 0.81}},
         "Fraction must be between 0.05 and 0.8."},
        {"unknown kind", {{"kind", "Value"}}, "Unknown widget kind. Inspect widgets.kinds."},
        {"foreign row",
         {{"kind", "events"}, {"row", application::Uuid::random_v4().to_string()}},
         "The widget row is not on this page."},
        {"row index past the end",
         {{"kind", "events"}, {"row", row["id"]}, {"index", 9}},
         "The widget row is full or the insertion index is outside it."},
        {"page index past the end",
         {{"kind", "events"}, {"index", 11}},
         "No room for another row at this position."},
        {"settings not an object",
         {{"kind", "value"}, {"channels", speed}, {"settings", Json::array()}},
         "Settings must be an object."},
        {"too narrow",
         {{"kind", "events"}, {"row", row["id"]}, {"fraction", 0.05}},
         "This change would shrink another item below its minimum size. Resize the layout or "
         "use a new row/page."},
        {"distance",
         {{"kind", "value"}, {"channels", Json::array({{{"predefined", "distance"}}})}},
         "Use distance_traveled or an exact recorded channel for distance."},
        {"unknown predefined",
         {{"kind", "value"}, {"channels", Json::array({{{"predefined", "warp"}}})}},
         "Unknown predefined channel. Inspect telemetry channels for supported names."},
        // A script named anywhere needs the published library before any channel is read.
        {"script channel without a library",
         {{"kind", "value"}, {"channels", Json::array({script_channel("00")})}},
         "A coherent page configuration has not been published yet."},
        {"script setting without a library",
         {{"kind", "value"},
          {"channels", speed},
          {"settings", {{"aggregation", {{"script", "doubled.luau"}, {"script_revision", "00"}}}}}},
         "A coherent page configuration has not been published yet."},
        {"unknown channel before a script channel without a library",
         {{"kind", "value"},
          {"channels", Json::array({{{"predefined", "warp"}}, script_channel("00")})}},
         "A coherent page configuration has not been published yet."},
        {"stale revision",
         {{"kind", "events"}, {"expected_revision", 999}},
         "The object changed; inspect it before retrying."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(w.run(w.widgets, "create", w.create(c.arguments)).message(), c.message) << c.name;
    EXPECT_EQ(w.record().dump(), before.dump());
}

// The page a new widget leaves must pass the saved page import: here its own rows stay within
// 128 layout objects, but with the plots of its side column it would hold more.
TEST(WidgetCreation, APageWouldHoldAtMost128LayoutObjectsWithItsSideColumn) {
    CreationWindow w;
    Json saved = w.record();
    Json rows = Json::array();
    for (int plot = 0; plot < 8; ++plot)
        rows.push_back(testing::full_plot_row(saved, 4, 2, 0.1));
    rows.push_back({{"type", "widgets"}, {"row", w.widget_row()}});
    Json column = Json::array();
    for (int plot = 0; plot < 2; ++plot)
        column.push_back(testing::full_plot_row(saved, 4, 2, 0.5));
    saved["rows"] = std::move(rows);
    saved["column"]["rows"] = std::move(column);
    testing::load_saved_page(w.app, w.page(0), saved);
    w.settle();
    const Json page = w.document("workspace")["pages"][0];
    ASSERT_TRUE(page["items"].is_array());
    ASSERT_TRUE(page["column"]["items"].is_array());
    const Json before = w.record();
    const auto refused = w.run(w.widgets, "create", w.create({{"kind", "events"}}));
    ASSERT_FALSE(refused.ok());
    EXPECT_EQ(refused.result.error().code, application::ErrorCode::invalid_arguments);
    EXPECT_EQ(refused.message(), "Use at most 128 layout objects per page.");
    EXPECT_EQ(w.record(), before);
}

// A math script of the library is bound at its exact revision with its inputs checked.
TEST(WidgetCreation, ScriptChannelsAreBoundAgainstThePublishedLibrary) {
    CreationWindow w;
    w.publish_library();
    const std::string revision = revision_of(math_source);
    struct Case {
        Json channel;
        std::string message;
    };
    const std::vector<Case> cases = {
        {script_channel(revision_of("other")),
         "The script source changed. Read and validate it before retrying."},
        {{{"script", "missing.luau"}, {"script_revision", revision}, {"arguments", Json::object()}},
         "Script 'missing.luau' is not in the library."},
        {script_channel(revision, {{"speed", 1.0}}), "Unknown script input 'speed'."},
        {script_channel(revision, {{"gain", 11.0}}),
         "Input 'gain' is outside its declared numeric range."},
        {script_channel(revision, {{"gain", {{"predefined", "speed"}}}}),
         "Input 'gain' requires a number."},
        {script_channel(revision, {{"gain", 3.0}}), "committed"},
    };
    for (const Case& c : cases) {
        const auto outcome =
            w.run(w.widgets, "create",
                  w.create({{"kind", "value"}, {"channels", Json::array({c.channel})}}));
        EXPECT_EQ(outcome.message(), c.message) << c.channel.dump();
    }
    // A math script is no aggregation: a value widget's aggregation refuses it in words that
    // name the kind it needs.
    const auto aggregated = w.run(
        w.widgets, "create",
        w.create(
            {{"kind", "value"},
             {"channels", Json::array({{{"predefined", "speed"}}})},
             {"settings",
              {{"aggregation", {{"script", "doubled.luau"}, {"script_revision", revision}}}}}}));
    EXPECT_EQ(aggregated.message(),
              "The script kind does not match: aggregations use kind = \"aggregation\" scripts.");
    const Json rows = w.record()["rows"];
    const Json& channel =
        rows[rows.size() - 1]["row"]["widgets"][0]["widget"]["channel"]["channel"];
    EXPECT_TRUE(channel.contains("Math")) << channel.dump();
}

// Arguments refuse keys they do not declare; a recorded change skips them, so a record written
// by a newer program still replays.
TEST(WidgetCreation, ArgumentsRefuseUnknownKeysAndRecordsSkipThem) {
    CreationWindow w;
    Json extra = w.create({{"kind", "events"}, {"rows", 1}});
    EXPECT_NE(w.run(w.widgets, "create", extra).message().find("unknown field `rows`"),
              std::string::npos);
    Json cased = w.create({{"kind", "events"}});
    cased["Expected_Revision"] = w.document("workspace")["revision"];
    EXPECT_NE(w.run(w.widgets, "create", cased).message().find("unknown field"), std::string::npos);

    const Json before = w.record();
    const auto created = w.run(w.widgets, "create", w.create({{"kind", "events"}}));
    ASSERT_TRUE(created.ok()) << created.message();
    Json inverse = created.summary["inverse"];
    inverse["written_by"] = "a newer program";
    ASSERT_TRUE(w.replay(w.widgets, "create", inverse).ok());
    EXPECT_EQ(w.record().dump(), before.dump());
}

TEST(WidgetCreation, KindsListTheCatalogue) {
    CreationWindow w;
    auto answer =
        w.widgets.read_published("kinds", w.document("workspace"), nullptr, Json::object());
    ASSERT_TRUE(answer);
    ASSERT_EQ((*answer)["kinds"].size(), 7U);
    EXPECT_EQ((*answer)["kinds"][6]["kind"], "events");
    const auto descriptor = w.widgets.descriptor();
    std::vector<std::string> names;
    for (const auto& operation : descriptor.operations)
        names.push_back(operation.name);
    EXPECT_EQ(names, (std::vector<std::string>{"create", "remove", "duplicate", "kinds"}));
}

}  // namespace
}  // namespace kelvanor::desk
