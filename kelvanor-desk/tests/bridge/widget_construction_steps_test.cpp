// A widget the assistant creates is built before its page shows it, one trace or one lap of a
// trace per slice; its view draws the traces built from its first frame. A change of the script
// library or of the lap selection between slices refuses it, and what it built is released one
// item per call, the last trace first.
#include "kelvanor-desk/page/structural/widget_construction_steps.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/traces/settings_sync.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/bridge/page_construction.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "kelvanor-desk/widgets/scatter/scatter_view.hpp"
#include "kelvanor-desk/widgets/track_map/track_map_view.hpp"
#include "support/lap_fixture.hpp"
#include "support/scatter_view_probe.hpp"
#include "support/widget_construction_probe.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using structural::WidgetConstruction;
using structural::WidgetConstructionProbe;
using structural::WidgetConstructionProgress;
using testing::DeskBridgeWindow;

constexpr const char* page_changed =
    "The page configuration changed. Inspect it before retrying this structural action.";

// The Basic Telemetry page, and an outing of three laps that is loaded with two of them selected.
struct ConstructionWindow : DeskBridgeWindow {
    ConstructionWindow() {
        add_page_change_adapter(app);
        app.update(*files_panel(app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing.outing);
        });
        settle();
        select({0, 1});
    }
    structural::WidgetCommandsFeature widgets;
    testing::FixtureOuting outing = testing::make_outing(app, "Outing", {11, 12, 13});
    std::unique_ptr<UiPreparation> held;

    void select(const std::vector<std::size_t>& laps) {
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& state, SelectionContext& cx) {
                       for (std::size_t lap : laps)
                           select_lap(state, cx, outing.handle(lap), ChangeOrigin{0});
                   });
        settle();
    }
    // A scatter of speed against throttle in a row of its own, prepared as the assistant asks.
    application::UiCommitRequest create_scatter() {
        return create({{"kind", "scatter"},
                       {"channels", {{{"predefined", "speed"}}, {{"predefined", "throttle"}}}}});
    }
    // A widget in a row of its own.
    application::UiCommitRequest create(Json arguments) {
        const Json revision = document("workspace")["revision"];
        arguments["expected_revision"] = revision;
        arguments["page"] = page(0).read(app).id.to_string();
        auto staged = widgets.mutate(
            published(), {.feature = "widgets", .operation = "create", .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "widgets",
                .operation = "create",
                .expected_revision = revision.get<std::uint64_t>(),
                .prepared = std::move(*staged)};
    }
    PageConstruction& begin(const application::UiCommitRequest& request) {
        auto begun = begin_widget_change_construction(request);
        EXPECT_TRUE(begun);
        held = std::move(*begun);
        return dynamic_cast<PageConstruction&>(*held);
    }
    UiPreparation::Advance advance(UiPreparation& preparation) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return preparation.advance(window, a);
        });
    }
    UiCommitStep commit(UiPreparation& preparation, const application::UiCommitRequest& request) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return preparation.commit(request, window, a);
        });
    }
    // The page's G-Forces scatter, whose X and Y channels are both bound.
    application::records::workspace_document::PersistedTelemetryWidget page_scatter() {
        for (const PageRow& row : page(0).read(app).rows) {
            if (row.kind != RowKind::Widgets)
                continue;
            for (const auto& widget : row.widgets->read(app).widgets)
                if (widget.read(app).kind() == WidgetKind::Scatter)
                    return widget.read(app).saved;
        }
        throw std::runtime_error("no scatter on the page");
    }
    WidgetConstruction direct_construction(LibraryScripts library = nullptr) {
        return WidgetConstruction(structural::plan_widget_construction(page_scatter()),
                                  std::move(library),
                                  root::root_of_window(handle, app)->downgrade());
    }
    // Steps until the construction has built both traces and loaded their laps.
    void build_traces(WidgetConstruction& construction) {
        for (int slice = 0; slice < 200; ++slice) {
            const WidgetConstructionProgress progress =
                WidgetConstructionProbe::progress(construction);
            if (progress.traces_built == 2 && progress.laps_loaded == 2)
                return;
            auto done = construction.step(app);
            ASSERT_TRUE(done) << done.error().message;
            ASSERT_FALSE(*done);
            test_app.run_until_parked();
        }
        FAIL() << "the traces were not built";
    }
};

// A trace built for a new widget's slot took the kind's first synchronisation with the
// presentation context; one the view builds for itself never does.
bool built_for_the_slot(const traces::ChannelTrace& trace) {
    return trace.settings_synced(traces::SettingsSync::first);
}

std::optional<kui::Entity<widgets::ScatterView>> scatter_view_of(const kui::App& app,
                                                                 const TelemetryPage& page,
                                                                 const application::Uuid& id) {
    const auto found = page.find_widget_by_id(id, app);
    if (!found || !found->widget.read(app).content)
        return std::nullopt;
    return found->widget.read(app).content->downcast<widgets::ScatterView>();
}

// Two channels over two laps: the widget is made, then each trace is built and takes its laps
// one slice at a time, and the committed widget's view holds those traces before it is drawn.
TEST(WidgetConstruction, EachTraceAndEachLapTakesASliceAndTheViewDrawsTheBuiltTraces) {
    ConstructionWindow w;
    const auto request = w.create_scatter();
    const application::Uuid created =
        request.prepared->attached.as<structural::WidgetChange>()->widget;
    PageConstruction& construction = w.begin(request);

    std::vector<WidgetConstructionProgress> seen;
    // Where each slice stands as the step timings file it: the row, the checks before the first
    // trace, each lap of each trace counted by widgets built × 256 + laps loaded, and the widget
    // between them.
    using Phase = application::UiStepPhase;
    std::vector<std::pair<Phase, std::uint16_t>> filed;
    UiPreparation::Advance last;
    for (int slice = 0; slice < 400 && !last.ready && !last.final; ++slice) {
        const auto stands = construction.step_progress();
        ASSERT_TRUE(stands);
        if (filed.empty() || filed.back() != std::pair(stands->phase, stands->counter))
            filed.emplace_back(stands->phase, stands->counter);
        last = w.advance(construction);
        if (const auto& inserted = construction.inserted_widget()) {
            const WidgetConstructionProgress progress =
                WidgetConstructionProbe::progress(*inserted);
            // A slice whose lap computation was only queued changes nothing; the next one goes on.
            if (seen.empty() || !(seen.back() == progress))
                seen.push_back(progress);
        }
        w.test_app.run_until_parked();
    }
    ASSERT_TRUE(last.ready) << (last.final && last.final->error ? last.final->error->message : "");
    const std::vector<WidgetConstructionProgress> expected = {
        {.target_made = true, .traces_built = 0, .laps_loaded = 0, .finished = false},
        {.target_made = true, .traces_built = 1, .laps_loaded = 0, .finished = false},
        {.target_made = true, .traces_built = 1, .laps_loaded = 1, .finished = false},
        {.target_made = true, .traces_built = 1, .laps_loaded = 2, .finished = false},
        {.target_made = true, .traces_built = 2, .laps_loaded = 0, .finished = false},
        {.target_made = true, .traces_built = 2, .laps_loaded = 1, .finished = false},
        {.target_made = true, .traces_built = 2, .laps_loaded = 2, .finished = false},
        // The finished widget has joined its row.
        {.target_made = false, .traces_built = 0, .laps_loaded = 0, .finished = true},
    };
    EXPECT_EQ(seen, expected);
    const std::vector<std::pair<Phase, std::uint16_t>> filed_expected = {
        {Phase::widget_row, 0},  {Phase::validation, 0}, {Phase::channel_lap, 0},
        {Phase::channel_lap, 1}, {Phase::widget, 0},     {Phase::channel_lap, 0},
        {Phase::channel_lap, 1}, {Phase::widget, 0}};
    EXPECT_EQ(filed, filed_expected);

    const UiCommitStep committed = w.commit(construction, request);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    // Before any frame: the view already holds live traces with both laps loaded.
    auto view = scatter_view_of(w.app, w.page(0).read(w.app), created);
    ASSERT_TRUE(view);
    const auto& x = view->read(w.app).x_trace();
    const auto& y = widgets::ScatterViewProbe::y_trace(view->read(w.app));
    ASSERT_TRUE(x && y);
    EXPECT_FALSE(x->suspended());
    EXPECT_FALSE(y->suspended());
    EXPECT_TRUE(built_for_the_slot(*x));
    EXPECT_TRUE(built_for_the_slot(*y));
    const std::vector<std::uint64_t> started = {x->computations_started(),
                                                y->computations_started()};
    // The first frames draw them rather than building new ones.
    w.settle();
    auto drawn = scatter_view_of(w.app, w.page(0).read(w.app), created);
    ASSERT_TRUE(drawn);
    EXPECT_EQ(drawn->id(), view->id());
    ASSERT_TRUE(drawn->read(w.app).x_trace() &&
                widgets::ScatterViewProbe::y_trace(drawn->read(w.app)));
    EXPECT_EQ((std::vector<std::uint64_t>{
                  drawn->read(w.app).x_trace()->computations_started(),
                  widgets::ScatterViewProbe::y_trace(drawn->read(w.app))->computations_started()}),
              started);
}

// A track map coloured by its channel builds that one trace, which its view then draws.
TEST(WidgetConstruction, ATrackMapByChannelDrawsTheTraceBuilt) {
    ConstructionWindow w;
    const auto request = w.create({{"kind", "track_map"},
                                   {"settings", {{"color_mode", "channel"}}},
                                   {"channels", {{{"predefined", "speed"}}}}});
    const application::Uuid created =
        request.prepared->attached.as<structural::WidgetChange>()->widget;
    PageConstruction& construction = w.begin(request);
    std::size_t most_traces = 0;
    UiPreparation::Advance last;
    for (int slice = 0; slice < 400 && !last.ready && !last.final; ++slice) {
        last = w.advance(construction);
        if (const auto& inserted = construction.inserted_widget())
            most_traces =
                std::max(most_traces, WidgetConstructionProbe::progress(*inserted).traces_built);
        w.test_app.run_until_parked();
    }
    ASSERT_TRUE(last.ready) << (last.final && last.final->error ? last.final->error->message : "");
    EXPECT_EQ(most_traces, 1U);
    ASSERT_EQ(w.commit(construction, request).kind, UiCommitStep::Kind::committed);
    const auto found = w.page(0).read(w.app).find_widget_by_id(created, w.app);
    ASSERT_TRUE(found && found->widget.read(w.app).content);
    auto view = found->widget.read(w.app).content->downcast<widgets::TrackMapView>();
    ASSERT_TRUE(view);
    ASSERT_TRUE(view->read(w.app).channel_trace());
    EXPECT_FALSE(view->read(w.app).channel_trace()->suspended());
    EXPECT_TRUE(built_for_the_slot(*view->read(w.app).channel_trace()));
    const std::uint64_t started = view->read(w.app).channel_trace()->computations_started();
    w.settle();
    ASSERT_TRUE(view->read(w.app).channel_trace());
    EXPECT_EQ(view->read(w.app).channel_trace()->computations_started(), started);
}

// A kind whose view draws no trace of its own is finished in the slice that reaches it.
TEST(WidgetConstruction, AWidgetWithoutDrawnChannelsCompletesAtOnce) {
    ConstructionWindow w;
    auto plan = structural::plan_widget_construction(
        application::records::workspace_document::PersistedTelemetryWidget{
            application::records::workspace_document::PersistedEventsWidget{}});
    EXPECT_FALSE(plan.needs_channel_work());
    WidgetConstruction construction(std::move(plan), nullptr,
                                    root::root_of_window(w.handle, w.app)->downgrade());
    auto done = construction.step(w.app);
    ASSERT_TRUE(done) << done.error().message;
    EXPECT_TRUE(*done);
    EXPECT_TRUE(construction.take_finished());
}

// What the construction was built against moves between two slices: the next slice refuses with
// the page configuration conflict, and so does the check the commit runs.
TEST(WidgetConstruction, ALibraryOrSelectionChangeBetweenSlicesRefuses) {
    struct Case {
        const char* name;
        std::function<void(ConstructionWindow&)> move;
    };
    const std::vector<Case> cases = {
        {"the script library reloaded",
         [](ConstructionWindow& w) {
             auto& registry = w.app.global<MathChannelRegistryEntity>().entity;
             w.app.update(registry, [](MathChannelRegistry& r, auto&) {
                 r.scripts =
                     std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>();
             });
         }},
        {"another lap selected", [](ConstructionWindow& w) { w.select({2}); }},
    };
    for (const Case& c : cases) {
        ConstructionWindow w;
        install_math_channel_registry(w.app, w.folder.path() / "library");
        WidgetConstruction construction = w.direct_construction(
            w.app.global<MathChannelRegistryEntity>().entity.read(w.app).scripts);
        // The widget, then its first trace against the captured laps.
        for (int slice = 0; slice < 2; ++slice) {
            auto done = construction.step(w.app);
            ASSERT_TRUE(done && !*done) << c.name;
        }
        ASSERT_EQ(WidgetConstructionProbe::progress(construction).traces_built, 1U) << c.name;
        c.move(w);
        auto refused = construction.step(w.app);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, ErrorCode::conflict) << c.name;
        EXPECT_EQ(refused.error().message, page_changed) << c.name;
        auto checked = construction.check(w.app);
        ASSERT_FALSE(checked) << c.name;
        EXPECT_EQ(checked.error().message, page_changed) << c.name;
    }
}

// Without the view it builds for, every slice refuses, whatever the widget.
TEST(WidgetConstruction, AReleasedViewIsUnavailable) {
    ConstructionWindow w;
    WidgetConstruction construction(structural::plan_widget_construction(w.page_scatter()), nullptr,
                                    kui::WeakEntity<root::Root>{});
    auto refused = construction.step(w.app);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::unavailable);
    EXPECT_EQ(refused.error().message, "A coherent page configuration has not been published yet.");
    EXPECT_FALSE(construction.holds_items());
}

// An abandoned construction gives up its last trace first, then the one before, then the widget.
TEST(WidgetConstruction, DiscardReleasesTheLastBuiltTraceFirst) {
    ConstructionWindow w;
    WidgetConstruction construction = w.direct_construction();
    w.build_traces(construction);
    ASSERT_EQ(WidgetConstructionProbe::built_slots(construction),
              (std::vector<std::uint64_t>{0, 1}));
    std::vector<std::vector<std::uint64_t>> held = {
        WidgetConstructionProbe::built_slots(construction)};
    int calls = 0;
    while (construction.holds_items() && calls < 100) {
        (void)construction.discard_one();
        ++calls;
        if (held.empty() || held.back() != WidgetConstructionProbe::built_slots(construction))
            held.push_back(WidgetConstructionProbe::built_slots(construction));
    }
    EXPECT_FALSE(construction.holds_items());
    EXPECT_EQ(held, (std::vector<std::vector<std::uint64_t>>{{0, 1}, {0}, {}}));
    EXPECT_FALSE(construction.discard_one());
}

}  // namespace
}  // namespace kelvanor::desk
