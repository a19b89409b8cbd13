#include <gtest/gtest.h>

#include "crowded_page.hpp"
#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/bridge/plot_commit.hpp"
#include "kelvanor-desk/root/plots.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

Json with(Json arguments, const Json& extra) {
    arguments.update(extra);
    return arguments;
}

struct PlotWindow : DeskBridgeWindow {
    PlotWindow() { add_plot_commit_adapter(app); }
    Json record() {
        return application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
    }
    std::vector<std::string> row_ids() {
        std::vector<std::string> ids;
        for (const PageRow& row : page(0).read(app).rows)
            ids.push_back(row.id.to_string());
        return ids;
    }
    Json arguments(std::size_t row) {
        return {{"page", page(0).read(app).id.to_string()}, {"target", row_ids().at(row)}};
    }
    // The page with only plot rows of the given heights, each of `axes` axes of `traces`
    // traces.
    void load_plots(const std::vector<double>& heights, std::size_t axes, std::size_t traces) {
        Json saved = record();
        Json rows = Json::array();
        for (double height : heights)
            rows.push_back(testing::full_plot_row(saved, axes, traces, height));
        saved["rows"] = std::move(rows);
        testing::load_saved_page(app, page(0), saved);
        settle();
    }
    std::vector<double> heights() {
        std::vector<double> found;
        const Json saved = record();
        for (const Json& row : saved["rows"])
            found.push_back(row["row"]["height"].get<double>());
        return found;
    }
};

// Removing a plot takes its row out and the assistant's undo brings the page back exactly as
// it was saved; duplicating inserts a copy with fresh identities right after the original.
TEST(PlotStructure, RemoveAndDuplicateChangeThePageAndUndoRestoresItExactly) {
    PlotWindow w;
    root::PlotsFeature feature;
    const Json before = w.record();
    const auto ids = w.row_ids();
    ASSERT_GE(ids.size(), 2U);

    const auto removed = w.run(feature, "remove", w.arguments(0));
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(w.row_ids(), std::vector<std::string>(ids.begin() + 1, ids.end()));
    EXPECT_EQ(removed.summary["inverse"]["plot"]["id"], ids[0]);
    const auto restored = w.replay(feature, "remove", removed.summary["inverse"]);
    ASSERT_TRUE(restored.ok()) << restored.message();
    EXPECT_EQ(w.record(), before);

    const auto duplicated = w.run(feature, "duplicate", w.arguments(0));
    ASSERT_TRUE(duplicated.ok()) << duplicated.message();
    const auto after = w.row_ids();
    ASSERT_EQ(after.size(), ids.size() + 1);
    EXPECT_EQ(after[0], ids[0]);
    EXPECT_NE(after[1], ids[0]);
    EXPECT_EQ(after[2], ids[1]);
    const Json duplicate_record = w.record();
    const Json& copy = duplicate_record["rows"][1]["row"];
    const Json& original = before["rows"][0]["row"];
    ASSERT_EQ(copy["axes"].size(), original["axes"].size());
    EXPECT_NE(copy["axes"][0]["id"], original["axes"][0]["id"]);
    EXPECT_EQ(copy["axes"][0]["name"], original["axes"][0]["name"]);
    const auto undone = w.replay(feature, "duplicate", duplicated.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(w.record(), before);
}

// The expanded plot leaves the page with its row; undoing the removal brings it back expanded,
// while undoing a duplicate of another plot leaves the expanded plot as it was.
TEST(PlotStructure, UndoingTheRemovalOfTheExpandedPlotExpandsItAgain) {
    PlotWindow w;
    root::PlotsFeature feature;
    const auto expanded_id = [&] {
        const auto id = w.page(0).read(w.app).find_item_by_entity(w.app);
        return id ? id->to_string() : std::string("none");
    };
    const auto ids = w.row_ids();
    ASSERT_GE(ids.size(), 2U);
    w.app.update(w.page(0), [](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        page.selected_item = page.rows.at(0).view_id();
        cx.notify();
    });
    ASSERT_EQ(expanded_id(), ids[0]);

    const auto removed = w.run(feature, "remove", w.arguments(0));
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_FALSE(w.page(0).read(w.app).has_selected_item(w.app));
    const auto restored = w.replay(feature, "remove", removed.summary["inverse"]);
    ASSERT_TRUE(restored.ok()) << restored.message();
    ASSERT_EQ(w.row_ids(), ids);
    EXPECT_EQ(w.page(0).read(w.app).selected_item, w.page(0).read(w.app).rows.at(0).view_id());
    EXPECT_EQ(expanded_id(), ids[0]);

    const auto duplicated = w.run(feature, "duplicate", w.arguments(1));
    ASSERT_TRUE(duplicated.ok()) << duplicated.message();
    const auto undone = w.replay(feature, "duplicate", duplicated.summary["inverse"]);
    ASSERT_TRUE(undone.ok()) << undone.message();
    EXPECT_EQ(expanded_id(), ids[0]);
}

// The undo of a removal brings the plot back only on the page exactly as the removal left it:
// once anything else of the page changed (here its name), it is refused and nothing moves.
TEST(PlotStructure, UndoingARemovalIsRefusedOnceThePageChangedOtherwise) {
    PlotWindow w;
    root::PlotsFeature feature;
    const auto ids = w.row_ids();
    ASSERT_GE(ids.size(), 2U);
    const auto removed = w.run(feature, "remove", w.arguments(0));
    ASSERT_TRUE(removed.ok()) << removed.message();
    w.app.update(w.page(0), [](TelemetryPage& page, kui::Context<TelemetryPage>& cx) {
        page.name = "Corners";
        cx.notify();
    });
    const Json renamed = w.record();
    ASSERT_EQ(renamed["name"], "Corners");
    const auto undone = w.replay(feature, "remove", removed.summary["inverse"]);
    ASSERT_FALSE(undone.ok());
    EXPECT_EQ(undone.message(),
              "The page configuration changed. Inspect it before retrying this structural action.");
    EXPECT_EQ(w.row_ids(), std::vector<std::string>(ids.begin() + 1, ids.end()));
    EXPECT_EQ(w.record(), renamed);
}

// Ten full plots are more layout objects than a page lists, so it is published without its
// layout items; its rows and their heights are read from its configuration, and a plot is
// still removed there. A plot that would take the page past 128 layout objects again, rows and
// side column together, is refused as the page's import refuses it.
TEST(PlotStructure, APagePastItsLayoutLimitsLosesAPlotButTakesNoneMore) {
    PlotWindow w;
    root::PlotsFeature feature;
    w.load_plots(std::vector<double>(10, 0.1), 4, 2);
    ASSERT_TRUE(w.document("workspace")["pages"][0]["items"].is_null());
    const auto ids = w.row_ids();
    const auto removed = w.run(feature, "remove", w.arguments(0));
    ASSERT_TRUE(removed.ok()) << removed.message();
    EXPECT_EQ(w.row_ids(), std::vector<std::string>(ids.begin() + 1, ids.end()));
    ASSERT_FALSE(w.document("workspace")["pages"][0]["items"].is_null());

    const Json axis = {{"name", "Axis"},
                       {"channels", {{{"predefined", "speed"}}, {{"predefined", "speed"}}}}};
    const Json full = {{"page", w.page(0).read(w.app).id.to_string()},
                       {"height", 0.1},
                       {"axes", {axis, axis, axis, axis}}};
    const Json before = w.record();
    for (const auto& [operation, arguments] : std::vector<std::pair<std::string, Json>>{
             {"duplicate", w.arguments(0)}, {"create", full}}) {
        const auto refused = w.run(feature, operation, arguments);
        ASSERT_FALSE(refused.ok()) << operation;
        EXPECT_EQ(refused.result.error().code, application::ErrorCode::invalid_arguments);
        EXPECT_EQ(refused.message(), "Use at most 128 layout objects per page.") << operation;
        EXPECT_EQ(w.record(), before) << operation;
    }
}

// On a page whose rows already fill more than all of it, a new plot or a copy is normalised with
// the others; the page takes the normalised share while the record keeps the plot's own height,
// and the redo lands on the same page.
TEST(PlotStructure, TheRecordKeepsThePlotsOwnHeight) {
    PlotWindow w;
    root::PlotsFeature feature;
    w.load_plots({0.75, 0.75}, 1, 1);
    const Json created_arguments = {
        {"page", w.page(0).read(w.app).id.to_string()},
        {"height", 0.5},
        {"axes", Json::array({{{"name", "Speed"}, {"channels", {{{"predefined", "speed"}}}}}})}};
    struct Case {
        const char* name;
        std::string operation;
        std::function<Json()> arguments;
        double recorded;
        std::vector<double> page;
    };
    const std::vector<Case> cases = {
        {"create", "create", [&] { return created_arguments; }, 0.5, {0.375, 0.375, 0.25}},
        {"duplicate",
         "duplicate",
         [&] { return w.arguments(0); },
         0.75,
         {1 / 3.0, 1 / 3.0, 1 / 3.0}},
    };
    for (const Case& c : cases) {
        const Json before = w.record();
        const auto done = w.run(feature, c.operation, c.arguments());
        ASSERT_TRUE(done.ok()) << c.name << ": " << done.message();
        EXPECT_FLOAT_EQ(done.summary["forward"]["plot"]["height"].get<float>(),
                        static_cast<float>(c.recorded))
            << c.name;
        const auto heights = w.heights();
        ASSERT_EQ(heights.size(), c.page.size()) << c.name;
        for (std::size_t i = 0; i < heights.size(); ++i)
            EXPECT_FLOAT_EQ(static_cast<float>(heights[i]), static_cast<float>(c.page[i]))
                << c.name << " row " << i;
        const Json after = w.record();
        ASSERT_TRUE(w.replay(feature, c.operation, done.summary["inverse"]).ok()) << c.name;
        EXPECT_EQ(w.record(), before) << c.name;
        ASSERT_TRUE(w.replay(feature, c.operation, done.summary["forward"]).ok()) << c.name;
        EXPECT_EQ(w.record(), after) << c.name;
        ASSERT_TRUE(w.replay(feature, c.operation, done.summary["inverse"]).ok()) << c.name;
    }
}

TEST(PlotStructure, RefusesWhatTheChecksDoNotAdmit) {
    PlotWindow w;
    root::PlotsFeature feature;
    struct Case {
        const char* name;
        std::string operation;
        Json arguments;
        std::string refusal;
    };
    const std::string page = w.page(0).read(w.app).id.to_string();
    const std::vector<Case> cases = {
        {"unknown plot",
         "remove",
         {{"page", page}, {"target", application::Uuid::random_v4().to_string()}},
         "Plot no longer exists on this page."},
        {"stale", "duplicate", with(w.arguments(0), {{"expected_revision", 0}}),
         "The object changed; inspect it before retrying."},
        {"unknown member", "remove", with(w.arguments(0), {{"height", 1}}),
         "unknown field `height`, expected one of `expected_revision`, `page`, `target`"},
    };
    const Json before = w.record();
    for (const Case& c : cases) {
        const auto done = w.run(feature, c.operation, c.arguments);
        ASSERT_FALSE(done.ok()) << c.name;
        EXPECT_EQ(done.message(), c.refusal) << c.name;
        EXPECT_EQ(w.record(), before) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
