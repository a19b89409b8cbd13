// A plot trace's change prepared on the UI thread beside the trace that keeps drawing, and
// swapped in place at the commit: the plot and its other traces stay as they are, and the
// displaced trace is released over later steps.
#include "kelvanor-desk/root/channel_replacement.hpp"

#include <gtest/gtest.h>

#include "desk_bridge_window.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/page/structural/plot_channels.hpp"
#include "support/lap_fixture.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;

const Json speed = {{"predefined", "speed"}};

// The Basic Telemetry page; its first plot's first axis gets a second trace first.
struct ReplacementWindow : DeskBridgeWindow {
    // A fatal gtest assertion cannot be used in a constructor, so a failed add is recorded here
    // and the test body still runs. The first test therefore asserts the count of two traces
    // itself before it relies on it.
    ReplacementWindow() {
        add_page_change_adapter(app);
        EXPECT_TRUE(
            run(feature, "add", {{"target", axis_id().to_string()}, {"channel", speed}}).ok());
    }
    structural::PlotChannelsFeature feature;

    // Looks the plot up afresh on page 0 with each call and takes the first plot row, so a test
    // can compare the entity's id before and after a commit.
    kui::Entity<TelemetryPlot> plot() {
        for (const PageRow& row : page(0).read(app).rows) {
            if (row.kind == RowKind::Plot)
                return *row.plot.view.downcast<TelemetryPlot>();
        }
        throw std::runtime_error("no plot row");
    }
    // The reference leads into the plot's own axis. A commit or a swap changes what stands at an
    // index, so the checks call this again instead of keeping an element.
    const std::vector<traces::ChannelTrace>& traces() {
        return plot().read(app).axes().at(0).traces;
    }
    application::Uuid axis_id() { return plot().read(app).axes().at(0).axis.id(); }
    std::string trace_id(std::size_t index) {
        return application::Uuid{.bytes = traces().at(index).style_snapshot().id}.to_string();
    }
    // Stages the operation against what is published now. One reading of the workspace revision
    // goes into both the arguments and expected_revision, so the two agree. Whatever a test moves
    // after this call has moved behind the request's back.
    application::UiCommitRequest request(const std::string& operation, Json arguments) {
        const Json revision = document("workspace")["revision"];
        arguments["expected_revision"] = revision;
        auto staged = feature.mutate(
            published(),
            {.feature = "plot_channels", .operation = operation, .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "plot_channels",
                .operation = operation,
                .expected_revision = revision.get<std::uint64_t>(),
                .prepared = std::move(*staged)};
    }
    // Runs a single step inside the window's update, because a preparation needs both the window
    // and the app. Nothing else runs between two calls unless the test lets it, which is how tests
    // change the program between steps.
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
};

// The same, with an outing of three laps (or as many as asked) loaded but not selected.
struct LoadedOutingWindow : ReplacementWindow {
    // The parentheses matter: three laps give {11, 11, 11}, one sample count per lap, where braces
    // would give a list of the two numbers. The base class is built first, so app is ready when
    // the outing is made.
    explicit LoadedOutingWindow(std::size_t laps = 3)
        : outing(testing::make_outing(app, "Outing", std::vector<std::size_t>(laps, 11))) {
        app.update(*files_panel(app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing.outing);
        });
        settle();
    }
    testing::FixtureOuting outing;

    // Selects laps 0 up to the count and deselects none, so a later call can only grow the
    // selection: select(1) followed by select(9) names lap 0 twice and ends with nine laps.
    void select(std::size_t laps) {
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& state, SelectionContext& cx) {
                       for (std::size_t lap = 0; lap < laps; ++lap)
                           select_lap(state, cx, outing.handle(lap), ChangeOrigin{0});
                   });
        settle();
    }
    // Steps until the preparation is ready or ends; its refusal, or none once ready.
    std::optional<application::ApplicationError> prepare(UiPreparation& preparation) {
        // The bound turns a preparation that never gets ready into a test failure instead of a
        // hang.
        for (int steps = 0; steps < 200; ++steps) {
            const auto advanced = advance(preparation);
            // An end is looked at before readiness. An end without an error also gives none, so a
            // caller expecting a refusal has to check that the result holds one.
            if (advanced.final)
                return advanced.final->error;
            if (advanced.ready)
                return std::nullopt;
            // Lets queued work run between steps, so that a step waiting for a lap can find it on
            // the next round.
            test_app.run_until_parked();
        }
        ADD_FAILURE() << "never ready";
        return std::nullopt;
    }
};

TEST(ChannelReplacement, TheNewTraceIsSwappedInPlaceAndTheOldOneReleasedLater) {
    ReplacementWindow w;
    ASSERT_EQ(w.traces().size(), 2U);
    const kui::EntityId plot = w.plot().id();
    // The neighbouring trace's count of started computations is compared after the commit; an
    // equal count shows that the swap did not make it compute again.
    const std::uint64_t kept = w.traces()[1].computations_started();
    const double smoothness = w.traces()[0].style_snapshot().smoothness;
    // Were the trace already at 0.5, the checks after the commit would pass without any change
    // having been made.
    ASSERT_NE(smoothness, 0.5);
    const auto request = w.request("configure", {{"target", w.trace_id(0)}, {"smoothness", 0.5}});
    auto preparation = root::begin_channel_replacement(request);
    ASSERT_TRUE(preparation);
    // The concrete type is needed for progress, the held replacement and the retirement stage. The
    // cast to a reference throws if the preparation is of another type.
    auto& replacement = dynamic_cast<root::ChannelReplacement&>(**preparation);
    using application::UiStepPhase;
    const auto progress = [&](UiStepPhase phase, std::uint16_t laps) {
        return root::ReplacementProgress{.phase = phase, .laps_prepared = laps};
    };
    EXPECT_EQ(replacement.progress(), progress(UiStepPhase::channel, 0));
    // Installed before the first step, so that the steps are counted in the window's own tracker,
    // which is read below.
    w.app.set_global(ApplicationBridge{.responsiveness = w.tracker,
                                       .publication = nullptr,
                                       .main_window = w.handle,
                                       .publications = nullptr,
                                       .commits = nullptr,
                                       .host = nullptr});
    const std::uint64_t steps_before = w.tracker->ui_steps.count.load();
    // The first step builds the replacement; with no lap selected there is nothing to load.
    EXPECT_FALSE(w.advance(replacement).ready);
    EXPECT_TRUE(replacement.holds_replacement());
    EXPECT_EQ(replacement.progress(), progress(UiStepPhase::channel_lap, 0));
    EXPECT_TRUE(w.advance(replacement).ready);
    // Each step's time is read under the phase it worked in.
    std::vector<int> timed;
    // The slots form a ring indexed by the running count modulo its size, and bits 32 to 39 of a
    // slot hold the phase. A count that went from 5 to 7 reads the entries 5 and 6, the two steps
    // taken here.
    for (std::uint64_t i = steps_before; i < w.tracker->ui_steps.count.load(); ++i)
        timed.push_back(static_cast<int>(
            (w.tracker->ui_steps.slots[i % w.tracker->ui_steps.slots.size()].load() >> 32) & 0xff));
    EXPECT_EQ(timed, (std::vector<int>{static_cast<int>(UiStepPhase::channel),
                                       static_cast<int>(UiStepPhase::channel_lap)}));
    EXPECT_EQ(replacement.retirement_stage(), 0U);
    // The replacement is ready, yet the plot still shows the old value: preparing must not touch
    // what is drawn.
    EXPECT_EQ(w.traces()[0].style_snapshot().smoothness, smoothness);

    const UiCommitStep committed = w.commit(replacement, request);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    EXPECT_EQ(w.plot().id(), plot);
    EXPECT_EQ(w.traces()[0].style_snapshot().smoothness, 0.5);
    EXPECT_FALSE(w.traces()[0].staged());
    EXPECT_EQ(w.traces()[1].computations_started(), kept);
    EXPECT_FALSE(replacement.holds_replacement());
    EXPECT_EQ(replacement.progress(), progress(UiStepPhase::channel, 0))
        << "the commit took the replacement";
    // The preparation now owns the displaced trace, so it has to outlive the commit and be stepped
    // until has_steps is false.
    ASSERT_TRUE(replacement.holds_retired());
    EXPECT_EQ(replacement.retirement_stage(), 0U);
    int releases = 0;
    while (replacement.has_steps() && releases < 100) {
        replacement.run_step(w.app);
        ++releases;
    }
    // Tells a finished release from a loop that stopped at its bound of 100.
    EXPECT_FALSE(replacement.has_steps());
}

TEST(ChannelReplacement, RefusesWhatMovedOrCannotBeShown) {
    ReplacementWindow w;
    // An explicit unit needs a prepared lap whose outing has the channel.
    const auto explicit_unit =
        w.request("configure", {{"target", w.trace_id(0)}, {"display_unit", "km/h"}});
    if (explicit_unit.prepared) {
        auto preparation = root::begin_channel_replacement(explicit_unit);
        ASSERT_TRUE(preparation);
        EXPECT_FALSE(w.advance(**preparation).final);
        // The first step only builds the replacement. The unit is checked in the second, and no
        // lap is selected here that could have the channel.
        const auto refused = w.advance(**preparation);
        ASSERT_TRUE(refused.final && refused.final->error);
        EXPECT_EQ(refused.final->error->message,
                  "Select a lap containing this channel before setting an explicit display unit.");
        // A refusal does not end the work: the preparation still has steps to run afterwards.
        EXPECT_TRUE((*preparation)->has_steps());
    }

    // The axis's traces moved after the change was staged: the commit refuses, nothing changes.
    const auto request = w.request("remove", {{"target", w.trace_id(0)}});
    auto preparation = root::begin_channel_replacement(request);
    ASSERT_TRUE(preparation);
    // A removal is ready after one step, where the configure request in the test above took two.
    EXPECT_TRUE(w.advance(**preparation).ready);
    const std::string first = w.trace_id(0);
    // Swaps the traces directly in the plot, past the feature, so the staged change no longer
    // matches the axis although its target is still there.
    w.app.update(w.plot(), [](TelemetryPlot& plot, kui::Context<TelemetryPlot>&) {
        auto& traces = plot.axes().at(0).traces;
        std::swap(traces[0], traces[1]);
    });
    const UiCommitStep refused = w.commit(**preparation, request);
    ASSERT_EQ(refused.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(refused.error->code, ErrorCode::conflict);
    EXPECT_EQ(w.traces().size(), 2U);
    // The trace first at index 0 is still at index 1: the refused commit neither removed it nor
    // undid the swap.
    EXPECT_EQ(w.trace_id(1), first);
}

constexpr const char* no_lap_for_unit =
    "Select a lap containing this channel before setting an explicit display unit.";

// An explicit unit on a trace bound to no channel meets no lap that records it, and is refused.
TEST(ChannelReplacement, AnExplicitUnitWithoutAChannelIsRefused) {
    LoadedOutingWindow w;
    // With a lap selected, the refusal cannot come from an empty selection.
    w.select(1);
    auto request = w.request("configure", {{"target", w.trace_id(1)}, {"display_unit", "km/h"}});
    // The staged edit is shared as const, so it is copied, altered and attached again as a new
    // payload.
    auto edit = *request.prepared->attached.as<structural::TraceChannelEdit>();
    // Without a staged unit there would be nothing to refuse, and the test would prove nothing.
    ASSERT_FALSE(edit.next["display_unit_override"].is_null());
    edit.next["channel"] = nullptr;
    request.prepared->attached =
        application::Payload::of(std::make_shared<const structural::TraceChannelEdit>(edit));
    auto preparation = root::begin_channel_replacement(request);
    ASSERT_TRUE(preparation);
    const auto refused = w.prepare(**preparation);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->message, no_lap_for_unit);
}

// Every step captures the laps afresh: a selection grown past eight laps between two steps is
// a busy refusal to retry, not a changed page.
TEST(ChannelReplacement, ASelectionGrownPastItsBoundIsBusy) {
    // Nine laps are loaded, one more than the bound, but the request is staged and first stepped
    // with one selected.
    LoadedOutingWindow w(9);
    w.select(1);
    const auto request = w.request("configure", {{"target", w.trace_id(1)}, {"smoothness", 0.5}});
    auto preparation = root::begin_channel_replacement(request);
    ASSERT_TRUE(preparation);
    EXPECT_FALSE(w.advance(**preparation).final);
    w.select(9);
    const auto refused = w.advance(**preparation);
    ASSERT_TRUE(refused.final && refused.final->error);
    EXPECT_EQ(refused.final->error->code, ErrorCode::busy);
    EXPECT_EQ(refused.final->error->message,
              "Select at most eight laps while adding a plot or widget.");
}

// A change that resolved a library channel keeps that library: once the registry holds another
// one (a reload, even to equal content), every step refuses and the plot keeps its traces.
TEST(ChannelReplacement, AReloadedScriptLibraryEndsThePreparation) {
    ReplacementWindow w;
    install_math_channel_registry(w.app, w.folder.path() / "library");
    auto request = w.request("configure", {{"target", w.trace_id(0)}, {"smoothness", 0.5}});
    auto edit = *request.prepared->attached.as<structural::TraceChannelEdit>();
    // Puts a library into the same edit and attaches a fresh copy of it, so the two preparations
    // below differ in nothing but the library they hold.
    const auto keep = [&](LibraryScripts library) {
        edit.library = std::move(library);
        request.prepared->attached =
            application::Payload::of(std::make_shared<const structural::TraceChannelEdit>(edit));
    };
    const auto& registry = w.app.global<MathChannelRegistryEntity>().entity;

    keep(registry.read(w.app).scripts);
    auto current = root::begin_channel_replacement(request);
    ASSERT_TRUE(current);
    EXPECT_FALSE(w.advance(**current).final);

    // Copies the list into a new shared pointer with the same scripts in it. The content is equal
    // and only the pointer differs, so the refusal shows that the library is compared by identity.
    keep(std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
        *registry.read(w.app).scripts));
    auto reloaded = root::begin_channel_replacement(request);
    ASSERT_TRUE(reloaded);
    const auto refused = w.advance(**reloaded);
    ASSERT_TRUE(refused.final && refused.final->error);
    EXPECT_EQ(refused.final->error->code, ErrorCode::conflict);
    EXPECT_EQ(refused.final->error->message,
              "The page configuration changed. Inspect it before retrying this structural action.");
    // A commit tried after the refused step must fail as well, and leave both traces in place.
    const UiCommitStep at_commit = w.commit(**reloaded, request);
    EXPECT_EQ(at_commit.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(w.traces().size(), 2U);
}

}  // namespace
}  // namespace kelvanor::desk
