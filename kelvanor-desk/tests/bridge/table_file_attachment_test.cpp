// A file an assistant loads joins the loaded outings with its laps already computed for every
// lap table that shows every outing: the tables' traces compute them ahead while the file waits
// for its commit, and take them over when it shows. Any change of such a table between the steps
// refuses the import, and nothing joins the panel.
#include "kelvanor-desk/bridge/table_file_attachment.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <thread>

#include "../files_panel/service_thread.hpp"
#include "desk_bridge_window.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/available_extra_channels.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/files_panel/file_attachment.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/load_file_operation.hpp"
#include "kelvanor-desk/files_panel/outing_tables_ahead.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/page/structural/widget_commands.hpp"
#include "kelvanor-desk/root/root_actions.hpp"
#include "kelvanor-desk/root/track_match.hpp"
#include "kelvanor-desk/telemetry/settings_target.hpp"
#include "kelvanor-desk/widgets/table/table_view.hpp"
#include "support/file_sha256.hpp"
#include "support/lap_fixture.hpp"
#include "telemetry-lib/laps/lap_summary.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using testing::DeskBridgeWindow;
namespace wr = application::records::widgets;

std::filesystem::path amg() {
    return std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt";
}

// A file the analysis worker imports for the assistant: amg.ibt holds more channel data than a
// native import takes.
std::filesystem::path worker_file() {
    return std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/valid_test_file.ibt";
}

// A page whose widget row holds a two-column table of every outing's laps, over one loaded
// outing of three laps unless told otherwise (an import joins only outings read from files).
struct AllLapsWindow : DeskBridgeWindow {
    explicit AllLapsWindow(bool with_outing = true) {
        add_page_change_adapter(app);
        add_load_file_adapter(app);
        if (with_outing)
            app.update(*files_panel(app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
                add_outing(state, cx, outing.outing);
            });
        settle();
        Json row;
        const Json persisted =
            application::write_value<application::Record<PersistedTelemetryPage>>(
                page(0).read(app).to_persisted(app));
        for (const Json& r : persisted["rows"])
            if (r.value("type", "") == "widgets")
                row = r["row"]["id"];
        const auto created =
            run(widgets, "create",
                {{"page", page(0).read(app).id.to_string()},
                 {"kind", "table"},
                 {"settings", {{"scope", "all"}}},
                 {"channels", {{{"predefined", "speed"}}, {{"predefined", "throttle"}}}},
                 {"row", row}});
        EXPECT_TRUE(created.ok()) << created.message();
        for (const auto& found : page(0).read(app).rows)
            if (found.kind == RowKind::Widgets)
                for (const auto& widget : found.widgets->read(app).widgets)
                    if (widget.read(app).kind() == WidgetKind::Table)
                        table = widget;
        settle();
    }
    kui::Entity<widgets::TableView> view() {
        return *table->read(app).content->downcast<widgets::TableView>();
    }
    std::size_t outings() { return app.read(*files_panel(app)).outings.size(); }
    // The assistant's call for the inspected file, read by the real analysis worker.
    application::UiCommitRequest load_request(const std::filesystem::path& path) {
        if (!service) {
            service.emplace();
            app.set_global(AnalysisLink{service->io.get_executor(), service->analysis});
        }
        const Json revision = document("workspace")["revision"];
        const Json arguments = {
            {"expected_revision", revision},
            {"expected_track_revision", capture_tracks_publication(app)->revision},
            {"path", path.string()},
            {"file_revision", testing::file_sha256(path)},
            {"allow_without_track", true}};
        auto staged = imports.prepare_commit(
            published(), {.feature = "imports", .operation = "load_file", .arguments = arguments});
        EXPECT_TRUE(staged) << staged.error().message;
        return {.feature = "imports",
                .operation = "load_file",
                .expected_revision = revision.get<std::uint64_t>(),
                .prepared = std::move(*staged)};
    }
    UiPreparation::Advance advance(UiPreparation& preparation) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return preparation.advance(window, a);
        });
    }
    // Steps until the preparation is ready or refused, waiting for its read in between.
    UiPreparation::Advance prepare(UiPreparation& preparation) {
        UiPreparation::Advance last;
        for (int i = 0; i < 4000; ++i) {
            if (auto progress = preparation.step_progress();
                progress && (progresses.empty() || progresses.back() != *progress))
                progresses.push_back(*progress);
            last = advance(preparation);
            if (last.ready || last.final)
                return last;
            test_app.run_until_parked();
            if (preparation.waiting())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return last;
    }
    UiCommitStep commit(UiPreparation& preparation, const application::UiCommitRequest& request) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return preparation.commit(request, window, a);
        });
    }
    std::vector<kui::Entity<TelemetryWidget>> tables() {
        return *app.update_window(
            handle, [&](kui::Window& window, kui::App& a) { return all_lap_tables(window, a); });
    }
    const traces::ChannelTrace& trace(std::size_t metric) {
        return *view().read(app).metric_trace_at(metric);
    }
    std::uint64_t computations() {
        return trace(0).computations_started() + trace(1).computations_started();
    }

    // The labels the steps of `prepare` were filed under, each run of one label once.
    std::vector<UiPreparation::StepProgress> progresses;
    std::optional<testing::ServiceThread> service;
    DeskImportsFeature imports{nullptr};
    structural::WidgetCommandsFeature widgets;
    testing::FixtureOuting outing = testing::make_outing(app, "Outing", {11, 12, 13});
    std::optional<kui::Entity<TelemetryWidget>> table;
};

// The new outing's laps are computed for both columns before the file shows; once it shows,
// the table lists them with their values and computes none of them again.
TEST(TableFileAttachment, TheNewOutingsLapsAreComputedBeforeTheFileShows) {
    AllLapsWindow w(false);
    ASSERT_TRUE(w.table);
    ASSERT_EQ(w.tables().size(), 1U);
    const auto request = w.load_request(worker_file());
    auto attachment = prepare_file_attachment(request);
    ASSERT_TRUE(attachment);
    const auto before = w.computations();
    const auto ready = w.prepare(**attachment);
    ASSERT_TRUE(ready.ready) << (ready.final && ready.final->error ? ready.final->error->message
                                                                   : "not ready");
    EXPECT_EQ(w.outings(), 0U) << "nothing shows before the commit";
    // The steps are filed as the checks while the file is read, the making of the outing once
    // it is in by the lap entities made so far, then the tables' work by the tables begun so
    // far (none before the one table begins); once it has the laps, as the checks again.
    using Progress = UiPreparation::StepProgress;
    using application::UiStepPhase;
    std::vector<Progress> labels = {{UiStepPhase::validation, 0}};
    for (std::uint16_t made = 0; made < 256; ++made)
        labels.push_back({UiStepPhase::widget, made});
    labels.push_back({UiStepPhase::channel_lap, 0});
    labels.push_back({UiStepPhase::channel_lap, 1});
    ASSERT_GE(w.progresses.size(), 2U);
    std::size_t next = 0;
    for (const Progress& seen : w.progresses) {
        const auto at = std::find(labels.begin() + next, labels.end(), seen);
        ASSERT_NE(at, labels.end()) << "phase " << int(seen.phase) << " count " << seen.counter;
        next = static_cast<std::size_t>(at - labels.begin()) + 1;
    }
    EXPECT_EQ(w.progresses.front(), (Progress{UiStepPhase::validation, 0}));
    EXPECT_EQ((*attachment)->step_progress(), (Progress{UiStepPhase::validation, 1}));
    w.test_app.run_until_parked();
    const auto computed_ahead = w.computations();
    EXPECT_GT(computed_ahead, before);

    const UiCommitStep committed = w.commit(**attachment, request);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    ASSERT_EQ(w.outings(), 1U);
    const auto& added = w.app.read(*files_panel(w.app)).outings.back().read(w.app);
    ASSERT_FALSE(added.laps.empty());
    const auto making =
        std::count_if(w.progresses.begin(), w.progresses.end(),
                      [](const Progress& p) { return p.phase == UiStepPhase::widget; });
    EXPECT_EQ(static_cast<std::size_t>(making), added.laps.size() + 1)
        << "one lap entity made per step";
    for (std::size_t metric = 0; metric < 2; ++metric)
        for (const auto& lap : added.laps)
            EXPECT_NE(w.view().read(w.app).metric_trace_at(metric)->lap_cache(
                          {traces::TraceLapKind::Recorded, lap.id()}),
                      nullptr)
                << "metric " << metric << " has lap " << lap.id() << " as the file shows";
    w.settle();
    EXPECT_EQ(w.computations(), computed_ahead) << "no lap computed again once shown";
    while ((*attachment)->has_steps())
        (*attachment)->run_step(w.app);
}

// Every step of the attachment does one piece of work, so no step holds up a frame for long: the
// capture of the outings, then the start of the worker's import, and later a single step of the
// table's work at a time (its two metrics each take a step for their trace, one for the trace
// computing ahead and at least one per lap).
TEST(TableFileAttachment, EachStepOfTheAttachmentDoesOnePieceOfWork) {
    AllLapsWindow w(false);
    ASSERT_TRUE(w.table);
    const auto request = w.load_request(worker_file());
    auto attachment = prepare_file_attachment(request);
    ASSERT_TRUE(attachment);
    ASSERT_FALSE(w.advance(**attachment).final);
    EXPECT_FALSE((*attachment)->waiting()) << "the first step only captures";
    ASSERT_FALSE(w.advance(**attachment).final);
    EXPECT_TRUE((*attachment)->waiting()) << "the second starts the import";
    using application::UiStepPhase;
    std::size_t table_steps = 0;
    for (int i = 0; i < 8000; ++i) {
        const auto progress = (*attachment)->step_progress();
        const auto advanced = w.advance(**attachment);
        ASSERT_FALSE(advanced.final)
            << (advanced.final->error ? advanced.final->error->message : "refused");
        if (progress && progress->phase == UiStepPhase::channel_lap && progress->counter == 1)
            ++table_steps;
        if (advanced.ready)
            break;
        w.test_app.run_until_parked();
        if ((*attachment)->waiting())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    const UiCommitStep committed = w.commit(**attachment, request);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    const auto& added = w.app.read(*files_panel(w.app)).outings.back().read(w.app);
    ASSERT_FALSE(added.laps.empty());
    EXPECT_GE(table_steps, 2 * (added.laps.size() + 2));
    while ((*attachment)->has_steps())
        (*attachment)->run_step(w.app);
}

// What was computed with the file comes with it: at the commit the panel takes over the bests
// and the optimal lap across the outings with no pass computing them again, and the channel
// list prepared with the file's channels takes the list's place. A channel offered while the
// file waits refuses the attachment: nothing joins, and the list keeps what was offered.
TEST(TableFileAttachment, TheFileBringsTheBestsAndTheChannelsPreparedWithIt) {
    for (const bool offered_meanwhile : {false, true}) {
        AllLapsWindow w(false);
        if (!w.app.has_global<AvailableExtraChannels>())
            w.app.set_global(AvailableExtraChannels{});
        const auto request = w.load_request(worker_file());
        auto attachment = prepare_file_attachment(request);
        ASSERT_TRUE(attachment);
        const auto ready = w.prepare(**attachment);
        ASSERT_TRUE(ready.ready) << (ready.final && ready.final->error ? ready.final->error->message
                                                                       : "not ready");
        const std::uint64_t listed = w.app.global<AvailableExtraChannels>().size;
        if (offered_meanwhile)
            w.app.update_global<AvailableExtraChannels>(
                [](AvailableExtraChannels& channels, kui::App&) {
                    add_available_channels(channels, {{.system = "test", .channel = "Meanwhile"}});
                });
        const std::size_t outings_before = w.app.read(*files_panel(w.app)).outings.size();
        const UiCommitStep committed = w.commit(**attachment, request);
        if (offered_meanwhile) {
            ASSERT_TRUE(committed.error);
            EXPECT_EQ(committed.error->code, application::ErrorCode::unavailable);
            EXPECT_EQ(committed.error->message,
                      "Available channels changed while preparing the file.");
            EXPECT_EQ(w.app.read(*files_panel(w.app)).outings.size(), outings_before);
            const AvailableExtraChannels& channels = w.app.global<AvailableExtraChannels>();
            EXPECT_EQ(channels.size, listed + 1) << "only the channel offered meanwhile";
            EXPECT_TRUE(channels.members->contains({"test", "Meanwhile"}));
            while ((*attachment)->has_steps())
                (*attachment)->run_step(w.app);
            continue;
        }
        ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
            << (committed.error ? committed.error->message : "");
        const FilesPanel& panel = w.app.read(*files_panel(w.app));
        EXPECT_FALSE(panel.settling) << "nothing is computed again";
        const LoadedOuting& added = panel.outings.back().read(w.app);
        std::vector<telemetry::LapPtr> laps;
        for (const auto& outing : panel.outings)
            for (const auto& lap : w.app.read(outing).laps)
                laps.push_back(*w.app.read(lap).lap);
        const telemetry::BestTimes bests = telemetry::best_times(laps, 0);
        EXPECT_EQ(panel.best_lap_time, bests.best_lap);
        EXPECT_TRUE(panel.best_sector_times.empty()) << "no track, no sectors";
        const AvailableExtraChannels& channels = w.app.global<AvailableExtraChannels>();
        const auto items = outing_channel_items(*added.telemetry);
        ASSERT_FALSE(items.empty());
        for (const RecordedChannelItem& item : items)
            EXPECT_TRUE(channels.members->contains({item.system, item.channel}))
                << item.system << " " << item.channel;
        while ((*attachment)->has_steps())
            (*attachment)->run_step(w.app);
    }
}

// A change of the table between two steps refuses the next one, before anything shows.
TEST(TableFileAttachment, AChangedTableRefusesTheNextStep) {
    struct Case {
        const char* name;
        std::function<void(AllLapsWindow&)> change;
    };
    const auto saved_with = [](AllLapsWindow& w,
                               const std::function<void(wr::PersistedTableWidget&)>& edit) {
        auto saved = w.view().read(w.app).saved();
        edit(saved);
        w.app.update(w.view(), [&](widgets::TableView& v, kui::Context<widgets::TableView>&) {
            v.set_saved(saved, w.app);
        });
    };
    const std::vector<Case> cases = {
        {"its scope becomes the selected laps",
         [&](AllLapsWindow& w) {
             saved_with(w, [](auto& s) { s.scope = wr::TableLapScope::selected; });
         }},
        {"a metric's channel changes",
         [&](AllLapsWindow& w) {
             saved_with(
                 w, [](auto& s) { s.metrics[0].channel.channel = s.metrics[1].channel.channel; });
         }},
        {"its settings are opened",
         [](AllLapsWindow& w) {
             w.app.set_global(OpenSettings{.view = w.table->read(w.app).id().bytes});
         }},
        {"the x-axis changes, and the traces start over",
         [](AllLapsWindow& w) {
             w.app.update(
                 w.app.global<CursorEntity>().entity,
                 [](CursorState& c, CursorContext& cx) { set_axis(c, cx, CursorAxis::time); });
             w.settle();
         }},
    };
    for (const Case& c : cases) {
        for (int steps_before : {1, 2, 4}) {
            AllLapsWindow w;
            const auto other = testing::make_outing(w.app, "Other", {7, 8});
            auto attachment =
                TableFileAttachment::begin(*w.table, attached_laps_of(other.outing, w.app), w.app);
            ASSERT_TRUE(attachment) << c.name;
            for (int i = 0; i < steps_before; ++i)
                ASSERT_TRUE(attachment->step(w.app)) << c.name;
            c.change(w);
            const auto refused = attachment->step(w.app);
            ASSERT_FALSE(refused) << c.name << " after " << steps_before;
            EXPECT_EQ(refused.error().code, ErrorCode::conflict) << c.name;
            EXPECT_EQ(refused.error().message, table_attachment_changed_message) << c.name;
            EXPECT_FALSE(attachment->validate(w.app)) << c.name;
        }
    }
}

// The steps of one table: a snapshot and a trace per metric, then each lap twice (asked for,
// then taken in); a file without laps stages the metrics and adds none.
TEST(TableFileAttachment, EachMetricIsStagedThenGivenItsLaps) {
    AllLapsWindow w;
    struct Case {
        std::vector<std::size_t> laps;
        int at_least;
    };
    for (const Case& c : {Case{{}, 2 * 2}, Case{{7, 8, 9}, 2 * (2 + 3)}}) {
        const auto other = testing::make_outing(w.app, "Other", c.laps);
        auto attachment =
            TableFileAttachment::begin(*w.table, attached_laps_of(other.outing, w.app), w.app);
        ASSERT_TRUE(attachment);
        int steps = 0;
        for (; steps < 200; ++steps) {
            auto step = attachment->step(w.app);
            ASSERT_TRUE(step);
            if (*step == TableFileAttachment::Step::done)
                break;
            w.test_app.run_until_parked();
        }
        EXPECT_GE(steps, c.at_least) << c.laps.size() << " laps";
        EXPECT_EQ(attachment->metrics_staged(), 2U);
        EXPECT_TRUE(attachment->validate(w.app));
        int releases = 0;
        while (!attachment->release_step())
            ++releases;
        EXPECT_LE(releases, 2);
    }
}

// A table computes at most eight channels and 256 lap caches ahead; a file at most 128 visible
// laps and 256 lap caches across the tables' channels.
TEST(TableFileAttachment, TheLimitsOfWhatIsComputedAhead) {
    {
        AllLapsWindow w;
        const auto fits = testing::make_outing(w.app, "Fits", std::vector<std::size_t>(128, 3));
        EXPECT_TRUE(
            TableFileAttachment::begin(*w.table, attached_laps_of(fits.outing, w.app), w.app));
        const auto over = testing::make_outing(w.app, "Over", std::vector<std::size_t>(129, 3));
        const auto refused =
            TableFileAttachment::begin(*w.table, attached_laps_of(over.outing, w.app), w.app);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().code, ErrorCode::limit_exceeded);
        EXPECT_EQ(refused.error().message, table_attachment_limit_message);
    }
    // The file's rule counts every lap the tables show (the new outing's and those shown
    // already) times the channels of all the tables: 60 shown and 5 new laps with four channels
    // are 260 caches.
    AllLapsWindow w;
    const auto table = w.tables();
    ASSERT_EQ(table.size(), 1U);
    const std::vector<kui::Entity<TelemetryWidget>> two = {table[0], table[0]};
    struct Case {
        std::size_t visible;
        const std::vector<kui::Entity<TelemetryWidget>>* tables;
        bool fits;
    };
    for (const Case& c : {Case{128, &table, true}, Case{129, &table, false}, Case{0, &two, true},
                          Case{64, &two, true}, Case{65, &two, false}}) {
        const auto checked =
            check_file_attachment_caches(c.visible, table_channel_count(*c.tables, w.app));
        EXPECT_EQ(checked.has_value(), c.fits)
            << c.visible << " laps, " << c.tables->size() << " tables";
        if (!checked) {
            EXPECT_EQ(checked.error().message, file_attachment_caches_message);
        }
    }
    // No channel never overruns; a count whose product with the laps passes 64 bits does.
    EXPECT_TRUE(check_file_attachment_caches(128, 0));
    EXPECT_FALSE(check_file_attachment_caches(2, std::numeric_limits<std::uint64_t>::max()));
}

// Each table becomes a target with the new outing, after those listed already, in table order.
TEST(TableFileAttachment, EachTableIsPairedWithTheNewOutingInOrder) {
    AllLapsWindow w;
    ASSERT_TRUE(w.table);
    const auto added = testing::make_outing(w.app, "New", {11, 12, 13});
    std::vector<TableRefreshTarget> targets{{.table = *w.table, .outing = w.outing.outing}};
    import_refresh_targets({*w.table, *w.table}, added.outing, targets);
    ASSERT_EQ(targets.size(), 3U);
    EXPECT_EQ(targets[0].outing.id(), w.outing.outing.id());
    for (std::size_t i = 1; i < targets.size(); ++i) {
        EXPECT_EQ(targets[i].table.id(), w.table->id());
        EXPECT_EQ(targets[i].outing.id(), added.outing.id());
    }
    import_refresh_targets({}, added.outing, targets);
    EXPECT_EQ(targets.size(), 3U) << "no table adds no target";
}

// The file's rule counts the laps the tables show, and a disabled outing's are in none of them:
// the two columns take 128 laps, which the shown outing's three, a hidden outing's 126 and the
// new outing's three overrun only while the hidden outing is shown.
TEST(TableFileAttachment, ADisabledOutingsLapsDoNotCountAgainstTheFile) {
    AllLapsWindow w;
    const auto hidden = testing::make_outing(w.app, "Hidden", std::vector<std::size_t>(126, 3));
    w.app.update(*files_panel(w.app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        add_outing(state, cx, hidden.outing);
    });
    const auto added = testing::make_outing(w.app, "New", {11, 12, 13});
    const auto begin = [&] {
        return *w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
            return OutingTablesAhead::begin(added.outing, window, a).has_value();
        });
    };
    for (const bool enabled : {true, false}) {
        w.app.update(hidden.outing, [&](LoadedOuting& state, auto& cx) {
            state.enabled = enabled;
            cx.notify();
        });
        w.settle();
        EXPECT_EQ(begin(), !enabled) << (enabled ? "shown" : "hidden");
    }
}

// The person's own Open File goes the same way: the chosen file shows in the table of every
// outing's laps with its laps computed already, so none is computed once it shows. With the
// table's settings open the tables cannot compute ahead, and the file shows all the same.
TEST(TableFileAttachment, AFileThePersonOpensShowsWithItsLapsComputed) {
    for (const bool settings_open : {false, true}) {
        AllLapsWindow w(false);
        // A track at the file's start, so the file is not asked to choose one.
        const auto file = telemetry::open_telemetry_file(amg());
        ASSERT_TRUE(file);
        const telemetry::Point start = *root::first_position(*file);
        track_state::set_track(
            CurrentTrack{.track = std::make_shared<const telemetry::Track>(
                             start.lat, start.lon,
                             std::vector<telemetry::Point>{{start.lat, start.lon},
                                                           {start.lat + 0.001, start.lon}},
                             std::vector<telemetry::Sector>{telemetry::Sector{
                                 .name = std::nullopt, .start_point = {start.lat, start.lon}}},
                             "Test circuit")},
            false, false, w.app);
        w.settle();
        w.app.set_global(
            FileDialogs{.chooser = [](const FileDialogRequest&, FileDialogAnswer answer,
                                      kui::App&) { answer({amg()}); }});
        if (settings_open)
            w.app.set_global(OpenSettings{.view = w.table->read(w.app).id().bytes});
        std::optional<std::uint64_t> computed_as_shown;
        auto watching = w.app.observe(*files_panel(w.app), [&](const auto& panel, kui::App& a) {
            if (!computed_as_shown && a.read(panel).outings.size() == 1)
                computed_as_shown = w.computations();
        });
        (void)w.app.update_window(w.handle, [](kui::Window& window, kui::App&) {
            EXPECT_TRUE(window.dispatch_action(root::LoadTelemetry{}));
        });
        for (int i = 0; i < 4000 && w.outings() < 1; ++i) {
            w.test_app.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_EQ(w.outings(), 1U) << "settings open: " << settings_open;
        ASSERT_TRUE(computed_as_shown);
        w.settle();
        if (settings_open) {
            EXPECT_GT(w.computations(), *computed_as_shown) << "its laps come as the table draws";
            continue;
        }
        EXPECT_EQ(w.computations(), *computed_as_shown) << "no lap computed once it shows";
        const auto& added = w.app.read(*files_panel(w.app)).outings.back().read(w.app);
        ASSERT_FALSE(added.laps.empty());
        for (std::size_t metric = 0; metric < 2; ++metric)
            for (const auto& lap : added.laps)
                EXPECT_NE(w.trace(metric).lap_cache({traces::TraceLapKind::Recorded, lap.id()}),
                          nullptr)
                    << "metric " << metric << " lap " << lap.id();
    }
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// A new optimal lap across the outings comes with the file and is one more lap every table
// shows: the shown outing's three laps and the new outing's 61 are 256 caches over four
// channels, and the optimal lap across them makes 260, which is refused.
TEST(TableFileAttachment, TheNewOptimalLapAcrossTheOutingsCountsAgainstTheFile) {
    AllLapsWindow w;
    const auto added = testing::make_outing(w.app, "New", std::vector<std::size_t>(61, 3));
    const application::Uuid table = w.table->read(w.app).id();
    for (const std::size_t other_new_laps : {0U, 1U}) {
        const auto begun = *w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
            return OutingTablesAhead::begin_named(added.outing, {table, table}, 4, other_new_laps,
                                                  window, a);
        });
        if (other_new_laps == 0) {
            EXPECT_TRUE(begun) << begun.error().message;
            continue;
        }
        ASSERT_FALSE(begun);
        EXPECT_EQ(begun.error().code, ErrorCode::limit_exceeded);
        EXPECT_EQ(begun.error().message, file_attachment_caches_message);
    }
}

}  // namespace
}  // namespace kelvanor::desk
