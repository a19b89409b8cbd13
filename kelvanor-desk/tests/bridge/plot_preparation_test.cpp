// A plot entering a page is built piece by piece on the UI thread before the page shows it, and
// the page's other plot rows keep their views; an abandoned preparation gives back what it built.
#include "kelvanor-desk/root/plot_preparation.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/plot_commit.hpp"
#include "kelvanor-desk/root/plots.hpp"
#include "script_library_fixture.hpp"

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
    application::UiCommitRequest duplicate_first() { return staged_on_first("duplicate"); }
    // The structural command `operation` staged for the page's first plot.
    application::UiCommitRequest staged_on_first(std::string operation) {
        const Json revision = document("workspace")["revision"];
        const Json arguments = {{"page", page(0).read(app).id.to_string()},
                                {"target", page(0).read(app).rows.at(0).id.to_string()},
                                {"expected_revision", revision}};
        auto staged = feature.prepare_commit(
            published(), {.feature = "plots", .operation = operation, .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "plots",
                .operation = std::move(operation),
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
    // The commit leaves a sample of each of its phases in the program's responsiveness readings,
    // in order, then one of its whole time.
    w.app.set_global(ApplicationBridge{.responsiveness = w.tracker,
                                       .publication = nullptr,
                                       .main_window = w.handle,
                                       .publications = nullptr,
                                       .commits = nullptr,
                                       .host = nullptr});
    const std::uint64_t samples = w.tracker->ui_steps.count.load();
    int recorded = 0;
    std::uint64_t samples_at_save = 0;
    w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) {
        ++recorded;
        samples_at_save = w.tracker->ui_steps.count.load();
    }});
    const UiCommitStep committed = *w.app.update_window(
        w.handle,
        [&](kui::Window& window, kui::App& a) { return plots.commit(request, window, a); });
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    EXPECT_EQ(recorded, 1) << "a step of the workspace history, saved soon";
    using Phase = application::UiStepPhase;
    std::vector<Phase> phases;
    for (std::uint64_t i = samples; i < w.tracker->ui_steps.count.load(); ++i)
        phases.push_back(static_cast<Phase>(
            (w.tracker->ui_steps.slots[i % w.tracker->ui_steps.slots.size()].load() >> 32) & 0xff));
    EXPECT_EQ(phases, (std::vector<Phase>{Phase::commit_validation, Phase::commit_structure,
                                          Phase::commit_publication, Phase::commit_persistence,
                                          Phase::commit_activation}));
    // The save is asked for after the publication's phase and before the persistence one, which
    // times it.
    EXPECT_EQ(samples_at_save - samples, 3U);
    const auto after = w.row_views();
    ASSERT_EQ(after.size(), views.size() + 1);
    EXPECT_EQ(after[0], views[0]);
    EXPECT_EQ(std::vector<kui::EntityId>(after.begin() + 2, after.end()),
              std::vector<kui::EntityId>(views.begin() + 1, views.end()));
    EXPECT_FALSE(plots.has_steps());
}

// A plot commit that reached the root view is timed as a whole whether the root view took it or
// refused it; one refused before it (its plot not built yet) is not.
TEST(PlotPreparation, ACommitTheRootViewRefusedIsTimedWholeAndOneRefusedBeforeItIsNot) {
    PreparedPlotWindow w;
    w.app.set_global(ApplicationBridge{.responsiveness = w.tracker,
                                       .publication = nullptr,
                                       .main_window = w.handle,
                                       .publications = nullptr,
                                       .commits = nullptr,
                                       .host = nullptr});
    const auto activations = [&](UiPreparation& preparation,
                                 const application::UiCommitRequest& request) {
        const std::uint64_t first = w.tracker->ui_steps.count.load();
        const UiCommitStep step =
            *w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
                return preparation.commit(request, window, a);
            });
        EXPECT_EQ(step.kind, UiCommitStep::Kind::failed);
        int count = 0;
        for (std::uint64_t i = first; i < w.tracker->ui_steps.count.load(); ++i)
            count +=
                ((w.tracker->ui_steps.slots[i % w.tracker->ui_steps.slots.size()].load() >> 32) &
                 0xff) == static_cast<std::uint64_t>(application::UiStepPhase::commit_activation);
        return count;
    };
    const auto request = w.duplicate_first();
    auto unbuilt = root::begin_plot_preparation(request);
    ASSERT_TRUE(unbuilt);
    EXPECT_EQ(activations(**unbuilt, request), 0) << "no plot to hand to the root view";

    auto built = root::begin_plot_preparation(request);
    ASSERT_TRUE(built);
    w.prepare(**built);
    // The page moves on meanwhile: the root view finds the workspace at another revision.
    ASSERT_TRUE(w.run(w.feature, "duplicate",
                      {{"page", w.page(0).read(w.app).id.to_string()},
                       {"target", w.page(0).read(w.app).rows.at(0).id.to_string()}})
                    .ok());
    EXPECT_EQ(activations(**built, request), 1);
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

// A removed plot leaves the page at the commit, and is then released one trace per step, each
// axis once it has none, the plot with its last axis.
TEST(PlotPreparation, ARemovedPlotIsReleasedTraceByTraceAfterTheCommit) {
    PreparedPlotWindow w;
    const auto view = w.page(0).read(w.app).rows.at(0).plot.view.downcast<TelemetryPlot>();
    ASSERT_TRUE(view.has_value());
    const auto traces_left = [&] {
        std::size_t count = 0;
        for (const PlotAxisTraces& axis : view->read(w.app).axes())
            count += axis.traces.size();
        return count;
    };
    const std::size_t axes = view->read(w.app).axes().size();
    const std::size_t traces = traces_left();
    ASSERT_GT(traces, 0U);

    const auto request = w.staged_on_first("remove");
    auto preparation = root::begin_plot_preparation(request);
    ASSERT_TRUE(preparation);
    auto& plots = dynamic_cast<root::PlotPreparation&>(**preparation);
    w.prepare(plots);
    const UiCommitStep committed = *w.app.update_window(
        w.handle,
        [&](kui::Window& window, kui::App& a) { return plots.commit(request, window, a); });
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    for (const PageRow& row : w.page(0).read(w.app).rows)
        EXPECT_NE(row.view_id(), view->id()) << "the page holds the plot no more";
    ASSERT_TRUE(plots.has_steps()) << "the plot is released after the commit";
    std::size_t steps = 0;
    while (plots.has_steps() && steps < 100) {
        const std::size_t before = traces_left();
        plots.run_step(w.app);
        EXPECT_LE(before - traces_left(), 1U) << "at most one trace a step";
        ++steps;
    }
    EXPECT_EQ(traces_left(), 0U);
    EXPECT_TRUE(view->read(w.app).axes().empty());
    EXPECT_EQ(steps, traces + axes) << "a step per trace and one per axis";
}

// A preparation abandoned while its second axis is under construction gives back the newest item
// first, one per step: each staged trace, then the built axis together with its traces.
TEST(PlotPreparation, AnAbandonedPreparationReleasesTheNewestItemFirstAnAxisWithItsTraces) {
    PreparedPlotWindow w;
    const Json revision = w.document("workspace")["revision"];
    const Json two_traces = Json::array({{{"predefined", "speed"}}, {{"predefined", "speed"}}});
    const Json arguments = {{"page", w.page(0).read(w.app).id.to_string()},
                            {"axes", Json::array({{{"name", "First"}, {"channels", two_traces}},
                                                  {{"name", "Second"}, {"channels", two_traces}}})},
                            {"expected_revision", revision}};
    auto staged = w.feature.prepare_commit(
        w.published(), {.feature = "plots", .operation = "create", .arguments = arguments});
    ASSERT_TRUE(staged) << staged.error().message;
    const application::UiCommitRequest request{.feature = "plots",
                                               .operation = "create",
                                               .expected_revision = revision.get<std::uint64_t>(),
                                               .prepared = std::move(*staged)};
    auto preparation = root::begin_plot_preparation(request);
    ASSERT_TRUE(preparation);
    auto& plots = dynamic_cast<root::PlotPreparation&>(**preparation);
    // No lap is selected: two traces, the first axis, then the second axis's two traces.
    for (int step = 0; step < 5; ++step) {
        auto advanced = w.app.update_window(
            w.handle, [&](kui::Window& window, kui::App& a) { return plots.advance(window, a); });
        ASSERT_FALSE(advanced->final || advanced->ready) << step;
    }
    ASSERT_EQ(plots.built_axes(), 1u);
    ASSERT_EQ(plots.pending_traces(), 2u);
    struct Held {
        std::size_t pending_traces;
        std::size_t built_axes;
    };
    for (const Held held : {Held{1, 1}, Held{0, 1}, Held{0, 0}}) {
        ASSERT_TRUE(plots.has_steps());
        plots.run_step(w.app);
        EXPECT_EQ(plots.pending_traces(), held.pending_traces);
        EXPECT_EQ(plots.built_axes(), held.built_axes);
    }
    EXPECT_FALSE(plots.has_steps());
}

// A plot created with a library math channel keeps the library the channel was resolved in: once
// the registry holds another (a reload, even to equal scripts), every step and the commit
// refuse; a plot of other channels is not affected.
TEST(PlotPreparation, ALibraryChannelHoldsThePlotToItsLibrary) {
    PreparedPlotWindow w;
    const std::string source = "return { name = \"Doubled\" }";
    w.library =
        testing::one_script_library("doubled.luau", source, telemetry::scripting::ScriptKind::Math);
    MathChannelRegistry registry;
    registry.scripts = w.library;
    auto entity = w.app.new_entity_with<MathChannelRegistry>(std::move(registry));
    w.app.set_global(MathChannelRegistryEntity{.entity = entity});
    const Json doubled = {{"script", "doubled.luau"},
                          {"script_revision", testing::source_revision(source)},
                          {"arguments", Json::object()}};
    const auto create = [&](const Json& channel) {
        const Json revision = w.document("workspace")["revision"];
        const Json arguments = {
            {"page", w.page(0).read(w.app).id.to_string()},
            {"axes", Json::array({{{"name", "Axis"}, {"channels", Json::array({channel})}}})},
            {"expected_revision", revision}};
        auto staged = w.feature.prepare_commit(
            w.published(), {.feature = "plots", .operation = "create", .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return application::UiCommitRequest{.feature = "plots",
                                            .operation = "create",
                                            .expected_revision = revision.get<std::uint64_t>(),
                                            .prepared = std::move(*staged)};
    };
    const auto library_plot = create(doubled);
    const auto plain_plot = create({{"predefined", "speed"}});
    EXPECT_EQ(library_plot.prepared->attached.as<root::PlotEdit>()->library, w.library);
    EXPECT_FALSE(plain_plot.prepared->attached.as<root::PlotEdit>()->library);
    const auto advance = [&](UiPreparation& preparation) {
        return *w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
            return preparation.advance(window, a);
        });
    };
    auto with_library = root::begin_plot_preparation(library_plot);
    auto without = root::begin_plot_preparation(plain_plot);
    ASSERT_TRUE(with_library && without);
    EXPECT_FALSE(advance(**with_library).final);

    w.app.update(entity, [&](MathChannelRegistry& r, auto&) {
        r.scripts =
            std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(*w.library);
    });
    const auto refused = advance(**with_library);
    ASSERT_TRUE(refused.final && refused.final->error);
    EXPECT_EQ(refused.final->error->code, application::ErrorCode::conflict);
    EXPECT_EQ(refused.final->error->message,
              "The script library changed while preparing the plot. Inspect it and retry.");
    const UiCommitStep at_commit =
        *w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
            return (*with_library)->commit(library_plot, window, a);
        });
    ASSERT_EQ(at_commit.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(at_commit.error->message, refused.final->error->message);
    EXPECT_EQ(w.prepare(**without), 3) << "the trace, the axis, the plot";
}

}  // namespace
}  // namespace kelvanor::desk
