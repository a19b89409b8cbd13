// A plot entering a page is built piece by piece on the UI thread before the page shows it, and
// the page's other plot rows keep their views; an abandoned preparation gives back what it built.
#include "kelvanor-desk/root/plot_preparation.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk/bridge/plot_commit.hpp"
#include "kelvanor-desk/root/plots.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

struct PreparedPlotWindow : DeskBridgeWindow {
    PreparedPlotWindow() { add_plot_commit_adapter(app); }
    root::PlotsFeature feature;

    std::vector<kui::EntityId> row_views() {
        std::vector<kui::EntityId> views;
        for (const PageRow& row : page(0).read(app).rows)
            views.push_back(row.view_id());
        return views;
    }
    application::UiCommitRequest duplicate_first() {
        const Json revision = document("workspace")["revision"];
        const Json arguments = {{"page", page(0).read(app).id.to_string()},
                                {"target", page(0).read(app).rows.at(0).id.to_string()},
                                {"expected_revision", revision}};
        auto staged = feature.prepare_commit(
            published(), {.feature = "plots", .operation = "duplicate", .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "plots",
                .operation = "duplicate",
                .expected_revision = revision.get<std::uint64_t>(),
                .prepared = std::move(*staged)};
    }
    // The steps until the preparation may commit.
    int prepare(UiPreparation& preparation) {
        for (int steps = 1; steps < 200; ++steps) {
            auto advanced = app.update_window(handle, [&](kui::Window& window, kui::App& a) {
                return preparation.advance(window, a);
            });
            EXPECT_FALSE(advanced->final);
            if (advanced->final || advanced->ready)
                return steps;
        }
        return -1;
    }
};

TEST(PlotPreparation, ADuplicateIsBuiltTraceByTraceAndTheOtherRowsKeepTheirViews) {
    PreparedPlotWindow w;
    const auto views = w.row_views();
    const auto request = w.duplicate_first();
    const auto& plot = request.prepared->attached.as<root::PlotEdit>()->plot;
    int pieces = 1;  // the plot view
    for (const auto& axis : plot.axes)
        pieces += 1 + static_cast<int>(axis.channels.size());

    auto preparation = root::begin_plot_preparation(request);
    ASSERT_TRUE(preparation);
    auto& plots = dynamic_cast<root::PlotPreparation&>(**preparation);
    // No lap is selected: each trace, each axis and the plot take one step.
    EXPECT_EQ(w.prepare(plots), pieces);
    EXPECT_TRUE(plots.holds_built_plot());
    const UiCommitStep committed = *w.app.update_window(
        w.handle,
        [&](kui::Window& window, kui::App& a) { return plots.commit(request, window, a); });
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    const auto after = w.row_views();
    ASSERT_EQ(after.size(), views.size() + 1);
    EXPECT_EQ(after[0], views[0]);
    EXPECT_EQ(std::vector<kui::EntityId>(after.begin() + 2, after.end()),
              std::vector<kui::EntityId>(views.begin() + 1, views.end()));
    EXPECT_FALSE(plots.has_steps());
}

TEST(PlotPreparation, AnAbandonedPlotIsReleasedAndAMovedPageRefused) {
    PreparedPlotWindow w;
    const auto request = w.duplicate_first();
    auto preparation = root::begin_plot_preparation(request);
    ASSERT_TRUE(preparation);
    auto& plots = dynamic_cast<root::PlotPreparation&>(**preparation);
    w.prepare(plots);
    int releases = 0;
    while (plots.has_steps() && releases < 100) {
        plots.run_step(w.app);
        ++releases;
    }
    EXPECT_FALSE(plots.has_steps());

    // Once the page moved on, a step of the same change is a revision conflict.
    auto second = root::begin_plot_preparation(request);
    ASSERT_TRUE(w.run(w.feature, "remove",
                      {{"page", w.page(0).read(w.app).id.to_string()},
                       {"target", w.page(0).read(w.app).rows.at(1).id.to_string()}})
                    .ok());
    auto refused = w.app.update_window(
        w.handle, [&](kui::Window& window, kui::App& a) { return (*second)->advance(window, a); });
    ASSERT_TRUE(refused->final && refused->final->error);
    EXPECT_EQ(refused->final->error->message, "The object changed; inspect it before retrying.");
}

}  // namespace
}  // namespace kelvanor::desk
