#include <gtest/gtest.h>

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
