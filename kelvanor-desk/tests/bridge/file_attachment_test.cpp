// An assistant's load_file as a staged file attachment: the prepared import is required, the
// file joins the files panel only at the commit, and a workspace that moved while the file was
// read refuses the attachment with nothing added.
#include "kelvanor-desk/files_panel/file_attachment.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "../files_panel/published_source.hpp"
#include "../files_panel/service_thread.hpp"
#include "desk_bridge_window.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/load_file_operation.hpp"
#include "kelvanor-desk/files_panel/worker_jobs.hpp"
#include "kelvanor-desk/page/script_reload/script_reloads.hpp"
#include "kelvanor-desk/page/structural/page_edit.hpp"
#include "support/file_sha256.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

// A file the analysis worker imports whole: amg.ibt holds more channel data than a native import
// takes.
std::filesystem::path worker_file() {
    return std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/valid_test_file.ibt";
}

// The file as the assistant names it after inspecting it: its path and its SHA-256, against the
// tracks as published (no track chosen, so the file is taken without one).
Json inspected(const std::filesystem::path& path, std::uint64_t track_revision) {
    return {{"path", path.string()},
            {"file_revision", testing::file_sha256(path)},
            {"expected_track_revision", track_revision},
            {"allow_without_track", true}};
}

// The program's window with the real analysis worker behind its imports.
struct AttachmentWindow : DeskBridgeWindow {
    AttachmentWindow() {
        add_load_file_adapter(app);
        app.set_global(AnalysisLink{service.io.get_executor(), service.analysis});
    }
    testing::ServiceThread service;
    DeskImportsFeature feature{nullptr};
    // The loaded outings published as the program publishes them, for the imports that follow.
    const testing::PanelPublication publication{app, service};

    std::size_t outings() { return app.read(*files_panel(app)).outings.size(); }
    Json file_call() { return inspected(worker_file(), capture_tracks_publication(app)->revision); }
    application::UiCommitRequest prepare(Json arguments, application::Uuid client = {}) {
        const Json revision = document("workspace")["revision"];
        arguments["expected_revision"] = revision;
        auto staged = feature.prepare_commit(published(), {.feature = "imports",
                                                           .operation = "load_file",
                                                           .arguments = arguments,
                                                           .client = client});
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
    // The capture of the loaded outings, then, a step of its own, the start of the worker's
    // import; the second step's answer.
    UiPreparation::Advance start(UiPreparation& preparation) {
        const auto captured = advance(preparation);
        if (captured.final)
            return captured;
        return advance(preparation);
    }
    // Runs the UI thread until the background read has come back.
    void wait_for(const UiPreparation& preparation) {
        for (int i = 0; i < 4000 && preparation.waiting(); ++i) {
            test_app.run_until_parked();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    UiCommitStep commit(UiPreparation& preparation, const application::UiCommitRequest& request) {
        return *app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            return preparation.commit(request, window, a);
        });
    }
};

TEST(FileAttachment, TheStagedInputMustBeThePreparedImport) {
    const auto prepared_edit = application::StagedChange{
        Json::object(), application::Payload::of(std::make_shared<const structural::Edit>())};
    struct Case {
        const char* name;
        application::UiCommitRequest request;
    };
    const std::vector<Case> cases = {
        {"no staged input", {.feature = "imports", .operation = "load_file"}},
        {"another kind of input",
         {.feature = "imports", .operation = "load_file", .prepared = prepared_edit}},
    };
    for (const Case& c : cases) {
        auto refused = prepare_file_attachment(c.request);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, application::ErrorCode::unavailable) << c.name;
        EXPECT_EQ(refused.error().message, "Missing import preparation.") << c.name;
    }
}

// The inspected file the assistant names: the worker reads it while the loop waits and it joins
// the panel at the commit, under the workspace and track revisions the call was prepared at.
TEST(FileAttachment, AnInspectedFileJoinsThePanelOnlyAtTheCommit) {
    AttachmentWindow w;
    const auto request = w.prepare(w.file_call());
    const auto command = request.prepared->attached.as<LoadFileCommand>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->layout_revision, request.expected_revision);
    auto attachment = prepare_file_attachment(request);
    ASSERT_TRUE(attachment);
    EXPECT_FALSE(w.start(**attachment).final);
    w.wait_for(**attachment);
    EXPECT_EQ(w.outings(), 0U) << "read, not yet attached";
    // The outing is made a piece per step: its entry, one lap entity each, then its laps.
    std::size_t steps = 0;
    for (bool ready = false; !ready && steps < 1000; ++steps) {
        const auto advanced = w.advance(**attachment);
        ASSERT_FALSE(advanced.final)
            << (advanced.final->error ? advanced.final->error->message : "");
        ready = advanced.ready;
        EXPECT_EQ(w.outings(), 0U) << "not attached before the commit";
    }
    const UiCommitStep committed = w.commit(**attachment, request);
    ASSERT_EQ(committed.kind, UiCommitStep::Kind::committed)
        << (committed.error ? committed.error->message : "");
    EXPECT_EQ(w.outings(), 1U);
    const LoadedOuting& joined = w.app.read(w.app.read(*files_panel(w.app)).outings.back());
    ASSERT_FALSE(joined.laps.empty());
    EXPECT_GE(steps, joined.laps.size() + 2);
    EXPECT_FALSE(joined.staged) << "the import that held the outing has ended";
    // What the attachment still holds after the commit is the prepared import, the replaced
    // channel state and the outings: they go together, in one follow-up step.
    std::size_t releases = 0;
    while ((*attachment)->has_steps() && releases < 1000) {
        (*attachment)->run_step(w.app);
        ++releases;
    }
    EXPECT_FALSE((*attachment)->has_steps());
    EXPECT_EQ(releases, 1U);
    EXPECT_EQ(w.outings(), 1U) << "releasing leaves the joined outing alone";
    // The new outing's identity is drawn when the call is prepared: the result names it as its
    // target, and the outing joins under it.
    EXPECT_FALSE(command->source.is_nil());
    EXPECT_EQ(request.prepared->summary["target"], command->source.to_string());
    EXPECT_EQ(w.app.read(w.app.read(*files_panel(w.app)).outings.back()).source, command->source);

    // Through the foreground loop, as the service hands it over.
    const auto loaded = w.run(w.feature, "load_file", w.file_call());
    ASSERT_TRUE(loaded.ok()) << loaded.message();
    EXPECT_EQ(w.outings(), 2U);
    EXPECT_EQ(loaded.summary["target"],
              w.app.read(w.app.read(*files_panel(w.app)).outings.back()).source.to_string());
}

// A track as the track editor makes one from a lap, moved `north` degrees of latitude: its outline
// every `step`-th position the file recorded, so every position (more points than the worker
// times against) or every other one (a track the worker takes).
std::shared_ptr<const telemetry::Track> lap_track(const telemetry::TelemetryFile& file,
                                                  std::uint64_t step, double north) {
    std::vector<telemetry::Point> outline;
    for (std::uint64_t i = 0; i < file.sample_count(); i += step)
        if (auto position = file.position_at_sample(i))
            outline.push_back({.lat = position->lat + north, .lon = position->lon});
    const telemetry::Point finish = file.finish_point().value_or(outline.front());
    return std::make_shared<const telemetry::Track>(
        finish.lat + north, finish.lon, outline,
        std::vector<telemetry::Sector>{{.name = std::nullopt, .start_point = outline.front()}},
        "Lap");
}

// What a load answers, whole: its refusal (code, message, retry time and details) or its summary
// without the new outing's identity, which each load draws afresh; what joined the panel (the
// outings, the new outing's lap times, its optimal lap's time and whether it is recorded as far
// from the track); and the panel's totals over every outing (the best lap, the best sectors and
// the optimal lap across outings).
struct LoadAnswer {
    std::string refusal;
    Json summary;
    std::size_t outings = 0;
    std::vector<double> lap_times;
    std::optional<double> optimal_time;
    bool far_from_track = false;
    std::optional<double> best_lap_time;
    std::vector<std::optional<double>> best_sector_times;
    std::optional<double> global_optimal_time;
};

std::optional<double> optimal_time(const kui::App& app, const kui::Entity<OptimalLapEntity>& held) {
    const auto& optimal = app.read(held).lap;
    if (!optimal || !*optimal)
        return std::nullopt;
    return (*optimal)->times.back();
}

LoadAnswer answer_of(AttachmentWindow& w, const testing::CommandOutcome& outcome) {
    const FilesPanel& panel = w.app.read(*files_panel(w.app));
    LoadAnswer answer{
        .refusal = outcome.ok() ? "" : application::debug_text(outcome.result.error()),
        .summary = outcome.summary,
        .outings = panel.outings.size(),
        .lap_times = {},
        .optimal_time = std::nullopt,
        .far_from_track = false,
        .best_lap_time = panel.best_lap_time,
        .best_sector_times = panel.best_sector_times,
        .global_optimal_time = optimal_time(w.app, panel.global_optimal_lap)};
    answer.summary.erase("target");
    if (!outcome.ok())
        return answer;
    const LoadedOuting& joined = w.app.read(panel.outings.back());
    for (const auto& lap : joined.laps)
        answer.lap_times.push_back((*w.app.read(lap).lap)->duration());
    if (joined.optimal)
        answer.optimal_time = optimal_time(w.app, *joined.optimal);
    answer.far_from_track = joined.far_from_track;
    return answer;
}

void expect_near(std::optional<double> here, std::optional<double> worker,
                 const std::string& what) {
    ASSERT_EQ(here.has_value(), worker.has_value()) << what;
    if (here) {
        EXPECT_NEAR(*here, *worker, 1e-9) << what;
    }
}

void expect_same_answer(const LoadAnswer& here, const LoadAnswer& worker, const std::string& name) {
    EXPECT_EQ(here.refusal, worker.refusal) << name;
    EXPECT_EQ(here.summary, worker.summary) << name;
    EXPECT_EQ(here.outings, worker.outings) << name;
    ASSERT_EQ(here.lap_times.size(), worker.lap_times.size()) << name;
    for (std::size_t i = 0; i < here.lap_times.size(); ++i)
        expect_near(here.lap_times[i], worker.lap_times[i], name + ", lap " + std::to_string(i));
    expect_near(here.optimal_time, worker.optimal_time, name + ", optimal lap");
    EXPECT_EQ(here.far_from_track, worker.far_from_track) << name;
    expect_near(here.best_lap_time, worker.best_lap_time, name + ", best lap");
    ASSERT_EQ(here.best_sector_times.size(), worker.best_sector_times.size()) << name;
    for (std::size_t i = 0; i < here.best_sector_times.size(); ++i)
        expect_near(here.best_sector_times[i], worker.best_sector_times[i],
                    name + ", best sector " + std::to_string(i));
    expect_near(here.global_optimal_time, worker.global_optimal_time,
                name + ", optimal lap across outings");
}

// Under a track the worker does not time against, the file is read and timed in the window, and
// the load answers there as the worker's import answers under a track it takes, whole: a file
// far from the track joins only when the call keeps the track, and then with the laps timed
// against it; channel choices the file cannot meet, a file changed since its inspection, one over
// the inspection's size limit and one that is not there are refused in the worker's own words
// and details, with nothing added.
TEST(FileAttachment, UnderATrackTheWorkerDoesNotTakeTheLoadAnswersAsTheWorkersImport) {
    const std::filesystem::path run =
        std::filesystem::path(KELVANOR_TESTDATA_DIR) / "vbo/25IR05_RdAm_FP1_Run05_TL.vbo";
    auto opened = telemetry::open_telemetry_file(run);
    ASSERT_TRUE(opened);
    // A file one byte over the 32 MiB the worker inspects, refused by its size before any byte of
    // it is read.
    const testing::TemporaryFolder folder;
    const std::filesystem::path oversize = folder.path() / "oversize.vbo";
    std::ofstream(oversize).close();
    std::filesystem::resize_file(oversize, 33'554'433);
    const auto speed_from = [](Json channel) {
        return Json{
            {"mappings", {{{"label", "Speed"}, {"channel", channel}, {"source_unit", nullptr}}}}};
    };
    const std::string far_refusal =
        "The file is far from the selected track. Choose the matching track or explicitly keep the "
        "current one.";
    struct Case {
        const char* name;
        double north;
        Json asked;
        // The refusal's message and the keys of its details, the same on both roads; no message
        // for a file that joins.
        std::string refusal;
        std::vector<std::string> details;
        // The same file loaded first, so that the totals count the laps of two outings.
        bool beside_another = false;
    };
    const std::vector<Case> cases = {
        {"near the track", 0.0, Json::object(), "", {}},
        {"near the track, beside another outing", 0.0, Json::object(), "", {}, true},
        {"far from the track", 1.0, Json::object(), far_refusal, {"distance_meters", "status"}},
        {"far, the track kept", 1.0, {{"allow_distant_track", true}}, "", {}},
        {"a channel the file lacks",
         0.0,
         speed_from({{"system", "vbo"}, {"name", "Nothing"}}),
         "Speed refers to a channel that is not in this source. Use its exact system and channel "
         "name.",
         {}},
        {"a required channel left out",
         0.0,
         speed_from(nullptr),
         "Complete the channel and source-unit choices.",
         {"choices_tool", "missing", "status"}},
        {"a file changed since its inspection",
         0.0,
         {{"file_revision", std::string(64, 'a')}},
         "The file changed since its previous inspection. Inspect the first page again.",
         {}},
        {"a file over the inspection's size limit",
         0.0,
         {{"path", oversize}},
         "File inspection currently supports inputs up to 32 MiB. Load larger sources through "
         "Kelvanor.",
         {}},
        {"a file that is not there",
         0.0,
         {{"path", folder.path() / "gone.vbo"}},
         "The telemetry file could not be inspected: No such file or directory",
         {}},
    };
    for (const Case& c : cases) {
        const bool joins = c.refusal.empty();
        auto load_under = [&](std::uint64_t step) {
            AttachmentWindow w;
            const auto track = lap_track(*opened, step, c.north);
            track_state::set_track(CurrentTrack{.track = track, .source_path = std::nullopt}, false,
                                   false, w.app);
            const auto call = [&] {
                return inspected(run, capture_tracks_publication(w.app)->revision);
            };
            if (c.beside_another) {
                EXPECT_TRUE(w.run(w.feature, "load_file", call()).ok()) << c.name;
            }
            Json arguments = call();
            arguments.update(c.asked);
            const auto outcome = w.run(w.feature, "load_file", arguments);
            if (!outcome.ok()) {
                EXPECT_EQ(outcome.message(), c.refusal) << c.name;
                std::vector<std::string> keys;
                for (const auto& [key, value] : outcome.result.error().details)
                    keys.push_back(key);
                EXPECT_EQ(keys, c.details) << c.name;
            }
            return answer_of(w, outcome);
        };
        const LoadAnswer worker = load_under(2);
        const LoadAnswer here = load_under(1);
        EXPECT_EQ(here.refusal.empty(), joins) << c.name << ": " << here.refusal;
        EXPECT_EQ(here.outings, (joins ? 1U : 0U) + (c.beside_another ? 1U : 0U)) << c.name;
        EXPECT_EQ(here.lap_times.empty(), !joins) << c.name << ": laps timed against the track";
        expect_same_answer(here, worker, c.name);
    }
}

// A change of the pages or of the analysis context while the file is read refuses the
// attachment at its commit, and the panel stays as it was.
TEST(FileAttachment, AMovedWorkspaceOrContextRefusesAndAddsNothing) {
    struct Case {
        const char* name;
        std::function<void(AttachmentWindow&)> change;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a page renamed",
         [](AttachmentWindow& w) {
             w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
                 a.update(*root::root_of_window(window, a),
                          [&](root::Root& view, kui::Context<root::Root>& cx) {
                              view.rename_page(view.pages()[0].sequence, "Renamed", window, cx);
                          });
             });
         },
         "The object changed; inspect it before retrying."},
        {"the selection moved", [](AttachmentWindow& w) { ++selection_generation(w.app); },
         "The analysis context changed during file preparation."},
    };
    for (const Case& c : cases) {
        AttachmentWindow w;
        const auto request = w.prepare(w.file_call());
        auto attachment = prepare_file_attachment(request);
        ASSERT_TRUE(attachment) << c.name;
        ASSERT_FALSE(w.start(**attachment).final) << c.name;
        w.wait_for(**attachment);
        c.change(w);
        const UiCommitStep refused = w.commit(**attachment, request);
        ASSERT_TRUE(refused.error) << c.name;
        EXPECT_EQ(refused.error->message, c.message) << c.name;
        EXPECT_EQ(w.outings(), 0U) << c.name;
    }
}

// The worker reads the file for the assistant that asked for it: the job service refuses it while
// assistant access is off; once on, the program cannot cancel that job, the assistant can, and
// the attachment then ends cancelled with nothing added.
TEST(FileAttachment, TheWorkersImportRunsForTheAssistantThatAskedForIt) {
    AttachmentWindow w;
    const application::Uuid assistant = application::Uuid::random_v4();
    const auto request = w.prepare(w.file_call(), assistant);
    auto closed = prepare_file_attachment(request);
    ASSERT_TRUE(closed);
    ASSERT_FALSE(w.start(**closed).final);
    w.wait_for(**closed);
    const auto disabled = w.advance(**closed);
    ASSERT_TRUE(disabled.final);
    ASSERT_TRUE(disabled.final->error);
    EXPECT_EQ(disabled.final->error->code, application::ErrorCode::disabled)
        << disabled.final->error->message;

    w.service.tracker->set_assistant_access(true);
    auto attachment = prepare_file_attachment(request);
    ASSERT_TRUE(attachment);
    ASSERT_FALSE(w.start(**attachment).final);
    const auto job = w.service.pending_job();
    ASSERT_TRUE(job);
    const auto refused = w.service.analysis.cancel(application::Uuid::nil(), *job);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "A client can cancel only its own jobs.");
    ASSERT_TRUE(w.service.analysis.cancel(assistant, *job));
    w.wait_for(**attachment);
    const auto cancelled = w.advance(**attachment);
    ASSERT_TRUE(cancelled.final);
    ASSERT_TRUE(cancelled.final->error);
    EXPECT_EQ(cancelled.final->error->code, application::ErrorCode::cancelled)
        << cancelled.final->error->message;
    EXPECT_EQ(w.outings(), 0U);
}

// The worker's import whose loop goes before it answered: the attachment is refused at its next
// step instead of waiting for ever, and the panel stays as it was.
TEST(FileAttachment, AnImportDroppedWithoutAnAnswerIsRefused) {
    AttachmentWindow w;
    auto stopped = std::make_unique<asio::io_context>();
    w.app.set_global(AnalysisLink{stopped->get_executor(), w.service.analysis});
    const auto request = w.prepare(w.file_call());
    auto attachment = prepare_file_attachment(request);
    ASSERT_TRUE(attachment);
    ASSERT_FALSE(w.start(**attachment).final);
    EXPECT_TRUE((*attachment)->waiting());
    stopped.reset();  // the loop is gone with the import that was queued on it
    EXPECT_FALSE((*attachment)->waiting());
    const auto refused = w.advance(**attachment);
    ASSERT_TRUE(refused.final);
    ASSERT_TRUE(refused.final->error);
    EXPECT_EQ(refused.final->error->code, application::ErrorCode::unavailable);
    EXPECT_EQ(refused.final->error->message, "Import preparation closed without a result.");
    EXPECT_EQ(w.outings(), 0U);
}

// An attachment the loop gives up stops its import at once, the worker's as the read here under a
// track the worker does not take: its answer is the cancellation, not an outing made for nothing.
TEST(FileAttachment, AnAttachmentGivenUpStopsItsImport) {
    const std::filesystem::path run =
        std::filesystem::path(KELVANOR_TESTDATA_DIR) / "vbo/25IR05_RdAm_FP1_Run05_TL.vbo";
    auto opened = telemetry::open_telemetry_file(run);
    ASSERT_TRUE(opened);
    for (const bool worker_takes_the_track : {true, false}) {
        SCOPED_TRACE(worker_takes_the_track ? "read by the worker" : "read here");
        AttachmentWindow w;
        track_state::set_track(
            CurrentTrack{.track = lap_track(*opened, worker_takes_the_track ? 2 : 1, 0.0),
                         .source_path = std::nullopt},
            false, false, w.app);
        const auto request = w.prepare(inspected(run, capture_tracks_publication(w.app)->revision));
        auto attachment = prepare_file_attachment(request);
        ASSERT_TRUE(attachment);
        ASSERT_FALSE(w.start(**attachment).final);
        ASSERT_TRUE((*attachment)->waiting());
        (*attachment)->cancel();
        w.wait_for(**attachment);
        const auto refused = w.advance(**attachment);
        ASSERT_TRUE(refused.final);
        ASSERT_TRUE(refused.final->error);
        EXPECT_EQ(refused.final->error->code, application::ErrorCode::cancelled);
        // The worker's job takes the cancel before its turn at the worker or while it waits
        // there; the read here takes it as the file comes back.
        const std::string& message = refused.final->error->message;
        EXPECT_TRUE(message == "The job was cancelled." ||
                    (worker_takes_the_track && message == "Analysis cancelled."))
            << message;
        EXPECT_EQ(w.outings(), 0U);
    }
}

}  // namespace
}  // namespace kelvanor::desk
