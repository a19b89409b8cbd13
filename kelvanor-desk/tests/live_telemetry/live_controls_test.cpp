// The live feature's controls as the bridge commits them on the UI thread, against a live
// outing fed by a real recording.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "files_panel/service_thread.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/page_list_revision.hpp"
#include "kelvanor-desk-model/state/playback_controls.hpp"
#include "kelvanor-desk-model/state/publication_scheduler.hpp"
#include "kelvanor-desk-model/state/selection_publication.hpp"
#include "kelvanor-desk-model/state/state_publication.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/live_telemetry/application.hpp"
#include "kelvanor-desk/live_telemetry/follow.hpp"
#include "kelvanor-desk/plot/telemetry_plot.hpp"
#include "kelvanor-desk/video/video_membership.hpp"
#include "laps/circuit_fixture.hpp"
#include "live_telemetry/live_road_fixture.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk::live_telemetry {
namespace {

using application::ErrorCode;
using test::amg_stream;
using test::LiveRoad;

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// The program's telemetry sources and analysis worker on the service's loop, the sources as the
// live archives' registry: a resume freezes the live laps it selects through the worker.
struct WorkerSources {
    desk::testing::ServiceThread service;
    std::shared_ptr<application::TelemetrySources> sources;
    WorkerSources() {
        service.tracker->set_assistant_access(true);
        sources = application::TelemetrySources::create(service.io.get_executor(), service.tracker);
        install_live_archive_registry(sources);
    }
    ~WorkerSources() { uninstall_live_archive_registry(); }
};

struct ControlRoad : LiveRoad {
    std::optional<WorkerSources> worker;
    kui::WindowHandle window;
    // Without `archived` no stream is archived as a telemetry source; without `analysis` the
    // program runs no analysis service. The window shows `root`'s view, or nothing.
    using Root = std::function<kui::AnyView(kui::App&)>;
    explicit ControlRoad(bool archived = true, bool analysis = true, Root root = nullptr) {
        if (archived)
            worker.emplace();
        if (archived && analysis)
            app.set_global(
                AnalysisLink{worker->service.io.get_executor(), worker->service.analysis});
        install_ui_feature_tables(app);
        install_playback_controls(app);
        add_live_commit_adapter(app);
        // The window's page list, as the program's root view reports it: none once closed.
        app.set_global(PageListRevision{
            .of = [pages = pages](kui::WindowHandle, const kui::App&) { return *pages; }});
        if (root) {
            kui::WindowOptions options;
            options.size = {800, 400};
            window = *app.open_window(options, [&](kui::Window&, kui::App& a) { return root(a); });
        }
        if (!root)
            window = test_app.open_window<Blank>({400, 300},
                                                 [](kui::Window&, auto&) { return Blank{}; });
    }
    application::UiCommitRequest request(std::string operation, application::Payload plan) {
        return application::UiCommitRequest{
            .feature = "live",
            .operation = std::move(operation),
            .arguments = {},
            .expected_revision = 0,
            .prepared = application::StagedChange{.summary = {}, .attached = std::move(plan)}};
    }
    application::FollowPlan follow_plan(bool following, bool was_following) {
        return {.client = {},
                .expected_revision = live_health_control_revision(app),
                .connection = controller().connection_id(),
                .following = following,
                .was_following = was_following};
    }
    // The staged adapter's preparation advanced until ready or final, then committed;
    // `before_commit` runs once it is ready, `after_planning` once its first step planned.
    UiCommitStep run(const application::UiCommitRequest& request,
                     const std::function<void()>& before_commit = nullptr,
                     const std::function<void()>& after_planning = nullptr) {
        auto adapter = find_ui_feature_adapter(app, "live");
        EXPECT_TRUE(adapter && adapter->staged);
        auto preparation = adapter->staged(request);
        EXPECT_TRUE(preparation.has_value());
        std::optional<UiCommitStep> step =
            steps(**preparation, request, before_commit, after_planning);
        // What the preparation holds afterwards is taken apart a piece per step, as the bridge
        // takes it apart after its reply.
        retirements.clear();
        for (int i = 0; i < 10000 && (*preparation)->has_steps(); ++i) {
            retirements.push_back((*preparation)->retirement_location());
            (*preparation)->run_step(app);
        }
        EXPECT_FALSE((*preparation)->has_steps());
        return step ? *step
                    : UiCommitStep::failed(
                          application::ApplicationError::make(ErrorCode::internal, "stuck"));
    }
    std::optional<UiCommitStep> steps(UiPreparation& preparation,
                                      const application::UiCommitRequest& request,
                                      const std::function<void()>& before_commit,
                                      const std::function<void()>& after_planning) {
        kui::Window& w = test_app.window(window);
        bool planned = false;
        progresses.clear();
        for (int i = 0; i < 4000; ++i) {
            if (preparation.waiting()) {  // the worker's part runs on the service's loop
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                test_app.run_until_parked();
                continue;
            }
            progresses.push_back(preparation.step_progress());
            auto advanced = preparation.advance(w, app);
            if (advanced.final)
                return *advanced.final;
            if (!std::exchange(planned, true) && after_planning)
                after_planning();
            if (!advanced.ready)
                continue;
            if (before_commit)
                before_commit();
            return preparation.commit(request, w, app);
        }
        return std::nullopt;
    }
    const SelectedLaps& selection() { return app.global<SelectedLapsEntity>().entity.read(app); }
    // The revision of the window's page list; none while no workspace is open.
    std::shared_ptr<std::optional<std::uint64_t>> pages =
        std::make_shared<std::optional<std::uint64_t>>(1);
    // Outings kept alive by the test after the files panel closed them.
    std::vector<kui::Entity<LoadedOuting>> others;
    // Where the last run's preparation stood before each of its steps, and what each of its
    // follow-up steps was filed under.
    std::vector<std::optional<UiPreparation::StepProgress>> progresses;
    std::vector<std::uint16_t> retirements;
    // Whether the follow-up steps went through the given locations in order, each at least once.
    bool retired_through(const std::vector<std::uint16_t>& locations) const {
        std::vector<std::uint16_t> runs;
        for (const std::uint16_t location : retirements)
            if (runs.empty() || runs.back() != location)
                runs.push_back(location);
        return runs == locations;
    }
};

TEST(LiveControls, ResumingFollowingStagesTheNewestLapIntoTheSelection) {
    ControlRoad road;
    road.attach(false);
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
    const auto newest = newest_live_lap(road.app, *road.outing);
    ASSERT_TRUE(newest);
    EXPECT_FALSE(road.selection().contains(newest->id()));

    // Unchanged following commits at once with nothing changed.
    const UiCommitStep pause = road.run(road.request(
        "set_following", application::Payload::of(std::make_shared<const application::FollowPlan>(
                             road.follow_plan(false, false)))));
    ASSERT_EQ(pause.kind, UiCommitStep::Kind::committed);
    EXPECT_FALSE(pause.receipt.changed);
    // Its one step is filed as the validation's first stage.
    EXPECT_EQ(road.progresses,
              (std::vector<std::optional<UiPreparation::StepProgress>>{
                  {{.phase = application::UiStepPhase::validation, .counter = 0}}}));

    const UiCommitStep resumed = road.run(road.request(
        "set_following", application::Payload::of(std::make_shared<const application::FollowPlan>(
                             road.follow_plan(true, false)))));
    ASSERT_EQ(resumed.kind, UiCommitStep::Kind::committed) << resumed.error->message;
    EXPECT_TRUE(resumed.receipt.changed);
    EXPECT_TRUE(road.selection().contains(newest->id()));
    const LiveOutingLink* link = live_link(road.app, *road.outing);
    EXPECT_TRUE(link->following);
    ASSERT_TRUE(link->follow_target);
    EXPECT_EQ(*link->follow_target, (FollowTarget{.lap = newest->id(), .owned = true}));

    // The revision moved with the change: the same plan again is a revision conflict.
    const UiCommitStep stale = road.run(
        road.request("set_following",
                     application::Payload::of(std::make_shared<const application::FollowPlan>(
                         application::FollowPlan{.client = {},
                                                 .expected_revision = 0,
                                                 .connection = road.controller().connection_id(),
                                                 .following = false,
                                                 .was_following = true}))));
    ASSERT_EQ(stale.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(stale.error->code, ErrorCode::conflict);
}

// The frozen laps are staged as an import's are, and a staging folder that cannot be made fails
// the resume as the import would.
// A resume whose newest lap the user has already selected leaves the selection as it is, yet it
// still counts one published change of the selection: following is part of what it publishes.
TEST(LiveControls, ResumingFollowingOfAnAlreadySelectedLapStillPublishesTheSelection) {
    ControlRoad road;
    road.attach(false);
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
    const auto newest = newest_live_lap(road.app, *road.outing);
    ASSERT_TRUE(newest);
    road.app.update(road.app.global<SelectedLapsEntity>().entity,
                    [&](SelectedLaps& selected, SelectionContext& cx) {
                        select_lap(selected, cx, LapHandle::of_lap(*newest, *road.outing), 0);
                    });
    const SelectedLaps before = road.selection();
    road.app.set_global(SelectionRevision{});
    const auto counter = road.app.global<SelectionRevision>().counter;

    const UiCommitStep resumed = road.run(road.request(
        "set_following", application::Payload::of(std::make_shared<const application::FollowPlan>(
                             road.follow_plan(true, false)))));
    ASSERT_EQ(resumed.kind, UiCommitStep::Kind::committed) << resumed.error->message;
    EXPECT_TRUE(live_link(road.app, *road.outing)->following);
    EXPECT_EQ(road.selection().entries.size(), before.entries.size());
    EXPECT_TRUE(road.selection().contains(newest->id()));
    EXPECT_EQ(counter->load(), 1u);
}

TEST(LiveControls, ResumingFollowingWithoutAStagingFolderFailsAsTheImportWould) {
    ControlRoad road;
    road.attach(false);
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
    // The temporary folder named for this run is a plain file.
    const std::filesystem::path blocked = std::filesystem::temp_directory_path() /
                                          ("staging-" + application::Uuid::random_v4().to_string());
    std::ofstream(blocked) << "not a folder";
    const char* saved = std::getenv("TMPDIR");
    const std::optional<std::string> saved_tmpdir = saved ? std::optional(saved) : std::nullopt;
    ::setenv("TMPDIR", blocked.c_str(), 1);
    const UiCommitStep resumed = road.run(road.request(
        "set_following", application::Payload::of(std::make_shared<const application::FollowPlan>(
                             road.follow_plan(true, false)))));
    if (saved_tmpdir)
        ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
    else
        ::unsetenv("TMPDIR");
    std::filesystem::remove(blocked);
    ASSERT_EQ(resumed.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(resumed.error->code, ErrorCode::unavailable);
    EXPECT_TRUE(resumed.error->message.starts_with("Cannot prepare the import: "))
        << resumed.error->message;
    EXPECT_FALSE(live_link(road.app, *road.outing)->following);
}

// The laps a resume selects are frozen through the analysis worker at the boundary the outing
// shows; without the stream's archive, or without the analysis service, the resume waits.
TEST(LiveControls, ResumingFollowingNeedsTheArchivedStreamAndTheAnalysisService) {
    struct Case {
        const char* name;
        bool archived;
        bool analysis;
        const char* message;
    };
    for (const Case& c :
         {Case{"no archive", false, true, "Live lap publication is pending."},
          Case{"no analysis service", true, false, "The analysis service is starting."}}) {
        ControlRoad road(c.archived, c.analysis);
        road.attach(false);
        ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
        const UiCommitStep resumed = road.run(road.request(
            "set_following",
            application::Payload::of(
                std::make_shared<const application::FollowPlan>(road.follow_plan(true, false)))));
        ASSERT_EQ(resumed.kind, UiCommitStep::Kind::failed) << c.name;
        EXPECT_EQ(resumed.error->code, ErrorCode::busy) << c.name;
        EXPECT_EQ(resumed.error->message, c.message) << c.name;
        EXPECT_FALSE(live_link(road.app, *road.outing)->following) << c.name;
    }
}

// The video panel takes part in the resume: the newest live lap joins its clips in the same
// commit as the selection, and a panel popped out meanwhile fails the resume with nothing changed.
TEST(LiveControls, ResumingFollowingGathersTheVideoPanelsClipsOfTheNewLap) {
    for (const bool popped_out : {false, true}) {
        SCOPED_TRACE(popped_out ? "popped out" : "docked");
        ControlRoad road;
        install_cursor(road.app);
        install_video_panel(road.app);
        road.attach(false);
        ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
        const auto newest = newest_live_lap(road.app, *road.outing);
        ASSERT_TRUE(newest);
        const auto& panel = road.app.global<VideoPanelEntity>().entity;
        if (popped_out)
            road.app.update(panel, [&](VideoPanel& p, kui::Context<VideoPanel>& cx) {
                p.set_popout_window(road.window, cx);
            });
        const UiCommitStep resumed = road.run(road.request(
            "set_following",
            application::Payload::of(
                std::make_shared<const application::FollowPlan>(road.follow_plan(true, false)))));
        if (popped_out) {
            ASSERT_EQ(resumed.kind, UiCommitStep::Kind::failed);
            EXPECT_EQ(resumed.error->message, video_membership_conflict_message);
            EXPECT_TRUE(road.selection().entries.empty());
            EXPECT_FALSE(live_link(road.app, *road.outing)->following);
            continue;
        }
        ASSERT_EQ(resumed.kind, UiCommitStep::Kind::committed) << resumed.error->message;
        EXPECT_TRUE(road.selection().contains(newest->id()));
        EXPECT_TRUE(panel.read(road.app).membership().contains(newest->id()))
            << "the live lap, without videos, joined the panel's clips";
    }
}

// A speed plot over the app's selection, on the time axis.
struct SpeedPlot {
    std::optional<kui::Entity<TelemetryPlot>> plot;
    ControlRoad::Root root() {
        return [this](kui::App& app) {
            app.set_global(AppSettingsEntity{app.new_entity_with(AppSettings{})});
            install_cursor(app);
            app.update(app.global<CursorEntity>().entity, [](CursorState& c, CursorContext& cx) {
                set_axis(c, cx, CursorAxis::time);
            });
            application::records::plot::PersistedTelemetryPlotAxis axis;
            axis.name = "Speed";
            axis.min_auto = axis.max_auto = true;
            application::records::plot::PersistedTelemetryPlotChannel trace;
            trace.channel = telemetry::scripting::BaseChannel::Speed;
            axis.channels.push_back(trace);
            PersistedTelemetryPlot saved;
            saved.height = 260.0F;
            saved.axes.push_back(std::move(axis));
            plot = TelemetryPlot::create(app, saved);
            return kui::to_any_view(*plot);
        };
    }
    template <class F>
    void with_trace(kui::App& app, F&& visit) {
        app.update(*plot, [&](TelemetryPlot& p, kui::Context<TelemetryPlot>&) {
            visit(p.axes().at(0).traces.at(0));
        });
    }
    // Whether the trace draws the lap with a computed series.
    bool draws_series_of(kui::App& app, kui::EntityId lap) {
        return draws(app, lap, /*with_series=*/true);
    }
    // Whether the trace draws the lap, its series computed or not.
    bool draws_lap(kui::App& app, kui::EntityId lap) {
        return draws(app, lap, /*with_series=*/false);
    }
    bool draws(kui::App& app, kui::EntityId lap, bool with_series) {
        bool drawn = false;
        with_trace(app, [&](traces::ChannelTrace& trace) {
            for (const traces::TraceLap& each : trace.drawn_laps())
                if (each.identity == lap) {
                    const traces::LapSeries* series = trace.lap_series(each);
                    drawn = !with_series || (series != nullptr && !series->points().empty());
                }
        });
        return drawn;
    }
};

// The plot's traces are rebuilt for the planned selection, the live lap read from its frozen
// copy, and installed by the commit together with the selection; a trace edited meanwhile fails
// the resume with the selection, the plot and following as they were.
TEST(LiveControls, ResumingFollowingRebuildsThePlotsTracesForTheNewLap) {
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "trace edited" : "untouched");
        SpeedPlot plot;
        ControlRoad road(true, true, plot.root());
        road.attach(false);
        ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
        const auto newest = newest_live_lap(road.app, *road.outing);
        ASSERT_TRUE(newest);
        ASSERT_FALSE(plot.draws_series_of(road.app, newest->id()));

        const UiCommitStep resumed = road.run(
            road.request("set_following",
                         application::Payload::of(std::make_shared<const application::FollowPlan>(
                             road.follow_plan(true, false)))),
            [&] {
                // Nothing is installed before the commit.
                EXPECT_FALSE(plot.draws_series_of(road.app, newest->id()));
                if (edited)
                    plot.with_trace(road.app, [](traces::ChannelTrace& trace) {
                        trace.set_style(0.5, 3.0F, traces::LineStyle::Dashed, false);
                    });
            });
        if (edited) {
            ASSERT_EQ(resumed.kind, UiCommitStep::Kind::failed);
            EXPECT_EQ(resumed.error->code, ErrorCode::conflict);
            EXPECT_EQ(resumed.error->message,
                      "Channel membership or configuration changed during context preparation.");
            EXPECT_TRUE(road.selection().entries.empty());
            EXPECT_FALSE(live_link(road.app, *road.outing)->following);
            EXPECT_FALSE(plot.draws_series_of(road.app, newest->id()));
            continue;
        }
        ASSERT_EQ(resumed.kind, UiCommitStep::Kind::committed) << resumed.error->message;
        EXPECT_TRUE(road.selection().contains(newest->id()));
        // Steps outside the channel stage are filed as the validation's third stage, those of
        // the channel stage where it stands; the old traces are released first.
        using Progress = UiPreparation::StepProgress;
        const Progress outside{.phase = application::UiStepPhase::validation, .counter = 2};
        ASSERT_FALSE(road.progresses.empty());
        EXPECT_EQ(road.progresses.front(), outside);
        EXPECT_TRUE(std::ranges::any_of(road.progresses, [&](const auto& p) {
            return p && p->phase != application::UiStepPhase::validation;
        })) << "the channel stage's own steps";
        EXPECT_TRUE(road.retired_through({301, 303})) << ::testing::PrintToString(road.retirements);
        // Drawn from the commit on; its series is computed from then on, so a resume refused
        // or dropped before it computes nothing. It stays once the old traces are released.
        EXPECT_TRUE(plot.draws_lap(road.app, newest->id()));
        EXPECT_FALSE(plot.draws_series_of(road.app, newest->id())) << "computed before the commit";
        for (int i = 0; i < 200 && !plot.draws_series_of(road.app, newest->id()); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            road.test_app.advance_clock(std::chrono::milliseconds(25));
        }
        EXPECT_TRUE(plot.draws_series_of(road.app, newest->id()));
    }
}

// A resume is planned against the open workspace and what the traces are computed against; a
// change of either before the next step or before the commit fails the resume with the
// selection and following as they were.
TEST(LiveControls, ResumingFollowingFailsWhenTheWorkspaceOrChannelContextMoves) {
    struct Case {
        const char* name;
        std::function<void(ControlRoad&)> change;
    };
    const Case cases[] = {
        {"units switched",
         [](ControlRoad& road) {
             road.app.update(road.app.global<AppSettingsEntity>().entity,
                             [](AppSettings& s, kui::Context<AppSettings>& cx) {
                                 set_unit_set(s, cx, UnitSet::Imperial);
                             });
         }},
        {"x-axis switched",
         [](ControlRoad& road) {
             road.app.update(
                 road.app.global<CursorEntity>().entity,
                 [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
         }},
        {"page added", [](ControlRoad& road) { *road.pages = **road.pages + 1; }},
        {"workspace closed", [](ControlRoad& road) { road.pages->reset(); }},
    };
    for (const Case& c : cases) {
        for (const bool at_commit : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (at_commit ? ", before the commit" : ", planned"));
            ControlRoad road;
            road.app.set_global(AppSettingsEntity{road.app.new_entity_with(AppSettings{})});
            install_cursor(road.app);
            road.attach(false);
            ASSERT_TRUE(
                road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
            const auto change = [&] { c.change(road); };
            const UiCommitStep resumed = road.run(
                road.request("set_following", application::Payload::of(
                                                  std::make_shared<const application::FollowPlan>(
                                                      road.follow_plan(true, false)))),
                at_commit ? std::function<void()>(change) : nullptr,
                at_commit ? nullptr : std::function<void()>(change));
            ASSERT_EQ(resumed.kind, UiCommitStep::Kind::failed);
            EXPECT_EQ(resumed.error->code, ErrorCode::conflict);
            EXPECT_EQ(resumed.error->message,
                      "The workspace or selection changed during live preparation.");
            EXPECT_TRUE(road.selection().entries.empty());
            const LiveOutingLink* link = live_link(road.app, *road.outing);
            EXPECT_FALSE(link->following);
            EXPECT_FALSE(link->follow_target);
        }
    }
    // Without an open workspace there is nothing to plan against.
    ControlRoad road;
    road.pages->reset();
    road.attach(false);
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
    const UiCommitStep resumed = road.run(road.request(
        "set_following", application::Payload::of(std::make_shared<const application::FollowPlan>(
                             road.follow_plan(true, false)))));
    ASSERT_EQ(resumed.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(resumed.error->code, ErrorCode::conflict);
    EXPECT_EQ(resumed.error->message, "The workspace closed.");
    EXPECT_FALSE(live_link(road.app, *road.outing)->following);
}

// A resume given up while the worker freezes its laps stops waiting for them at once; what it
// holds is then taken apart as after any refusal, with the selection and following as they were.
TEST(LiveControls, AResumeGivenUpWhileItsLapsFreezeStopsWaitingAtOnce) {
    ControlRoad road;
    road.attach(false);
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
    const auto request = road.request(
        "set_following", application::Payload::of(std::make_shared<const application::FollowPlan>(
                             road.follow_plan(true, false))));
    auto preparation = find_ui_feature_adapter(road.app, "live")->staged(request);
    ASSERT_TRUE(preparation.has_value());
    // The service's loop is held until the end, so the freezing cannot end on its own.
    struct Held {
        std::promise<void> released;
        ~Held() { released.set_value(); }
    };
    auto held = std::make_unique<Held>();
    asio::post(road.worker->service.io,
               [until = held->released.get_future().share()] { until.wait(); });
    kui::Window& window = road.test_app.window(road.window);
    for (int i = 0; i < 100 && !(*preparation)->waiting(); ++i) {
        const auto advanced = (*preparation)->advance(window, road.app);
        ASSERT_FALSE(advanced.final) << advanced.final->error->message;
        ASSERT_FALSE(advanced.ready);
    }
    ASSERT_TRUE((*preparation)->waiting()) << "the worker freezes the planned laps";
    (*preparation)->cancel();
    EXPECT_FALSE((*preparation)->waiting()) << "the freezing is stopped";
    held.reset();
    for (int i = 0; i < 10000 && (*preparation)->has_steps(); ++i)
        (*preparation)->run_step(road.app);
    EXPECT_FALSE((*preparation)->has_steps());
    EXPECT_TRUE(road.selection().entries.empty());
    EXPECT_FALSE(live_link(road.app, *road.outing)->following);
}

TEST(LiveControls, FollowingIsRefusedWhileVideoPlays) {
    ControlRoad road;
    road.attach(false);
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 3}));
    PlaybackControls playing = road.app.global<PlaybackControlsEntity>().entity.read(road.app);
    playing.playing = true;
    set_playback_controls(road.app, playing);
    const UiCommitStep refused = road.run(road.request(
        "set_following", application::Payload::of(std::make_shared<const application::FollowPlan>(
                             road.follow_plan(true, false)))));
    ASSERT_EQ(refused.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(refused.error->code, ErrorCode::busy);
    EXPECT_EQ(refused.error->message, "Pause video playback before changing live following.");
    EXPECT_FALSE(live_link(road.app, *road.outing)->following);
    EXPECT_TRUE(road.selection().entries.empty()) << "a refused control changes nothing";
}

TEST(LiveControls, DisconnectDetachesOnceAndKeepsTheData) {
    ControlRoad road;
    road.attach(true);
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 3}));
    const std::uint64_t received = road.samples();
    const auto plan = [&](bool stopped) {
        return application::Payload::of(std::make_shared<const application::DisconnectPlan>(
            application::DisconnectPlan{.connection = road.controller().connection_id(),
                                        .expected_revision = live_health_control_revision(road.app),
                                        .reception_stopped = stopped}));
    };
    const UiCommitStep first = road.run(road.request("disconnect", plan(false)));
    ASSERT_EQ(first.kind, UiCommitStep::Kind::committed);
    EXPECT_TRUE(first.receipt.changed);
    EXPECT_EQ(road.controller().state().kind, LiveConnectionState::Kind::disconnected);
    EXPECT_EQ(road.samples(), received);
    const UiCommitStep changed_since = road.run(road.request("disconnect", plan(false)));
    ASSERT_EQ(changed_since.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(changed_since.error->message, "Live reception changed during preparation.");
    const UiCommitStep again = road.run(road.request("disconnect", plan(true)));
    ASSERT_EQ(again.kind, UiCommitStep::Kind::committed);
    EXPECT_FALSE(again.receipt.changed);
    const UiCommitStep unknown = road.run(road.request("disconnect", application::Payload()));
    ASSERT_EQ(unknown.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(unknown.error->message, "Missing live control preparation.");
}

const test::WrittenStream& circuit_stream() {
    static const test::WrittenStream stream = [] {
        telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 20.0);
        builder.drive(5.0, 60.0).drive(62.0, 62.0).drive(61.0, 61.0).drive(20.0, 60.0);
        return test::write_stream(*builder.build(), true);
    }();
    return stream;
}

// Laps the target outing found but has not published yet hold a disconnect off until the turn
// publishes them; the same disconnect then goes through.
TEST(LiveControls, DisconnectWaitsForTheTargetsPendingLapPublication) {
    ControlRoad road;
    road.sent = &circuit_stream();
    install_track_state(road.app);
    track_state::set_track(CurrentTrack{.track = telemetry::testing::make_circuit_track(
                                            telemetry::testing::CircuitSpec{}),
                                        .source_path = std::nullopt},
                           false, false, road.app);
    road.attach(false);
    const auto& frames = circuit_stream().frames;
    std::size_t streamed = 0;
    while (streamed < frames.size() && road.outing->read(road.app).laps.empty()) {
        ASSERT_TRUE(road.stream({frames[streamed]}));
        ++streamed;
    }
    ASSERT_LT(streamed, frames.size());
    ASSERT_TRUE(road.link->admit(frames[streamed], std::chrono::steady_clock::now()));
    for (int i = 0; i < 100000 && !road.controller().has_waiting_frames(); ++i)
        std::this_thread::sleep_for(std::chrono::microseconds(50));
    ASSERT_TRUE(apply_live_frames(road.app, *road.outing));
    ASSERT_TRUE(road.controller().publication_pending());

    const auto disconnect = [&] {
        return road.run(road.request(
            "disconnect",
            application::Payload::of(
                std::make_shared<const application::DisconnectPlan>(application::DisconnectPlan{
                    .connection = road.controller().connection_id(),
                    .expected_revision = live_health_control_revision(road.app),
                    .reception_stopped = false}))));
    };
    const UiCommitStep waiting = disconnect();
    ASSERT_EQ(waiting.kind, UiCommitStep::Kind::failed);
    EXPECT_EQ(waiting.error->code, ErrorCode::busy);
    EXPECT_EQ(waiting.error->message,
              "Disconnect in Kelvanor, or wait for pending lap and track updates; bounded "
              "disconnect supports up to 16 target laps.");
    EXPECT_EQ(waiting.error->retry_after_ms, std::optional<std::uint64_t>(250));
    EXPECT_FALSE(road.controller().reception_stopped());

    road.settle();
    ASSERT_FALSE(road.controller().publication_pending());
    const UiCommitStep done = disconnect();
    ASSERT_EQ(done.kind, UiCommitStep::Kind::committed) << done.error->message;
    EXPECT_TRUE(done.receipt.changed);
}

// The UI thread copies the connections' health and the service thread writes it: the document
// finished on another thread shows the connection as it was when prepared, even after a forced
// observation moved the revisions on.
TEST(LiveHealth, TheServiceWritesTheHealthAsItWasPrepared) {
    ControlRoad road;
    road.attach(false);
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
    auto jobs = std::make_shared<PublicationJobs>(64);
    auto tracker = application::Responsiveness::create();
    tracker->set_assistant_access(true);
    auto scheduler = PublicationScheduler::create(road.app, jobs, tracker, road.window);
    add_live_publication(road.app, *scheduler);
    const application::Json as_prepared = write_live_health(snapshot_live_health(road.app));
    ASSERT_EQ(as_prepared["outings"].size(), 1u);
    scheduler->schedule(live_area);
    std::optional<PreparedPublication> job;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!job && std::chrono::steady_clock::now() < give_up) {
        (void)scheduler->run_pump();
        job = jobs->try_pop();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(job);
    mark_live_health_observation(road.app, true);
    ASSERT_NE(write_live_health(snapshot_live_health(road.app))["control_revision"],
              as_prepared["control_revision"]);

    application::PublicationUpdate finished;
    std::thread service([&] { finished = finish_publication(std::move(*job)); });
    service.join();
    const application::Json& document = finished.document;
    EXPECT_EQ(finished.name, live_area);
    for (const char* key : {"revision", "control_revision", "registered_count", "status"})
        EXPECT_EQ(document[key], as_prepared[key]) << key;
    ASSERT_EQ(document["outings"].size(), 1u);
    for (const char* key : {"connection", "origin", "source", "state", "error", "generation",
                            "committed_frames", "enabled", "following", "owns_cursor", "queue"})
        EXPECT_EQ(document["outings"][0][key], as_prepared["outings"][0][key]) << key;
}

// Outings removed since the last turn (gone, or closed in the files panel) no longer count
// against the controls' limits or in the health document. Until the turn drops their handles a
// change of following is refused (a closed outing changed the connections, a gone one closed
// during preparation) and changes nothing; after the turn the same resume goes through.
TEST(LiveControls, RemovedOutingsHoldFollowingOffUntilTheTurnDropsThem) {
    enum class Removal { released, closed };
    for (const Removal removal : {Removal::released, Removal::closed}) {
        SCOPED_TRACE(removal == Removal::released ? "released" : "closed");
        ControlRoad road;
        const auto panel = create_files_panel(road.app);
        road.attach(false);
        ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 4}));
        {
            std::vector<kui::Entity<LoadedOuting>> removed;
            for (int i = 0; i < 17; ++i) {
                removed.push_back(create_live_outing(road.app, "gone",
                                                     std::make_shared<LiveEvents>(4),
                                                     CancellationToken{}, nullptr));
                add_live_connection(road.app, removed.back(), true);
                road.app.update(panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
                    add_outing(p, cx, removed.back());
                });
            }
            for (auto& outing : removed)
                road.app.update(panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
                    close_outing(p, cx, outing.id());
                });
            road.test_app.run_until_parked();
            if (removal == Removal::closed)
                road.others = std::move(removed);
        }
        EXPECT_EQ(live_connections(road.app).size(), 1u);
        EXPECT_EQ(write_live_health(snapshot_live_health(road.app))["registered_count"], 1u);

        const auto resume = [&] {
            return road.run(road.request(
                "set_following",
                application::Payload::of(std::make_shared<const application::FollowPlan>(
                    road.follow_plan(true, false)))));
        };
        const UiCommitStep refused = resume();
        ASSERT_EQ(refused.kind, UiCommitStep::Kind::failed);
        EXPECT_EQ(refused.error->code, ErrorCode::conflict);
        EXPECT_EQ(refused.error->message, removal == Removal::closed
                                              ? "The live connection changed."
                                              : "The live connection closed during preparation.");
        EXPECT_FALSE(live_link(road.app, *road.outing)->following);
        EXPECT_TRUE(road.selection().entries.empty()) << "a refused control changes nothing";

        process_live_turn(road.app);
        EXPECT_EQ(road.app.global<LiveCoordinatorEntity>().entity.read(road.app).connections.size(),
                  1u)
            << "the turn drops the handles of removed outings";
        const UiCommitStep resumed = resume();
        ASSERT_EQ(resumed.kind, UiCommitStep::Kind::committed) << resumed.error->message;
        EXPECT_TRUE(live_link(road.app, *road.outing)->following);

        const UiCommitStep disconnected = road.run(road.request(
            "disconnect",
            application::Payload::of(
                std::make_shared<const application::DisconnectPlan>(application::DisconnectPlan{
                    .connection = road.controller().connection_id(),
                    .expected_revision = live_health_control_revision(road.app),
                    .reception_stopped = false}))));
        ASSERT_EQ(disconnected.kind, UiCommitStep::Kind::committed) << disconnected.error->message;
    }
}

// Closing a live outing in the files panel ends its link at once, even while something else
// (here the test) still holds the outing: the attach task and the link are cancelled, no frame
// reaches the outing any more, and the coordinator forgets its following.
TEST(LiveControls, ClosingAHeldLiveOutingEndsItsLink) {
    ControlRoad road;
    const auto panel = create_files_panel(road.app);
    road.attach(true);
    road.app.update(panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        add_outing(p, cx, *road.outing);
    });
    ASSERT_TRUE(road.stream({amg_stream().frames.begin(), amg_stream().frames.begin() + 3}));
    const std::uint64_t received = road.samples();
    ASSERT_TRUE(road.app.global<LiveCoordinatorEntity>().entity.read(road.app).follow.contains(
        road.outing->id()));

    road.app.update(panel, [&](FilesPanel& p, kui::Context<FilesPanel>& cx) {
        close_outing(p, cx, road.outing->id());
    });
    road.test_app.run_until_parked();
    EXPECT_TRUE(road.controller().reception_stopped());
    // The link is closed off the UI thread.
    for (int i = 0; i < 5000 && !road.link->token().is_cancelled(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(road.link->token().is_cancelled());
    EXPECT_TRUE(road.tasks.back()->token.is_cancelled()) << "the attach task ends too";
    EXPECT_FALSE(road.app.global<LiveCoordinatorEntity>().entity.read(road.app).follow.contains(
        road.outing->id()));
    (void)road.link->admit(amg_stream().frames[3],
                           std::chrono::steady_clock::now());  // refused or never applied
    process_live_turn(road.app);
    EXPECT_EQ(road.samples(), received);
}

TEST(LiveFollowPlan, OnlyALapFollowingAddedIsReplacedOrRemoved) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    install_lap_data_updates(app);
    LoadedOuting state;
    auto outing = app.new_entity_with(std::move(state));
    std::vector<kui::Entity<RevisionedLap>> laps;
    for (int i = 0; i < 4; ++i)
        laps.push_back(
            create_outing_lap(app, std::make_shared<const telemetry::Lap>(), outing.id()));
    const auto handle = [&](int i) { return LapHandle::of_lap(laps[i], outing); };
    SelectedLaps selection;
    selection.entries = {{handle(0), 0, 0, 0}, {handle(1), 3, 1.5, 20.0}};
    selection.reference = handle(0);
    const auto id = [&](int i) { return laps[i].id(); };
    using K = FollowPlanKind;
    const struct {
        const char* name;
        std::optional<FollowTarget> previous;
        int target;
        FollowPlanStep plan;
    } cases[] = {
        {"nothing followed yet", std::nullopt, 2, {K::append, {}}},
        {"already selected", std::nullopt, 1, {K::none, {}}},
        {"owned, still selected", FollowTarget{id(1), true}, 2, {K::replace, id(1)}},
        {"owned, target selected", FollowTarget{id(1), true}, 0, {K::remove, id(1)}},
        {"not owned", FollowTarget{id(1), false}, 2, {K::append, {}}},
        {"owned but the reference", FollowTarget{id(0), true}, 2, {K::append, {}}},
        {"owned, no longer selected", FollowTarget{id(3), true}, 2, {K::append, {}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plan_follow_membership(selection, c.previous, id(c.target)), c.plan) << c.name;
    std::size_t highlight = 0;
    const auto replaced = apply_follow_plan(selection, {K::replace, id(1)}, handle(2), highlight);
    ASSERT_EQ(replaced.size(), 2u);
    EXPECT_EQ(replaced[1].lap.id(), id(2));
    EXPECT_EQ(replaced[1].color_index, 3u);
    EXPECT_EQ(replaced[1].time_offset_seconds, 1.5);
    const auto appended = apply_follow_plan(selection, {K::append, {}}, handle(2), highlight);
    ASSERT_EQ(appended.size(), 3u);
    EXPECT_EQ(appended[2].color_index, next_free_lap_color(selection));
    EXPECT_EQ(appended[2].distance_offset_meters, 0.0);
    selection.highlight = 1;
    const auto removed = apply_follow_plan(selection, {K::remove, id(1)}, handle(0), highlight);
    EXPECT_EQ(removed.size(), 1u);
    EXPECT_EQ(highlight, 0u);
}

}  // namespace
}  // namespace kelvanor::desk::live_telemetry
