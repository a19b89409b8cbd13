// The comparison axis and lap selection changes prepared trace by trace: the traces are rebuilt
// on the new axis or laps only at the commit, a change to the current value commits nothing, and
// every refusal (a check that fails, a change made meanwhile, a trace edited, too many channels,
// an owner gone) leaves the traces, the cursor and the selection as they were.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/lap_data/selection_parts.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/comparison_axis_command.hpp"
#include "kelvanor-desk-model/state/comparison_axis_feature.hpp"
#include "kelvanor-desk-model/state/context_change.hpp"
#include "kelvanor-desk-model/state/context_change_jobs.hpp"
#include "kelvanor-desk-model/state/lap_identities.hpp"
#include "kelvanor-desk-model/state/lap_selection_feature.hpp"
#include "kelvanor-desk-model/state/page_facts.hpp"
#include "kelvanor-desk-model/state/page_list_revision.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/selection_catalog_check.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/settings_changes.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "support/lap_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "traces/reload_owner_fixture.hpp"
#include "traces/trace_environment_fixture.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using telemetry::LapAxis;
using telemetry::scripting::BaseChannel;
using traces::ChannelTrace;
using traces::PersistedTelemetryPlotChannel;

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// Two outings of one lap each, the first selected, a cursor on the time axis and one channel
// owner that follows the selection.
struct StageFixture {
    // Declared first because the writer and install_state() take its path. It is therefore also
    // destroyed last, after the app and the writer that may still use the folder.
    testing::TemporaryFolder folder;
    PreferencesWriter writer{[path = folder.path()] { return path; }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    // The value itself says nothing; the initialiser is there to run install_state() at this point
    // in the member order. The next member creates outings in the app, so the globals and state
    // areas must be in place before it.
    bool state_ready = install_state();
    std::vector<testing::FixtureOuting> fixtures{make("Spa", 1), make("Monza", 2)};
    // The list that the loaded_outings hook returns. A test opens an outing by adding to it and
    // unloads one by removing it. The fixtures keep their own handles, so an outing taken out here
    // can still be named.
    std::vector<kui::Entity<LoadedOuting>> outings{fixtures[0].outing, fixtures[1].outing};
    kui::WindowHandle window =
        test_app.open_window<Blank>({100, 100}, [](kui::Window&, auto&) { return Blank{}; });
    traces::test::FakeEnvironment environment;
    std::shared_ptr<traces::test::FakeOwner> owner =
        std::make_shared<traces::test::FakeOwner>(kui::EntityId{1});

    bool install_state() {
        init_app_globals(app, PersistentStorage::load_from({.own = folder.path()}, writer));
        register_state_areas(app);
        return true;
    }
    testing::FixtureOuting make(std::string name, int n) {
        auto fixture = testing::make_outing(app, std::move(name), {11});
        // The fixed source is what lets lap_choice name a lap by source and id. The text lacks one
        // digit, so n must be from 0 to 9: with n = 1 the last group gets its twelfth digit, while
        // a two-digit n would make it too long for a UUID.
        app.update(fixture.outing, [n](LoadedOuting& o, auto&) {
            o.source =
                *application::parse_uuid("22222222-2222-4222-8222-22222222222" + std::to_string(n));
        });
        return fixture;
    }
    explicit StageFixture(std::size_t traces = 2) {
        // The hook captures this and reads outings at each call, so later changes to the list are
        // seen at once. The fixture must therefore stay where it was built.
        app.set_global(
            WorkspaceHooks{.loaded_outings = [this](const kui::App&) { return outings; }});
        set_playback_controls(app, PlaybackControls{});
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) {
                       select_lap(s, cx, fixtures[0].handle(0), 0);
                   });
        app.update(app.global<CursorEntity>().entity, [](CursorState& c, CursorContext& cx) {
            set_axis(c, cx, CursorAxis::time);
            set_value(c, cx, 5, 0);
        });
        // The traces draw the app's own laps, read through the environment from a recording.
        for (const testing::FixtureOuting& fixture : fixtures)
            environment.laps[fixture.laps[0].id()] = environment.laps.at(1);
        environment.selected = {{traces::TraceLapKind::Recorded, fixtures[0].laps[0].id()}};
        for (std::size_t k = 0; k < traces; ++k) {
            PersistedTelemetryPlotChannel record;
            record.id[0] = static_cast<std::uint8_t>(k);
            record.channel = BaseChannel::Speed;
            owner->traces.emplace_back(record, true, app, environment);
            // Starting on the time axis makes a change to distance a real one, and lets the
            // refusal tests show that the axis was left alone.
            owner->traces.back().set_x_axis(LapAxis::Time);  // as the cursor
        }
        // The owner is registered once its traces are complete, and the queued work is then run
        // out, so each test starts from a settled state.
        traces::register_channel_owner(app, owner);
        test_app.run_until_parked();
    }

    std::uint64_t revision() { return app.global<SelectionRevision>().counter->load(); }
    const SelectedLaps& selected() { return app.global<SelectedLapsEntity>().entity.read(app); }
    CursorAxis axis() { return app.global<CursorEntity>().entity.read(app).axis; }
    application::PublishedSnapshot published() {
        // Queued work is finished first, and the snapshot is then built afresh from the app's
        // current state. A plan made from it therefore matches what a job will find, unless the
        // test changes something in between.
        test_app.run_until_parked();
        application::PublishedSnapshot snapshot;
        application::apply_update(snapshot, finish_publication(prepare_selection_publication(app)));
        // An empty workspace: the axis change is within a context change's bound.
        snapshot.documents["workspace"] = std::make_shared<const Json>(
            Json{{"revision", std::uint64_t{0}}, {"pages", Json::array()}});
        return snapshot;
    }
    application::Payload axis_plan(const char* to) {
        // Publishing comes before the revision is read, because it may let queued work run; the
        // request then names the revision that goes with this snapshot.
        auto snapshot = published();
        auto plan =
            plan_axis_change(Json{{"expected_revision", revision()}, {"axis", to}}, snapshot);
        EXPECT_TRUE(plan) << plan.error().message;
        return application::Payload::of(std::make_shared<const AxisPreparation>(*plan));
    }
    Json lap_choice(std::size_t outing) {
        // Both parts of the identity are dereferenced, so this works for an outing that has a
        // source, as the two made by make() have.
        const auto identity = lap_identity(app, fixtures[outing].handle(0));
        return Json{{"source", identity.source->to_string()}, {"id", identity.id->to_string()}};
    }
    // The indexes refer to fixtures, and together they are the whole new selection, not an
    // addition to it: {1} swaps the first lap for the second, while {0} asks for what is selected
    // already.
    application::Payload selection_plan(std::vector<std::size_t> chosen) {
        Json laps = Json::array();
        for (std::size_t outing : chosen)
            laps.push_back(lap_choice(outing));
        auto plan = plan_lap_selection(
            published().document(selection_area),
            Json{{"expected_revision", revision()}, {"laps", std::move(laps)}}, 9);
        EXPECT_TRUE(plan) << plan.error().message;
        return application::Payload::of(std::make_shared<const SelectionPlan>(*plan));
    }
    // Both laps selected, the first the reference; the plan makes the second the reference.
    application::Payload reference_plan() {
        // This changes the app's own selection before anything is planned. A test that compares
        // with the state before its change has to read that state after calling reference_plan.
        app.update(app.global<SelectedLapsEntity>().entity,
                   [&](SelectedLaps& s, SelectionContext& cx) {
                       select_lap(s, cx, fixtures[1].handle(0), 0);
                   });
        const Json selection = published().document(selection_area);
        auto plan = plan_reference(
            selection, Json{{"expected_revision", revision()}, {"lap", lap_choice(1)["id"]}});
        EXPECT_TRUE(plan) << plan.error().message;
        return application::Payload::of(std::make_shared<const SelectionPlan>(*plan));
    }
    // Axis, selection and reference jobs are all committed with this same request; what differs is
    // the attached plan, which is the one the job was started from.
    application::UiCommitRequest request(const application::Payload& attached) {
        application::UiCommitRequest made;
        made.feature = "lap_selection";
        made.prepared = application::StagedChange{.summary = Json::object(), .attached = attached};
        return made;
    }

    // Advances until the job is ready or gives a final answer; the number of steps it took.
    std::pair<std::size_t, std::optional<UiCommitStep>> run(UiPreparation& job) {
        // One test here prepares 256 laps, which at two steps a lap is 512 advances before the
        // steps for the traces, hence the high cap. The loop does not ask waiting(), so a job that
        // waits for a lap is simply advanced again. A count of 2000 means that the job did not
        // settle.
        for (std::size_t steps = 1; steps < 2000; ++steps) {
            auto advanced = *app.update_window(
                window, [&](kui::Window& w, kui::App& a) { return job.advance(w, a); });
            if (advanced.final)
                return {steps, std::move(advanced.final)};
            if (advanced.ready)
                return {steps, std::nullopt};
        }
        return {2000, std::nullopt};
    }
    UiCommitStep commit(UiPreparation& job, const application::Payload& attached) {
        return *app.update_window(window, [&](kui::Window& w, kui::App& a) {
            return job.commit(request(attached), w, a);
        });
    }
    // Steps and commits; a refusal of either is the answer.
    UiCommitStep run_and_commit(UiPreparation& job, const application::Payload& attached) {
        auto [steps, final] = run(job);
        if (final)
            return std::move(*final);
        return commit(job, attached);
    }
};

TEST(ContextChangeStages, AnAxisChangeRebuildsEveryTraceOnTheNewAxisAtTheCommit) {
    StageFixture f;
    const auto plan = f.axis_plan("distance");
    auto job = start_axis_change(plan, f.app);
    ASSERT_TRUE(job) << job.error().message;
    auto [steps, final] = f.run(**job);
    ASSERT_FALSE(final) << final->error->message;
    // Two traces at five steps each make 10, and the two closing steps make 12. A trace takes one
    // step more than in a unit change, because here it is collected in one step and rebuilt in
    // another.
    EXPECT_EQ(steps, 12U)
        << "two traces, each collected, rebuilt, its one lap computed in two "
           "steps and the trace done, then the end of the owner and of the owners";
    EXPECT_EQ(f.owner->traces[0].x_axis(), LapAxis::Time) << "nothing changes before the commit";
    const auto committed = f.commit(**job, plan);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed) << committed.error->message;
    EXPECT_TRUE(committed.receipt.changed);
    EXPECT_EQ(f.axis(), CursorAxis::distance);
    for (const auto& trace : f.owner->traces)
        EXPECT_EQ(trace.x_axis(), LapAxis::Distance);

    // Undo replays the recorded inverse through the same preparation.
    const auto edit = plan.as<AxisPreparation>();
    // The undo is given the recorded inverse with nothing attached, and a snapshot published after
    // the commit. recover has to make a full plan from these, and the payload it attaches is what
    // starts and commits the second job.
    auto undo = ComparisonAxisFeature{}.recover(
        f.published(),
        {.feature = comparison_axis_feature_id, .recorded = edit->inverse, .attached = {}});
    ASSERT_TRUE(undo) << undo.error().message;
    auto back = start_axis_change(undo->attached, f.app);
    ASSERT_TRUE(back) << back.error().message;
    ASSERT_EQ(f.run_and_commit(**back, undo->attached).kind, UiCommitStep::Kind::committed);
    EXPECT_EQ(f.axis(), CursorAxis::time);
    for (const auto& trace : f.owner->traces)
        EXPECT_EQ(trace.x_axis(), LapAxis::Time);
}

// The steps compute every rebuilt trace's laps for the new context while the old traces are
// still shown: right after the commit each trace holds a cache for each lap it now draws.
TEST(ContextChangeStages, TheStepsComputeTheRebuiltTracesLapsBeforeTheCommit) {
    struct Case {
        const char* name;
        bool axis;  // else a selection change
    };
    for (const Case& c : {Case{"axis", true}, Case{"selection", false}}) {
        SCOPED_TRACE(c.name);
        StageFixture f;
        const auto plan = c.axis ? f.axis_plan("distance") : f.selection_plan({1});
        auto job = c.axis ? start_axis_change(plan, f.app) : start_selection_change(plan, f.app);
        ASSERT_TRUE(job) << job.error().message;
        auto [steps, final] = f.run(**job);
        ASSERT_FALSE(final) << final->error->message;
        ASSERT_EQ(f.commit(**job, plan).kind, UiCommitStep::Kind::committed);
        // Read straight after the commit, without running queued work in between, so a trace that
        // left its laps to be computed later would have no cache to show.
        for (const ChannelTrace& trace : f.owner->traces) {
            // The fixture's traces draw the environment's laps; the new selection is its reference.
            if (!c.axis) {
                ASSERT_TRUE(trace.reference_lap());
                EXPECT_EQ(trace.reference_lap()->identity, f.fixtures[1].laps[0].id());
            }
            const std::vector<traces::TraceLap> laps =
                c.axis ? trace.drawn_laps() : std::vector{*trace.reference_lap()};
            // With an empty list the loop below would pass without checking anything.
            ASSERT_FALSE(laps.empty());
            for (const traces::TraceLap& lap : laps)
                EXPECT_TRUE(trace.lap_cache(lap)) << "lap " << lap.identity << ", at the commit";
        }
    }
}

TEST(ContextChangeStages, AChangeToTheCurrentValueIsDoneAtOnceAndCommitsNothing) {
    StageFixture f;
    const std::uint64_t before = f.revision();
    struct Case {
        const char* name;
        application::Payload plan;
        PreparationJob (*start)(const application::Payload&, kui::App&);
    };
    // Both plans are made before either job runs, so they expect the same revision. That holds
    // because the first commit changes nothing; had it raised the revision, the second plan would
    // be out of date.
    const Case cases[] = {
        {"the current comparison axis", f.axis_plan("time"), start_axis_change},
        {"the current selection", f.selection_plan({0}), start_selection_change},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto job = c.start(c.plan, f.app);
        ASSERT_TRUE(job) << job.error().message;
        auto [steps, final] = f.run(**job);
        EXPECT_FALSE(final);
        // A real axis change of the same two traces takes 12 steps, so a single step shows that no
        // trace was prepared.
        EXPECT_EQ(steps, 1U);
        auto committed = f.commit(**job, c.plan);
        ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed);
        EXPECT_FALSE(committed.receipt.changed);
        // revision_after is a function that may be empty, so it is tested before it is called.
        // After a commit that changed nothing it must give the revision from before.
        ASSERT_TRUE(committed.revision_after);
        EXPECT_EQ(committed.revision_after(f.app), before);
        EXPECT_FALSE((*job)->has_steps()) << "nothing was installed, nothing to release";
    }
    EXPECT_EQ(f.axis(), CursorAxis::time);
    EXPECT_EQ(f.owner->traces[0].x_axis(), LapAxis::Time);
}

TEST(ContextChangeStages, ASelectionChangeMovesEveryFollowingTraceToTheNewLaps) {
    StageFixture f;
    const auto plan = f.selection_plan({1});
    auto job = start_selection_change(plan, f.app);
    ASSERT_TRUE(job) << job.error().message;
    auto [steps, final] = f.run(**job);
    ASSERT_FALSE(final) << final->error->message;
    // A trace with no reference lap passes as well; what must not be seen yet is the second lap.
    EXPECT_FALSE(f.owner->traces[0].reference_lap() &&
                 f.owner->traces[0].reference_lap()->identity == f.fixtures[1].laps[0].id())
        << "nothing changes before the commit";
    const auto committed = f.commit(**job, plan);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed) << committed.error->message;
    EXPECT_TRUE(committed.receipt.changed);
    // One entry and not two: the plan replaces the selection, so the first lap is no longer in it.
    ASSERT_EQ(f.selected().entries.size(), 1U);
    EXPECT_EQ(f.selected().reference->id(), f.fixtures[1].laps[0].id());
    for (const auto& trace : f.owner->traces) {
        ASSERT_TRUE(trace.reference_lap());
        EXPECT_EQ(trace.reference_lap()->identity, f.fixtures[1].laps[0].id());
    }
}

TEST(ContextChangeStages, RefusalsCommitNothing) {
    struct Case {
        std::string name;
        bool axis;  // else a selection change
        std::size_t traces;
        // By the time this runs, the job has noted the state that the hook then changes. For a
        // selection that takes four steps and not one, as its laps are staged before its traces
        // are looked at.
        std::function<void(StageFixture&)> between;  // after the first step
        // Reached when the job became ready without an answer. A case refused while stepping does
        // not get here.
        std::function<void(StageFixture&)> before_commit;
        ErrorCode code;
        // Left empty, it means that the error code alone is compared.
        std::string message;
    };
    const auto play = [](StageFixture& f) {
        set_playback_controls(f.app, PlaybackControls{.playing = true});
    };
    const auto move_cursor = [](StageFixture& f) {
        // The value goes from the 5 set by the fixture to 7 while the axis stays on time, so the
        // check of the axis after the refusal holds for this case too.
        f.app.update(f.app.global<CursorEntity>().entity,
                     [](CursorState& c, CursorContext& cx) { set_value(c, cx, 7, 0); });
    };
    // This changes the selection itself, so its revision moves. move_context below differs: it
    // raises just the context's counter and leaves the selection as it is.
    const auto reselect = [](StageFixture& f) {
        f.app.update(f.app.global<SelectedLapsEntity>().entity,
                     [&](SelectedLaps& s, SelectionContext& cx) {
                         select_lap(s, cx, f.fixtures[1].handle(0), 0);
                     });
    };
    const auto edit_trace = [](StageFixture& f) {
        PersistedTelemetryPlotChannel dashed = f.owner->traces[1].style_snapshot();
        dashed.line_style = traces::LineStyle::Dashed;
        f.owner->traces[1] = ChannelTrace(dashed, true, f.app, f.environment);
        // A new trace has to be put on the time axis again. The checks after the refusal expect it
        // there, and the line style is then what sets it apart from the trace it replaces.
        f.owner->traces[1].set_x_axis(LapAxis::Time);
    };
    // The first trace, collected at the first step, edited while the others are collected.
    const auto edit_collected = [](StageFixture& f) {
        PersistedTelemetryPlotChannel dashed = f.owner->traces[0].style_snapshot();
        dashed.line_style = traces::LineStyle::Dashed;
        f.owner->traces[0] = ChannelTrace(dashed, true, f.app, f.environment);
        f.owner->traces[0].set_x_axis(LapAxis::Time);
    };
    // The owner stays registered with its traces in place and merely reports that it is gone, so
    // the scan has to ask it.
    const auto close_owner = [](StageFixture& f) { f.owner->is_gone = true; };
    // Another lap selection somewhere in the analysis context, the published selection unmoved.
    const auto move_context = [](StageFixture& f) { ++selection_generation(f.app); };
    const auto nothing = [](StageFixture&) {};
    const std::vector<Case> cases = {
        {"axis: playback started meanwhile", true, 2, play, nothing, ErrorCode::busy,
         axis_playback_message},
        {"axis: the cursor moved meanwhile", true, 2, move_cursor, nothing, ErrorCode::conflict,
         ""},
        {"axis: a trace edited before the commit", true, 2, nothing, edit_trace,
         ErrorCode::conflict, axis_commit_channel_changed_message},
        {"axis: a collected trace edited during the preparation", true, 2, edit_collected, nothing,
         ErrorCode::conflict, "A channel changed during axis preparation."},
        {"axis: a seventeenth channel", true, 17, nothing, nothing, ErrorCode::limit_exceeded,
         axis_limit_message},
        {"selection: playback started meanwhile", false, 2, play, nothing, ErrorCode::busy,
         selection_blocked_message},
        {"selection: another selection made meanwhile", false, 2, reselect, nothing,
         ErrorCode::conflict, ""},
        {"selection: the analysis context moved meanwhile", false, 2, move_context, nothing,
         ErrorCode::conflict, selection_context_changed_message},
        {"selection: a trace edited before the commit", false, 2, nothing, edit_trace,
         ErrorCode::conflict, selection_commit_channel_changed_message},
        {"selection: a collected trace edited during the preparation", false, 2, edit_collected,
         nothing, ErrorCode::conflict, "A channel changed during selection preparation."},
        {"selection: a seventeenth channel", false, 17, nothing, nothing, ErrorCode::limit_exceeded,
         selection_limit_message},
        {"selection: the owner closed while scanning", false, 2, close_owner, nothing,
         ErrorCode::conflict, channel_owner_closed_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageFixture f(c.traces);
        const std::uint64_t revision = f.revision();
        const auto plan = c.axis ? f.axis_plan("distance") : f.selection_plan({1});
        auto job = c.axis ? start_axis_change(plan, f.app) : start_selection_change(plan, f.app);
        ASSERT_TRUE(job) << job.error().message;
        // A selection first stages the lap selected and the one asked for, then starts its
        // traces' job: its fourth step is the first its traces take.
        for (int step = 0; step < (c.axis ? 1 : 4); ++step) {
            auto first = *f.app.update_window(
                f.window, [&](kui::Window& w, kui::App& a) { return (*job)->advance(w, a); });
            ASSERT_FALSE(first.final) << first.final->error->message;
        }
        // For a selection, three steps went to the two laps and the start of the traces' job, and
        // the fourth collected the first trace. edit_collected relies on this: one step fewer and
        // it would edit a trace that the job had not yet seen.
        c.between(f);
        auto [steps, final] = f.run(**job);
        std::optional<UiCommitStep> answer = std::move(final);
        if (!answer) {
            c.before_commit(f);
            answer = f.commit(**job, plan);
        }
        ASSERT_EQ(answer->kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(answer->error->code, c.code);
        if (!c.message.empty()) {
            EXPECT_EQ(answer->error->message, c.message);
        }
        // Nothing was installed, so nothing waits to be released, whether the refusal came from a
        // step or from the commit.
        EXPECT_FALSE((*job)->has_steps());
        EXPECT_EQ(f.axis(), CursorAxis::time);
        for (const auto& trace : f.owner->traces) {
            EXPECT_EQ(trace.x_axis(), LapAxis::Time);
            EXPECT_FALSE(trace.reference_lap() &&
                         trace.reference_lap()->identity == f.fixtures[1].laps[0].id());
        }
        // The case's name decides whether the revision is compared. A hook that makes another
        // selection raises the revision by itself, so such a case needs "meanwhile" in its name; a
        // name without the word promises that the hooks leave the selection alone.
        if (c.name.find("meanwhile") == std::string::npos) {
            EXPECT_EQ(f.revision(), revision) << "the selection stays";
        }
    }
}

// Playback running holds a reference, axis or selection change back only while it could still
// commit: a context or workspace that moved since the first step is told first, as no wait mends
// it.
TEST(ContextChangeStages, AMovedContextIsToldBeforeRunningPlaybackHoldsTheChangeBack) {
    enum class Moved { nothing, context, track, workspace };
    enum class Change { reference, axis, selection };
    struct Case {
        const char* name;
        Change change;
        Moved moved;
        ErrorCode code;
        const char* message;
    };
    const Case cases[] = {
        {"reference, nothing moved", Change::reference, Moved::nothing, ErrorCode::busy,
         reference_playback_message},
        {"reference, the context moved", Change::reference, Moved::context, ErrorCode::conflict,
         reference_context_changed_message},
        {"axis, nothing moved", Change::axis, Moved::nothing, ErrorCode::busy,
         axis_playback_message},
        {"axis, the context moved", Change::axis, Moved::context, ErrorCode::conflict,
         axis_preparation_context_changed_message},
        {"axis, the workspace moved", Change::axis, Moved::workspace, ErrorCode::conflict,
         axis_workspace_changed_message},
        // Its first step stages a lap; its traces are not yet taken.
        {"selection, nothing moved", Change::selection, Moved::nothing, ErrorCode::busy,
         selection_blocked_message},
        {"selection, the track replaced", Change::selection, Moved::track, ErrorCode::conflict,
         selection_context_changed_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageFixture f;
        // The program's page list, at the published workspace's revision (0) until it moves.
        std::uint64_t workspace = 0;
        f.app.set_global(PageListRevision{.of = [](kui::WindowHandle, const kui::App&) {
            return std::optional<std::uint64_t>(0);
        }});
        // The variable is read at each call, so setting it to 5 later makes the live workspace
        // differ from revision 0, the one in the published document that the plan was made from.
        page_facts(f.app).workspace_revision = [&](const kui::App&) { return workspace; };
        const auto plan = c.change == Change::axis        ? f.axis_plan("distance")
                          : c.change == Change::reference ? f.reference_plan()
                                                          : f.selection_plan({1});
        auto job = c.change == Change::axis        ? start_axis_change(plan, f.app)
                   : c.change == Change::reference ? start_reference_change(plan, f.app)
                                                   : start_selection_change(plan, f.app);
        ASSERT_TRUE(job) << job.error().message;
        // Taken before playback starts and before anything moves, so it passes and leaves the job
        // with the state that its next step compares against.
        auto first = *f.app.update_window(
            f.window, [&](kui::Window& w, kui::App& a) { return (*job)->advance(w, a); });
        ASSERT_FALSE(first.final) << first.final->error->message;
        // Read after the plan is made, because reference_plan selects a second lap first. The
        // first lap is still the reference then, and it must be so after the refusal.
        const kui::EntityId reference = f.selected().reference->id();
        // Playback runs in all the cases. Where something has moved as well, two reasons to refuse
        // hold at once, and the order of the job's checks decides which one is told.
        set_playback_controls(f.app, PlaybackControls{.playing = true});
        if (c.moved == Moved::context)
            ++selection_generation(f.app);
        if (c.moved == Moved::track)
            track_state::set_track(std::nullopt, false, false, f.app);
        if (c.moved == Moved::workspace)
            workspace = 5;
        auto [steps, final] = f.run(**job);
        ASSERT_TRUE(final && final->kind == UiCommitStep::Kind::failed);
        EXPECT_EQ(steps, 1U) << "refused at the next step";
        EXPECT_EQ(final->error->code, c.code);
        EXPECT_EQ(final->error->message, c.message);
        EXPECT_EQ(f.axis(), CursorAxis::time);
        EXPECT_EQ(f.selected().reference->id(), reference);
    }
}

// A reference target that is still selected and still found, but whose data is being written
// again (no longer complete), cannot be the reference: refused as such at once, not answered
// with a wait.
TEST(ContextChangeStages, AReferenceTargetThatCanNoLongerBeTheReferenceIsRefused) {
    StageFixture f;
    const auto plan = f.reference_plan();
    // The plan was made while the lap was complete, so the start has to look at the lap as it is
    // now instead of relying on the plan.
    f.app.update(f.fixtures[1].laps[0], [](RevisionedLap& lap, auto&) { lap.complete = false; });
    auto job = start_reference_change(plan, f.app);
    ASSERT_FALSE(job);
    EXPECT_EQ(job.error().code, ErrorCode::conflict);
    EXPECT_EQ(job.error().message, "The target lap is no longer eligible as a reference.");
    // Without a retry time the caller is not invited to wait and send the same plan again.
    EXPECT_EQ(job.error().retry_after_ms, std::nullopt);
    EXPECT_EQ(f.selected().reference->id(), f.fixtures[0].laps[0].id());
}

// The rebuilt traces of one change prepare at most 256 lap caches together: two channels drawing
// 256 laps between them are prepared, one lap more is refused with the change's limit text.
TEST(ContextChangeStages, AChangeRefusesThe257thPreparedLapCache) {
    for (const std::size_t laps : {256U, 257U}) {
        SCOPED_TRACE(laps);
        StageFixture f;
        testing::FixtureOuting many =
            testing::make_outing(f.app, "Many", std::vector<std::size_t>(laps, 3));
        // The laps have to belong to a loaded outing, or the change would be refused for a lap
        // that is not open before the number of laps could matter.
        f.outings.push_back(many.outing);
        // Gives count laps of the outing starting at index first: fixed(0, 200) ends with index
        // 199, and fixed(200, 57) ends with index 256, the last of 257 laps.
        const auto fixed = [&](std::size_t first, std::size_t count) {
            std::vector<traces::TraceLap> out;
            for (std::size_t k = first; k < first + count; ++k)
                out.push_back({traces::TraceLapKind::Recorded, many.laps[k].id()});
            return out;
        };
        // The first channel gets 200 laps and the second the rest, 56 or 57. Neither reaches the
        // limit alone, so the refusal shows that the caches are added up over the traces of a
        // change: 200 + 56 = 256 fits, 200 + 57 = 257 does not.
        f.owner->traces[0].set_fixed_laps(fixed(0, 200));
        f.owner->traces[1].set_fixed_laps(fixed(200, laps - 200));
        const auto plan = f.axis_plan("distance");
        auto job = start_axis_change(plan, f.app);
        ASSERT_TRUE(job) << job.error().message;
        const auto [steps, final] = f.run(**job);
        // The loop's 256 has to equal this constant. When the limit changes, the two counts in the
        // loop must change with it, or the pass that should fit is checked as a refusal.
        if (laps == context_change_lap_cache_limit) {
            EXPECT_FALSE(final) << final->error->message;
            continue;
        }
        ASSERT_TRUE(final && final->kind == UiCommitStep::Kind::failed);
        EXPECT_EQ(final->error->code, ErrorCode::limit_exceeded);
        EXPECT_EQ(final->error->message, axis_limit_message);
        EXPECT_EQ(f.axis(), CursorAxis::time);
    }
}

// Each lap a rebuilt trace will draw is checked before its cache is computed: a lap no open
// outing holds, or one still being recorded, refuses the change and leaves the traces as they were.
TEST(ContextChangeStages, ALapARebuiltTraceDrawsMustBeOpenAndComplete) {
    struct Case {
        const char* name;
        bool growing;  // else a lap of no open outing
        ErrorCode code;
        const char* message;
        std::optional<std::uint64_t> retry_after_ms;
    };
    // The two refusals call for different reactions. A lap still being recorded will be complete
    // later, so that answer carries a time to retry after, 250 ms; a lap of no open outing gets
    // none, as waiting does not bring it back.
    const Case cases[] = {
        {"a lap no longer open", false, ErrorCode::conflict, lap_no_longer_available_message,
         std::nullopt},
        {"a lap still recorded", true, ErrorCode::busy,
         "Context preparation requires immutable completed lap/reference data.", 250},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageFixture f;
        testing::FixtureOuting live = testing::make_outing(f.app, "Live", {11}, /*complete=*/false);
        if (c.growing)
            f.outings.push_back(live.outing);
        // The lap goes to the second trace while the first keeps an ordinary one, so the refusal
        // comes when part of the preparation is already done, and the check at the end covers a
        // trace that was fit to be rebuilt.
        f.owner->traces[1].set_fixed_laps(
            std::vector{traces::TraceLap{traces::TraceLapKind::Recorded, live.laps[0].id()}});
        const auto plan = f.axis_plan("distance");
        auto job = start_axis_change(plan, f.app);
        // The start must succeed even so: the laps that the traces draw are looked at in the
        // steps, which is where the refusal is expected.
        ASSERT_TRUE(job) << job.error().message;
        const auto [steps, final] = f.run(**job);
        ASSERT_TRUE(final && final->kind == UiCommitStep::Kind::failed);
        EXPECT_EQ(final->error->code, c.code);
        EXPECT_EQ(final->error->message, c.message);
        EXPECT_EQ(final->error->retry_after_ms, c.retry_after_ms);
        EXPECT_EQ(f.axis(), CursorAxis::time);
        for (const auto& trace : f.owner->traces)
            EXPECT_EQ(trace.x_axis(), LapAxis::Time);
    }
}

TEST(ContextChangeStages, AJobStartsOnlyFromAPreparedChangeOfItsOwnKind) {
    // The whole fixture is set up, with an owner, traces and a selection, so the payload is the
    // one thing wrong with each start.
    StageFixture f;
    const auto unit = application::Payload::of(std::make_shared<const UnitChangePreparation>());
    struct Case {
        std::string name;
        PreparationJob job;
        ErrorCode code;
        std::string message;
    };
    Case cases[] = {
        {"an axis job from a unit change", start_axis_change(unit, f.app), ErrorCode::conflict,
         missing_axis_preparation_message},
        {"a selection job from nothing", start_selection_change({}, f.app), ErrorCode::conflict,
         missing_selection_preparation_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.job);
        EXPECT_EQ(c.job.error().code, c.code);
        EXPECT_EQ(c.job.error().message, c.message);
    }
}

// A selection change stages its laps a choice per step, the selected lap before the one asked
// for, and checks every lap staged so far before each later step: a lap whose outing closes, or
// whose data changes, after its plan refuses the change and leaves the selection as it was.
TEST(ContextChangeStages, ASelectionStagesItsLapsAChoicePerStep) {
    struct Case {
        const char* name;
        std::size_t steps_before;  // taken before `between`
        std::function<void(StageFixture&)> between;
        ErrorCode code;
        const char* message;
    };
    const Case cases[] = {
        {"the selected lap's outing closing before it is staged", 0,
         [](StageFixture& f) {
             // The outing stays in the loaded list and is just marked as closing. Its refusal has
             // a different text from that of the next case, where the outing is taken out of the
             // list.
             f.app.update(f.fixtures[0].outing, [](LoadedOuting& o, auto&) { o.closing = true; });
         },
         ErrorCode::conflict, "The outing closed."},
        {"the lap asked for unloaded before it is staged", 1,
         [](StageFixture& f) { f.outings.pop_back(); }, ErrorCode::not_found,
         "The outing is no longer loaded."},
        {"the selected lap's data changing once staged", 1,
         [](StageFixture& f) {
             // The lap is still loaded and selected; only its revision differs from the one it had
             // when it was staged.
             f.app.update(f.fixtures[0].laps[0], [](RevisionedLap& lap, auto&) { ++lap.revision; });
         },
         ErrorCode::conflict, selection_lap_changed_message},
        // The files panel's catalog moved on (an outing opened or closed) and has settled again.
        {"an outing opened once the selected lap is staged", 1,
         [](StageFixture& f) {
             // The check passes, which leaves the revision as the one thing here that can tell the
             // job that the catalog moved after the first lap was staged.
             f.app.set_global(SelectionCatalogCheck{
                 .check = [](const kui::App&) -> std::expected<void, ApplicationError> {
                     return {};
                 },
                 .revision = [](const kui::App&) { return std::uint64_t{1}; }});
         },
         ErrorCode::conflict, selection_lap_changed_message},
        // The context is the one the change was planned in, not the one its traces first see.
        {"the track replaced once the selected lap is staged", 1,
         [](StageFixture& f) { track_state::set_track(std::nullopt, false, false, f.app); },
         ErrorCode::conflict, selection_context_changed_message},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StageFixture f;
        const std::uint64_t revision = f.revision();
        const auto plan = f.selection_plan({1});
        auto job = start_selection_change(plan, f.app);
        ASSERT_TRUE(job) << job.error().message;
        for (std::size_t step = 0; step < c.steps_before; ++step) {
            // Read before the advance, so the first pass expects 0. A case with steps_before at 0
            // skips the loop, and its hook runs before any lap is staged.
            ASSERT_EQ((*job)->step_progress()->counter, step) << "laps staged so far";
            auto advanced = *f.app.update_window(
                f.window, [&](kui::Window& w, kui::App& a) { return (*job)->advance(w, a); });
            ASSERT_FALSE(advanced.final) << advanced.final->error->message;
        }
        c.between(f);
        auto [steps, final] = f.run(**job);
        ASSERT_TRUE(final && final->kind == UiCommitStep::Kind::failed);
        EXPECT_EQ(steps, 1U) << "refused at the next step";
        EXPECT_EQ(final->error->code, c.code);
        EXPECT_EQ(final->error->message, c.message);
        EXPECT_EQ(f.revision(), revision);
        EXPECT_EQ(f.selected().entries.at(0).lap.id(), f.fixtures[0].laps[0].id());
    }
}

// Another area's part in a selection change, which needs three steps to gather and holds two
// items to take apart, and tells what it saw.
struct PartLog {
    // The ids of the laps handed to the part maker. They are appended at each call, so a maker
    // called twice would leave a list that is too long.
    std::vector<kui::EntityId> planned;
    int steps = 0;
    int finishes = 0;
    int taken_apart = 0;
    // Stays empty if finish did not run, or ran with nothing selected.
    std::optional<kui::EntityId> selected_at_finish;
    // Read each time validate runs, so a test can set it after the gathering has passed.
    std::optional<ApplicationError> refuse;
};

// Keeps its counts in the log and not in itself, so they can be read after the part is gone; the
// log has to outlive the part. The change steps the part until it answers true, validates and
// finishes it at the commit, and takes it apart afterwards.
class LoggedPart final : public StagedSelectionPart {
  public:
    explicit LoggedPart(PartLog& log) : log_(log) {}
    // The count goes up before the comparison, so the calls answer false, false, true. A further
    // call would still answer true but raise the count to 4, which the test's comparison with 3
    // would catch.
    std::expected<bool, ApplicationError> step(kui::App&) override { return ++log_.steps >= 3; }
    std::expected<void, ApplicationError> validate(const kui::App&) const override {
        if (log_.refuse)
            return std::unexpected(*log_.refuse);
        return {};
    }
    void finish(kui::App& app) override {
        ++log_.finishes;
        // This is the selection as the app holds it at the moment of the call. The id noted from
        // it tells whether finish ran before or after the new selection was installed.
        const auto& laps = app.global<SelectedLapsEntity>().entity.read(app).entries;
        if (!laps.empty())
            log_.selected_at_finish = laps.front().lap.id();
    }
    // True means that one item was taken, false that none was left. With two items the calls
    // answer true, true, false, and the first two are counted.
    bool take_apart_step() override {
        if (items_ == 0)
            return false;
        --items_;
        ++log_.taken_apart;
        return true;
    }

  private:
    PartLog& log_;
    int items_ = 2;
};

TEST(ContextChangeStages, ASelectionsOtherPartsGatherBeforeItsCommitAndApplyJustBeforeIt) {
    for (const bool refused : {false, true}) {
        SCOPED_TRACE(refused ? "refused at the commit" : "committed");
        StageFixture f;
        PartLog log;
        // Registered before the change is started, so that the job finds the maker. The lambda
        // keeps a reference to log, as does the part it makes.
        add_selection_part_maker(
            f.app,
            [&log](std::shared_ptr<const std::vector<SelectedLapEntry>> planned, kui::App&)
                -> std::expected<std::unique_ptr<StagedSelectionPart>, ApplicationError> {
                for (const SelectedLapEntry& entry : *planned)
                    log.planned.push_back(entry.lap.id());
                return std::make_unique<LoggedPart>(log);
            });
        const kui::EntityId before = f.selected().entries.at(0).lap.id();
        const auto plan = f.selection_plan({1});
        auto job = start_selection_change(plan, f.app);
        ASSERT_TRUE(job) << job.error().message;
        auto [steps, final] = f.run(**job);
        ASSERT_FALSE(final) << final->error->message;
        // The list holds the lap asked for and not the one selected now, and holds it once: the
        // maker was called a single time, with the selection as it will be.
        EXPECT_EQ(log.planned, std::vector<kui::EntityId>{f.fixtures[1].laps[0].id()});
        EXPECT_EQ(log.steps, 3) << "gathered before the change is ready";
        EXPECT_EQ(log.finishes, 0);

        // Set when the gathering is over and the job is ready, so the refusal has to come from a
        // validate made during the commit.
        if (refused)
            log.refuse = ApplicationError::make(ErrorCode::conflict, "The part moved.");
        const auto outcome = f.commit(**job, plan);
        if (refused) {
            // The refusal of one part fails the whole change. As finish has not run and the old
            // lap is still selected, validate must come before anything is applied.
            ASSERT_EQ(outcome.kind, UiCommitStep::Kind::failed);
            EXPECT_EQ(outcome.error->message, "The part moved.");
            EXPECT_EQ(log.finishes, 0);
            EXPECT_EQ(f.selected().entries.at(0).lap.id(), before);
        } else {
            ASSERT_EQ(outcome.kind, UiCommitStep::Kind::committed) << outcome.error->message;
            EXPECT_EQ(log.finishes, 1);
            EXPECT_EQ(log.selected_at_finish, before) << "applied just before the selection";
            EXPECT_EQ(f.selected().entries.at(0).lap.id(), f.fixtures[1].laps[0].id());
        }
        // Either way the part is taken apart after the reply, a piece per step.
        for (int i = 0; i < 100 && (*job)->has_steps(); ++i)
            (*job)->run_step(f.app);
        // Both items are gone after a commit and after a refusal alike. A refused change that has
        // such a part therefore still has steps to run, unlike the refusals without one tested
        // above.
        EXPECT_EQ(log.taken_apart, 2);
    }
}

}  // namespace
}  // namespace kelvanor::desk
