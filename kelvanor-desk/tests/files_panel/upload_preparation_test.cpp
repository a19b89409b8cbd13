#include "kelvanor-desk/files_panel/upload_preparation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "kelvanor-desk/files_panel/video_export_writers.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

using testing::PanelWindow;

telemetry::FileHandle circuit_outing() {
    telemetry::testing::OutingBuilder builder(telemetry::testing::CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60);
    return builder.build();
}

std::optional<std::string> environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

// The panel with a timed outing, and the temporary folder the prepared files go to. The folder
// is the user's cache folder (XDG_CACHE_HOME) while the run lives, and TMPDIR too, which no file
// may use; the process's own values come back after, for the tests that share the process.
struct UploadRun {
    std::optional<std::string> saved_tmpdir = environment_value("TMPDIR");
    std::optional<std::string> saved_cache = environment_value("XDG_CACHE_HOME");
    testing::TemporaryFolder temporary;
    PanelWindow w;
    kui::Entity<LoadedOuting> outing = w.add(circuit_outing(), "  ");

    UploadRun() {
        ::setenv("TMPDIR", temporary.path().c_str(), 1);
        ::setenv("XDG_CACHE_HOME", temporary.path().c_str(), 1);
        change_track(w.app,
                     {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({})}});
        w.settle();
    }
    ~UploadRun() {
        if (saved_tmpdir)
            ::setenv("TMPDIR", saved_tmpdir->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        if (saved_cache)
            ::setenv("XDG_CACHE_HOME", saved_cache->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
    }
    std::filesystem::path staging() const {
        return temporary.path() / "Kelvanor" / "upload-staging";
    }

    // `as_writing_starts` runs once the job tells that the telemetry is being written, as the
    // update that tells it ends: before the file is made on the pool.
    std::expected<std::filesystem::path, std::string> prepare(
        ExportTarget target, bool with_video = false, bool cancel_first = false,
        bool cancel_while_writing = false, std::function<void()> as_writing_starts = {}) {
        auto job = w.app.new_entity_with(ExportJob::make({}));
        if (cancel_first)
            w.app.update(job, [](ExportJob& j, kui::Context<ExportJob>&) { j.request_cancel(); });
        auto watching = w.app.observe(job, [&](const kui::Entity<ExportJob>& told, kui::App& app) {
            if (as_writing_starts && app.read(told).status == writing_telemetry_status)
                std::exchange(as_writing_starts, nullptr)();
        });
        std::optional<std::expected<std::filesystem::path, std::string>> outcome;
        prepare_upload_file(w.app, std::move(target), with_video, job,
                            [&](auto result) { outcome = std::move(result); });
        if (cancel_while_writing)
            w.app.update(job, [](ExportJob& j, kui::Context<ExportJob>&) { j.request_cancel(); });
        w.settle();
        EXPECT_TRUE(outcome.has_value());
        return outcome.value_or(std::unexpected(std::string("no outcome")));
    }
    std::size_t files() {
        std::error_code ignored;  // no folder yet holds no file
        return static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(staging(), ignored),
                          std::filesystem::directory_iterator()));
    }
};

TEST(UploadPreparation, EachUploadWritesItsOwnNativeFileThatReadsBack) {
    UploadRun r;
    auto first = r.prepare(r.outing);
    auto second = r.prepare(r.outing);
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_NE(*first, *second);
    // In the user's own cache folder, which no other user may enter.
    EXPECT_EQ(first->parent_path(), r.staging());
    EXPECT_EQ(std::filesystem::status(r.staging()).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    EXPECT_TRUE(first->filename().string().starts_with("kelvanor-cloud-upload-"));
    EXPECT_EQ(first->extension(), ".kln");
    auto read = telemetry::read_native_file(*first);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_EQ(read->sample_count(), r.w.app.read(r.outing).telemetry->sample_count());
}

TEST(UploadPreparation, CancelsGoneTargetsAndVideoLeaveNoFileBehind) {
    UploadRun r;
    struct Case {
        const char* name;
        std::function<ExportTarget()> target;
        bool with_video, cancel_first, cancel_while_writing;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"cancelled first", [&] { return ExportTarget(r.outing); }, false, true, false,
         upload_export_cancelled_message},
        {"cancelled while writing", [&] { return ExportTarget(r.outing); }, false, false, true,
         upload_export_cancelled_message},
        {"with video", [&] { return ExportTarget(r.outing); }, true, false, false,
         "Failed to prepare the .xkln file for upload."},
        {"lap gone",
         [&] {
             auto lap = LapHandle::of_lap(r.w.app.read(r.outing).laps.at(0), r.outing);
             r.w.app.update(r.outing, [](LoadedOuting& o, auto&) { o.laps.clear(); });
             return ExportTarget(lap);
         },
         false, false, false, upload_target_gone_message},
    };
    for (const Case& c : cases) {
        auto outcome = r.prepare(c.target(), c.with_video, c.cancel_first, c.cancel_while_writing);
        ASSERT_FALSE(outcome.has_value()) << c.name;
        EXPECT_EQ(outcome.error(), c.message) << c.name;
        EXPECT_EQ(r.files(), 0u) << c.name;
    }
}

// A native file that cannot be written fails the upload with the writer's reason as text, and
// the log record quotes it, escaped, so a reason that holds line breaks stays one piece.
TEST(UploadPreparation, AFailedNativeWriteIsLoggedWithItsReasonQuoted) {
    UploadRun r;
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    telemetry::set_module_log_sinks({ring});
    auto outcome = r.prepare(r.outing, false, false, false, [&] {
        // The staging folder goes as the file starts being written: it cannot be made there.
        std::filesystem::remove_all(r.staging());
    });
    telemetry::set_module_log_sinks({});
    ASSERT_FALSE(outcome.has_value());
    const std::string prefix = "Failed to prepare outing data: ";
    ASSERT_TRUE(outcome.error().starts_with(prefix)) << outcome.error();
    const std::string reason = outcome.error().substr(prefix.size());
    std::vector<std::string> records;
    for (const auto& record : ring->last_raw())
        if (record.level == spdlog::level::err)
            records.emplace_back(record.payload.begin(), record.payload.end());
    EXPECT_EQ(records, std::vector<std::string>{fmt::format(
                           "Failed to prepare outing data for cloud upload: {:?}", reason)});
    EXPECT_EQ(r.files(), 0u);
}

TEST(UploadPreparation, TheClippedLapIsNamedAfterItsOutingOrTheGlobalOptimal) {
    UploadRun r;
    const auto lap = LapHandle::of_lap(r.w.app.read(r.outing).laps.at(1), r.outing);
    const telemetry::FileHandle& file = r.w.app.read(r.outing).telemetry;
    file->set_display_name(std::nullopt);
    EXPECT_EQ(upload_export_name(r.w.app, lap), std::nullopt) << "a file without a name";
    file->set_display_name(" \t");
    EXPECT_EQ(upload_export_name(r.w.app, lap), std::nullopt) << "a blank outing name";
    file->set_display_name("  Run 5 ");
    EXPECT_EQ(upload_export_name(r.w.app, lap), "Run 5");
    EXPECT_EQ(upload_export_name(r.w.app, r.outing), std::nullopt);
    LapHandle global = lap;
    global.outing.reset();
    EXPECT_EQ(upload_export_name(r.w.app, global), "Global Optimal");
}

// Laps of several outings may share a label: a lap's upload is named by its outing too.
TEST(UploadPreparation, ALapsUploadIsNamedByItsOutingAndItsLabel) {
    UploadRun r;
    const auto lap = LapHandle::of_lap(r.w.app.read(r.outing).laps.at(1), r.outing);
    const std::string label = lap_label(r.w.app, lap);
    const auto rename = [&](std::string name) {
        r.w.app.update(r.outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) {
            o.name = std::move(name);
        });
    };
    rename("  Run 5 ");
    EXPECT_EQ(local_upload_subject(r.w.app, lap).name, "Run 5 - " + label);
    rename(" \t");
    EXPECT_EQ(local_upload_subject(r.w.app, lap).name, "Unnamed outing - " + label);
    LapHandle global = lap;
    global.outing.reset();
    EXPECT_EQ(local_upload_subject(r.w.app, global).name, "Global - " + lap_label(r.w.app, global));
}

// What the cloud uploads of a loaded outing or lap: named by the outing, or by the outing and
// the lap's label, and exported into its own native file with its progress reported, from the
// moment the telemetry is being written up to the complete 1000.
TEST(UploadPreparation, TheCloudsSubjectExportsTheOutingOrLapIntoAFileOfItsOwn) {
    UploadRun r;
    const auto lap = LapHandle::of_lap(r.w.app.read(r.outing).laps.at(1), r.outing);
    EXPECT_EQ(local_upload_subject(r.w.app, lap).name,
              r.w.app.read(r.outing).name + " - " + lap_label(r.w.app, lap));
    const LocalUploadSubject subject = local_upload_subject(r.w.app, r.outing);
    EXPECT_EQ(subject.name, r.w.app.read(r.outing).name);

    std::vector<std::uint16_t> reported;
    std::vector<std::string> stages;
    std::optional<std::expected<std::filesystem::path, std::string>> outcome;
    subject.export_file(
        std::make_shared<std::atomic<bool>>(false),
        [&](ExportProgressUpdate update, kui::App&) {
            if (const auto* progress = std::get_if<ExportProgress>(&update))
                reported.push_back(progress->per_mille);
            if (const auto* stage = std::get_if<ExportStage>(&update))
                stages.push_back(stage->text);
        },
        [&](std::expected<std::filesystem::path, std::string> file, kui::App&) {
            outcome = std::move(file);
        },
        r.w.app);
    r.w.settle();
    ASSERT_TRUE(outcome.has_value());
    ASSERT_TRUE(outcome->has_value()) << outcome->error();
    EXPECT_TRUE(telemetry::read_native_file(**outcome).has_value());
    ASSERT_FALSE(reported.empty());
    EXPECT_EQ(reported.front(), data_export_progress) << "the bar moves as writing starts";
    EXPECT_EQ(reported.back(), 1000);
    EXPECT_EQ(stages, std::vector<std::string>{writing_telemetry_status})
        << "the job's status reaches the cloud's notification once";
    EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
}

}  // namespace
}  // namespace kelvanor::desk
