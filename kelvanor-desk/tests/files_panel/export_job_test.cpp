/*
 * Runs lap and outing exports against a real temporary folder and checks the job's end state, the
 * files left behind and the samples read back. ExportRun supplies a panel window with a loaded
 * outing and a track, and its run() starts an export, optionally requests a cancel, and then
 * settles the app so that the job can be read. The dialog tests take the longer path: they replace
 * the app's file chooser with one that answers from the test, press Export and read the
 * notification cards. Some tests call ffmpeg and ffprobe, so both must be on the PATH.
 */
#include "kelvanor-desk/files_panel/export_job.hpp"

#include <gtest/gtest.h>

#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "files_panel/outing_menu.hpp"
#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/select_item_titles.hpp"
#include "kelvanor-desk/files_panel/track_change.hpp"
#include "kelvanor-desk/files_panel/video_export_writers.hpp"
#include "laps/circuit_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/laps/lap_clipping.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::testing::CircuitSpec;
using telemetry::testing::OutingBuilder;
using testing::PanelWindow;

telemetry::FileHandle circuit_outing() {
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60);
    return builder.build();
}

// The listing covers the top level of the folder, files and subfolders alike, so comparing it with
// an exact list also catches leftover temporary files and folders created by mistake.
std::vector<std::string> folder_names(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    // directory_iterator gives entries in no specified order, so the names are sorted before tests
    // compare them with a literal list.
    std::sort(names.begin(), names.end());
    return names;
}

// Every channel's samples and the times, compared one by one.
void expect_same_samples(const telemetry::TelemetryFile& a, const telemetry::TelemetryFile& b) {
    // The counts must agree before the loops below index both files with the same i. An ASSERT
    // here leaves this helper but not the calling test, which carries on with a recorded failure.
    ASSERT_EQ(a.sample_count(), b.sample_count());
    EXPECT_EQ(*a.shared_timestamps(), *b.shared_timestamps());
    ASSERT_EQ(a.channels(), b.channels());
    for (const auto& name : a.channels())
        for (std::uint64_t i = 0; i < a.sample_count(); ++i)
            ASSERT_EQ(a.channel_values_in(name, i, i)->value_at(0),
                      b.channel_values_in(name, i, i)->value_at(0))
                << name.name << " " << i;
}

// The save dialog answers with `path` (read when it is asked), keeping the name it suggested.
void answer_save_dialog(kui::App& app, std::string& suggested, const std::filesystem::path& path) {
    // Both arguments are captured by reference. A test can therefore reassign its path between
    // exports and the next dialog answers with the new value, but both variables must still be
    // alive whenever the dialog is asked.
    app.set_global(FileDialogs{.chooser = [&suggested, &path](const FileDialogRequest& request,
                                                              FileDialogAnswer answer, kui::App&) {
        EXPECT_TRUE(request.save);
        suggested = request.suggested_name;
        // Answers before the chooser returns, so the export goes on without a separate step for
        // the dialog.
        answer({path});
    }});
}

// Members are built in declaration order and destroyed in reverse: outing is made from w, so w
// must come first, and the entity handle is released before the window it came from.
struct ExportRun {
    PanelWindow w;
    testing::TemporaryFolder folder;
    kui::Entity<LoadedOuting> outing;

    explicit ExportRun(telemetry::FileHandle file = circuit_outing())
        : outing(w.add(std::move(file), "circuit")) {
        change_track(w.app,
                     {.track = CurrentTrack{.track = telemetry::testing::make_circuit_track({}),
                                            .source_path = std::nullopt}});
        // Lets the work set off by adding the outing and changing the track run before a test
        // reads the laps.
        w.settle();
    }
    // The cancel is requested after start_export returns but before the first settle, so the job
    // hears of it before the app has handled any result of the background work. The job is
    // returned after settling, and tests read its end state from it.
    kui::Entity<ExportJob> run(ExportTarget target, const std::filesystem::path& path,
                               ExportOptions option = ExportOptions::DataOnly,
                               bool cancel = false) {
        auto job = w.app.new_entity_with(ExportJob::make(path));
        start_export(w.app, std::move(target), option, path, job);
        if (cancel)
            w.app.update(job, [](ExportJob& j, kui::Context<ExportJob>&) { j.request_cancel(); });
        w.settle();
        return job;
    }
    LapHandle lap(std::size_t index) {
        // The lap is looked up afresh on each call, and at() throws for an index past the last lap
        // instead of giving a bad handle.
        return LapHandle::of_lap(w.app.read(outing).laps.at(index), outing);
    }
};

TEST(ExportJob, AnExportedLapReadsBackEqualAndTheOutingToo) {
    ExportRun r;
    // Three laps mean that lap 1, the one exported here, has a neighbour on both sides, so the cut
    // has to be right at its start and at its end.
    ASSERT_GE(r.w.app.read(r.outing).laps.size(), 3u);
    const auto path = r.folder.path() / "lap.kln";
    auto job = r.run(r.lap(1), path);
    ASSERT_TRUE(r.w.app.read(job).finished);
    EXPECT_FALSE(r.w.app.read(job).failed) << r.w.app.read(job).status;
    // Progress counts in thousandths, so 1000 is a complete export.
    EXPECT_EQ(r.w.app.read(job).progress, 1000u);
    EXPECT_EQ(r.w.app.read(job).status, export_saved_status);
    auto read = telemetry::read_native_file(path);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    const auto data = lap_data(r.w.app, r.lap(1));
    // Builds the expected file straight from the lap's data, without the export job, so the
    // comparison checks the job's cutting, writing and reading back together.
    auto clip = telemetry::clip_to_file(*data, "lap", data->attached_names(), std::nullopt);
    ASSERT_TRUE(clip.has_value());
    expect_same_samples(**clip, *read);
    // The target is the sole entry, so no intermediate file outlives a successful export.
    EXPECT_EQ(folder_names(r.folder.path()), (std::vector<std::string>{"lap.kln"}));

    const auto whole = r.folder.path() / "outing.kln";
    // The returned job is not looked at; the file read back next shows whether the export worked.
    r.run(r.outing, whole);
    auto outing_read = telemetry::read_native_file(whole);
    ASSERT_TRUE(outing_read.has_value());
    expect_same_samples(*r.w.app.read(r.outing).telemetry, *outing_read);
}

// The lap is cut out and written in the background; meanwhile the job says what it does.
TEST(ExportJob, ADataExportSaysItWritesTelemetryUntilTheBackgroundHasWrittenIt) {
    ExportRun r;
    const auto path = r.folder.path() / "lap.kln";
    auto job = r.w.app.new_entity_with(ExportJob::make(path));
    start_export(r.w.app, r.lap(1), ExportOptions::DataOnly, path, job);
    // Nothing has settled since start_export, so these three reads see what it set before
    // returning: 100 of 1000, or a tenth, with the job still open.
    EXPECT_EQ(r.w.app.read(job).status, writing_telemetry_status);
    EXPECT_EQ(r.w.app.read(job).progress, 100u);
    EXPECT_FALSE(r.w.app.read(job).finished);
    r.w.settle();
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // The job learns that the file is written when the app settles, so sleeping alone would not
    // end this wait. The 30-second limit turns a hang into a failed assertion below.
    while (!r.w.app.read(job).finished && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        r.w.settle();
    }
    ASSERT_TRUE(r.w.app.read(job).finished);
    EXPECT_EQ(r.w.app.read(job).status, export_saved_status);
    EXPECT_TRUE(telemetry::read_native_file(path).has_value());
}

TEST(ExportJob, ACancelledOrFailedExportLeavesNothingAndKeepsAnExistingFile) {
    ExportRun r;
    const auto existing = r.folder.path() / "kept.kln";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the export starts.
    std::ofstream(existing) << "the user's own file";
    auto cancelled = r.run(r.lap(1), existing, ExportOptions::DataOnly, /*cancel=*/true);
    EXPECT_TRUE(r.w.app.read(cancelled).cancelled);
    EXPECT_EQ(r.w.app.read(cancelled).status, export_cancelled_status);
    EXPECT_EQ(folder_names(r.folder.path()), (std::vector<std::string>{"kept.kln"}));
    // The listing would look the same if the export had replaced the file, so the size, 19 bytes,
    // is compared as well.
    EXPECT_EQ(std::filesystem::file_size(existing), std::string("the user's own file").size());

    auto failed = r.run(r.lap(1), r.folder.path() / "missing" / "lap.kln");
    EXPECT_TRUE(r.w.app.read(failed).failed);
    EXPECT_NE(r.w.app.read(failed).status.find("Failed to export data"), std::string::npos);
    // Also shows that the export did not create the absent "missing" folder, which would be listed
    // here.
    EXPECT_EQ(folder_names(r.folder.path()), (std::vector<std::string>{"kept.kln"}));

    // The circuit outing has no video, so both kinds that need one must fail without leaving a
    // file: the video alone for the outing, and data with video for a lap.
    auto without_video = r.run(r.outing, r.folder.path() / "outing.mp4", ExportOptions::VideoOnly);
    EXPECT_TRUE(r.w.app.read(without_video).failed);
    EXPECT_EQ(r.w.app.read(without_video).status, export_without_video_message);
    auto lap_without = r.run(r.lap(1), r.folder.path() / "lap.xkln", ExportOptions::DataAndVideo);
    EXPECT_TRUE(r.w.app.read(lap_without).failed);
    EXPECT_EQ(folder_names(r.folder.path()), (std::vector<std::string>{"kept.kln"}));
}

// The cancel arrives once the file is in place, before the job hears that it was written.
TEST(ExportJob, ACancelAfterTheFileWasWrittenStillEndsCancelledWithoutTheFile) {
    ExportRun r;
    const auto path = r.folder.path() / "late.kln";
    auto job = r.w.app.new_entity_with(ExportJob::make(path));
    start_export(r.w.app, r.lap(1), ExportOptions::DataOnly, path, job);
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // This loop must not settle the app: settling could deliver the written result to the job and
    // finish it, and the cancel would then come too late to test this case. It watches the disk
    // instead.
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < give_up)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(path));
    r.w.app.update(job, [](ExportJob& j, kui::Context<ExportJob>&) { j.request_cancel(); });
    r.w.settle();
    EXPECT_TRUE(r.w.app.read(job).cancelled);
    EXPECT_EQ(r.w.app.read(job).status, export_cancelled_status);
    // The export was already in place under its final name, so the cancel has to remove it and not
    // just stop the work.
    EXPECT_TRUE(folder_names(r.folder.path()).empty());
}

// Collects what the command prints to standard output, in pieces of up to 255 characters. A
// command that cannot be started gives an empty string, the same as one that prints nothing.
std::string program_output(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe))
            out += buffer;
        pclose(pipe);
    }
    return out;
}

// The ffprobe options reduce its output to the bare number of seconds. If it prints no number,
// std::stod throws and the test fails there.
double probed_duration(const std::filesystem::path& video) {
    return std::stod(program_output("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                    video.string() + "'"));
}

// The circuit outing filmed from its first sample by a small 10 fps video.
telemetry::FileHandle filmed_outing(const std::filesystem::path& folder) {
    const auto video = folder / "onboard.mp4";
    // Generates 130 seconds of test pattern, 1300 frames at 10 fps, so no video has to be kept
    // with the tests. The single quotes keep a path with spaces as one argument.
    const std::string make =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc=size=64x48:rate=10 -t 130 "
        "-c:v libx264 -preset ultrafast -pix_fmt yuv420p '" +
        video.string() + "'";
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(std::system(make.c_str()), 0);
    OutingBuilder builder(CircuitSpec{}, 10.0);
    builder.drive(5, 60).drive(60, 60).drive(59, 59).drive(5, 60).filmed_by(video.string());
    return builder.build();
}

// A video the outing names that is gone from disk fails the export where the video tools fail
// it, with their report, and leaves no file.
TEST(ExportJob, AVideoGoneFromDiskFailsTheClipExportWithTheToolsReport) {
    // The source video lives in a folder of its own, so listings of the export folder show exports
    // alone. It is declared before the run so that it outlives the outing that refers to it.
    testing::TemporaryFolder videos;
    ExportRun r(filmed_outing(videos.path()));
    // Removed only after the outing was built, so the outing still names the video and the export
    // gets as far as trying to use it.
    std::filesystem::remove(videos.path() / "onboard.mp4");
    const auto clip = r.folder.path() / "lap.mp4";
    auto job = r.run(r.lap(1), clip, ExportOptions::VideoOnly);
    ASSERT_TRUE(r.w.app.read(job).finished);
    EXPECT_TRUE(r.w.app.read(job).failed);
    // A status with this opening would mean that a check made beforehand had stopped the export,
    // instead of the video tools reporting the failure.
    EXPECT_FALSE(r.w.app.read(job).status.starts_with("Video file not found"))
        << r.w.app.read(job).status;
    EXPECT_FALSE(std::filesystem::exists(clip));
}

TEST(ExportJob, ALapExportsItsVideoClipAloneOrWithItsTelemetryEmbedded) {
    testing::TemporaryFolder videos;
    ExportRun r(filmed_outing(videos.path()));
    const auto lap = lap_data(r.w.app, r.lap(1));
    ASSERT_TRUE(lap);

    const auto clip = r.folder.path() / "lap.mp4";
    auto job = r.run(r.lap(1), clip, ExportOptions::VideoOnly);
    ASSERT_TRUE(r.w.app.read(job).finished);
    ASSERT_FALSE(r.w.app.read(job).failed) << r.w.app.read(job).status;
    EXPECT_EQ(r.w.app.read(job).progress, 1000u);
    // At 10 fps a frame lasts 0.1 s, so 0.15 s allows for a cut that is off by one frame but not
    // by two.
    EXPECT_NEAR(probed_duration(clip), lap->duration(), 0.15);

    const auto embedded = r.folder.path() / "lap.xkln";
    job = r.run(r.lap(1), embedded, ExportOptions::DataAndVideo);
    ASSERT_FALSE(r.w.app.read(job).failed) << r.w.app.read(job).status;
    EXPECT_EQ(r.w.app.read(job).progress, 1000u);
    auto read = telemetry::read_native_file(embedded);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    // The exported file names itself as its attached video, since the clip is inside it and not in
    // a separate file beside it.
    EXPECT_EQ(read->attached_names(), (std::vector<std::string>{embedded.string()}));
    const auto positions = read->video_positions();
    ASSERT_TRUE(positions);
    // The exported samples run from the start of the exported clip to its end.
    std::vector<double> times;
    // Samples without a video position are skipped. Positions are in microseconds, so 2500000
    // becomes 2.5 and can be compared with the lap's duration in seconds.
    for (const auto& at : *positions)
        if (at)
            times.push_back(at->time / 1e6);
    ASSERT_FALSE(times.empty());
    EXPECT_NEAR(times.front(), 0.0, 1e-6);
    EXPECT_NEAR(times.back(), lap->duration(), 0.15);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_EQ(folder_names(r.folder.path()), (std::vector<std::string>{"lap.mp4", "lap.xkln"}));

    // Cancels another lap in both video kinds. The folder must still hold just the two earlier
    // exports, so neither a partial clip nor a partial data file may remain.
    auto cancelled = r.run(r.lap(2), r.folder.path() / "cut.mp4", ExportOptions::VideoOnly,
                           /*cancel=*/true);
    EXPECT_TRUE(r.w.app.read(cancelled).cancelled);
    auto cancelled_xkln =
        r.run(r.lap(2), r.folder.path() / "cut.xkln", ExportOptions::DataAndVideo, /*cancel=*/true);
    EXPECT_TRUE(r.w.app.read(cancelled_xkln).cancelled);
    EXPECT_EQ(folder_names(r.folder.path()), (std::vector<std::string>{"lap.mp4", "lap.xkln"}));
}

TEST(ExportJob, TheOutingMenusExportWritesWhereTheSaveDialogAnswered) {
    ExportRun r;
    // Not const, because the save dialog reads this variable by reference and the second half of
    // the test points it at a folder that does not exist.
    auto path = r.folder.path() / "saved.kln";
    std::string suggested;
    answer_save_dialog(r.w.app, suggested, path);
    auto menu =
        outing_menu(orsolt::ui::PopupMenu(), r.outing, r.w.panel.downgrade(), r.w.window, r.w.app);
    // Refers to the list inside menu, so menu has to stay alive for as long as entry is used,
    // which includes both dialog runs below.
    const auto& items = menu.items();
    auto entry = std::find_if(items.begin(), items.end(), [](const auto& item) {
        return item.text.view() == outing_menu_export;
    });
    ASSERT_NE(entry, items.end());
    // The export dialog offers the one kind an outing without video has; Export asks for the
    // destination and closes the dialog.
    const auto export_from_dialog = [&] {
        (*entry->handler)(kui::ClickEvent{}, r.w.window, r.w.app);
        r.w.settle();
        ASSERT_EQ(r.w.dialog_count(), 1u);
        const auto* button = r.w.node(kui::AccessRole::button, "Export");
        ASSERT_NE(button, nullptr);
        r.w.click(*button);
        r.w.settle();
        EXPECT_EQ(r.w.dialog_count(), 0u);
    };
    export_from_dialog();
    EXPECT_EQ(suggested, r.w.app.read(r.outing).name + ".kln");
    auto read = telemetry::read_native_file(path);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->sample_count(), r.w.app.read(r.outing).telemetry->sample_count());
    // The export's card now tells how it ended, and offers to show the file.
    const auto card_reads = [&r](const std::string& text) {
        // Moves the test clock instead of waiting in real time.
        r.w.test_app.advance_clock(std::chrono::seconds(1));  // the card has slid in
        std::string joined;
        // Joins the drawn lines with spaces so that a message split over several of them is still
        // found: "Exported" and "saved.kln" give "Exported saved.kln ". The space after the
        // searched text makes the match end at the end of a word or line.
        for (const std::string& line : r.w.texts())
            joined += line + " ";
        return joined.find(text + " ") != std::string::npos;
    };
    EXPECT_TRUE(card_reads("Exported saved.kln"));
    EXPECT_TRUE(card_reads(export_saved_status));
    EXPECT_NE(r.w.node(kui::AccessRole::button, "Show"), nullptr)
        << "a saved export offers to show its file";

    // A folder that does not exist: nothing is written and the card says why.
    path = r.folder.path() / "missing" / "lost.kln";
    export_from_dialog();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(card_reads("Could not export lost.kln"));
    const auto& list = orsolt::ui::Root::read(r.w.window, r.w.app).notification_list();
    // One card for each export: the second did not replace the first.
    EXPECT_EQ(list.read(r.w.app).notifications().size(), 2u);
}

// Opens the outing's export dialog and presses Export, as the outing menu's entry does.
void export_outing_from_dialog(PanelWindow& w, const kui::Entity<LoadedOuting>& outing) {
    export_with_dialog(outing, w.handle, w.app);
    w.settle();
    ASSERT_EQ(w.dialog_count(), 1u);
    w.click(*w.node(kui::AccessRole::button, "Export"));
    w.settle();
}

TEST(ExportJob, TheSaveDialogSuggestsTheSanitizedOutingNameOrNothing) {
    // In "a/b:c" the slash and the colon each become an underscore. A name of nothing but dots and
    // spaces has nothing left, and the suggestion is then empty, without even the extension.
    const struct {
        std::string outing_name;
        std::string suggested;
    } cases[] = {
        {"circuit", "circuit.kln"},
        {"a/b:c", "a_b_c.kln"},
        {" . . ", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        ExportRun r;
        r.w.app.read(r.outing).telemetry->set_display_name(c.outing_name);
        // A value that no case expects, so a dialog that was never opened is told apart from one
        // that suggested an empty name.
        std::string suggested = "not asked";
        const auto path = r.folder.path() / "saved.kln";
        answer_save_dialog(r.w.app, suggested, path);
        export_outing_from_dialog(r.w, r.outing);
        EXPECT_EQ(suggested, c.suggested) << "outing named '" << c.outing_name << "'";
    }
}

// The next save dialog starts where the last export succeeded, not where one last failed.
TEST(ExportJob, OnlyASucceededExportMovesTheNextDialogsStartingFolder) {
    testing::TemporaryFolder state;
    // The writer looks up its folder through state, and the app's storage is loaded with the
    // writer, so both are declared before the run and outlive its window.
    PreferencesWriter writer([&state] { return state.path(); });
    ExportRun r;
    r.w.app.set_global(PersistentStorage::load_from({.own = state.path()}, writer));
    install_last_used_folders(r.w.app);
    std::string suggested;
    auto path = r.folder.path() / "saved.kln";
    answer_save_dialog(r.w.app, suggested, path);
    export_outing_from_dialog(r.w, r.outing);
    ASSERT_TRUE(std::filesystem::exists(path));
    EXPECT_EQ(LastUsedFolders::get(r.w.app, LastUsedFolderKind::Lap), r.folder.path());
    // The chooser installed above reads path again, so the second export is sent to the absent
    // folder without installing a new one.
    path = r.folder.path() / "missing" / "lost.kln";
    export_outing_from_dialog(r.w, r.outing);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(LastUsedFolders::get(r.w.app, LastUsedFolderKind::Lap), r.folder.path());
}

// The outing is closed while the save dialog is open: the chosen path still closes the export
// dialog and its card tells that the export failed, with nothing written.
TEST(ExportJob, AnOutingClosedWhileTheSaveDialogIsOpenEndsFailedToExport) {
    PanelWindow w;
    testing::TemporaryFolder folder;
    FileDialogAnswer pending;
    // Keeps the answer instead of giving it, which leaves the save dialog open until the test
    // calls pending.
    w.app.set_global(
        FileDialogs{.chooser = [&pending](const FileDialogRequest&, FileDialogAnswer answer,
                                          kui::App&) { pending = std::move(answer); }});
    // Held in an optional so that the test can drop its handle halfway through. The id is copied
    // out first, since closing the outing needs it after the handle is gone.
    std::optional<kui::Entity<LoadedOuting>> outing = w.add(circuit_outing(), "circuit");
    const kui::EntityId id = outing->id();
    export_outing_from_dialog(w, *outing);
    ASSERT_TRUE(pending) << "Export asks for a destination";
    ASSERT_EQ(w.dialog_count(), 1u);
    // The test's own handle goes before the outing is closed, so the test is not what keeps it
    // alive when the answer arrives.
    outing.reset();
    w.app.update(w.panel, [id](FilesPanel& state, kui::Context<FilesPanel>& cx) {
        close_outing(state, cx, id);
    });
    w.settle();
    const auto path = folder.path() / "closed.kln";
    pending({path});
    w.settle();
    EXPECT_EQ(w.dialog_count(), 0u);
    EXPECT_FALSE(std::filesystem::exists(path));
    const auto& list = orsolt::ui::Root::read(w.window, w.app).notification_list();
    ASSERT_EQ(list.read(w.app).notifications().size(), 1u);
    w.test_app.advance_clock(std::chrono::seconds(1));  // the card has slid in
    const auto texts = w.texts();
    EXPECT_NE(std::ranges::find(texts, std::string("Could not export closed.kln")), texts.end())
        << ::testing::PrintToString(texts);
    // The card's status is the last text drawn, so this checks the reason given under the title.
    EXPECT_EQ(texts.back(), "Failed to export.");
}

TEST(ExportJob, AnOutingWithVideoIsExportedWithItByDefault) {
    testing::TemporaryFolder videos;
    ExportRun r(filmed_outing(videos.path()));
    EXPECT_TRUE(export_target_has_video(r.w.app, r.outing));
    EXPECT_TRUE(export_target_has_video(r.w.app, r.lap(1)));
    // The order matters: the test presses Export below without picking a kind and gets data with
    // video, the first entry of this list.
    EXPECT_EQ(export_choices(true),
              (std::vector<ExportOptions>{ExportOptions::DataAndVideo, ExportOptions::DataOnly,
                                          ExportOptions::VideoOnly}));
    EXPECT_EQ(export_choices(false), std::vector<ExportOptions>{ExportOptions::DataOnly});
    const auto path = r.folder.path() / "lap.xkln";
    std::string suggested;
    answer_save_dialog(r.w.app, suggested, path);
    export_with_dialog(r.lap(1), r.w.handle, r.w.app);
    r.w.settle();
    ASSERT_EQ(r.w.dialog_count(), 1u);
    EXPECT_NE(r.w.node(kui::AccessRole::button, "Export"), nullptr);
    r.w.click(*r.w.node(kui::AccessRole::button, "Export"));
    r.w.settle();
    // The suggested extension shows which kind was chosen before anything is written: .xkln for
    // data with video, where plain data gets .kln.
    EXPECT_TRUE(suggested.ends_with(".xkln")) << suggested;
    auto read = telemetry::read_native_file(path);
    ASSERT_TRUE(read.has_value()) << read.error().text();
    EXPECT_TRUE(read->video_positions().has_value());
}

// The export dialog's header bar names what is exported, its footer bar holds Export, and the
// header's close tile closes the dialog without exporting anything.
TEST(ExportJob, TheExportDialogsHeaderNamesTheLapAndItsCloseTileExportsNothing) {
    ExportRun r;
    std::string suggested;
    answer_save_dialog(r.w.app, suggested, r.folder.path() / "never.kln");
    export_with_dialog(r.lap(1), r.w.handle, r.w.app);
    r.w.settle();
    ASSERT_EQ(r.w.dialog_count(), 1u);
    const auto texts = r.w.texts();
    EXPECT_NE(std::ranges::find(texts, std::string("Export Lap")), texts.end());
    EXPECT_NE(r.w.node(kui::AccessRole::button, "Export"), nullptr);
    EXPECT_TRUE(testing::save_screenshot(r.w.window, r.w.app, "export_lap_dialog.png"));
    const auto* close = r.w.node(kui::AccessRole::button, "Close");
    ASSERT_NE(close, nullptr);
    r.w.click(*close);
    r.w.settle();
    EXPECT_EQ(r.w.dialog_count(), 0u);
    // The chooser would have stored its suggested name here, so an empty string shows that closing
    // the dialog did not go on to ask for a destination.
    EXPECT_TRUE(suggested.empty()) << "no destination was asked for";
}

TEST(ExportJob, ProgressStaysInItsPhaseAndNeverGoesBack) {
    ExportJob job = ExportJob::make("/tmp/x.kln");
    // A phase that starts at 850 has the remaining 150 thousandths to fill, so halfway through it
    // is 850 + 150 * 500 / 1000 = 925.
    job.phase_start = 850;
    job.set_progress(500);
    EXPECT_EQ(job.progress, 925u);
    // On its own this would give 850 + 15 = 865, which is below the 925 already reached, so the
    // higher value stays.
    job.set_progress(100);
    EXPECT_EQ(job.progress, 925u);
    // Input above 1000 is capped, so progress ends at 1000 and does not run past it.
    job.set_progress(5000);
    EXPECT_EQ(job.progress, 1000u);
    // The first ending holds: completing a job that has already failed changes neither its flag
    // nor its message.
    job.fail("broken");
    job.complete();
    EXPECT_TRUE(job.failed);
    EXPECT_FALSE(job.cancelled);
    EXPECT_EQ(job.status, "broken");
}

// The names come from the display name the outing's file carries: a file without one offers
// no name of its own (not the panel's "No Name"), and its laps are those of an unnamed outing.
TEST(ExportJob, DefaultFileNamesNameTheOutingAndTheLap) {
    ExportRun r;
    const telemetry::FileHandle& file = r.w.app.read(r.outing).telemetry;
    file->set_display_name("Run 7");
    EXPECT_EQ(default_export_file_name(r.w.app, r.outing), "Run 7");
    auto name = default_export_file_name(r.w.app, r.lap(1));
    ASSERT_TRUE(name.has_value());
    // rfind with position 0 can match only at the very start, which makes this a prefix test. The
    // rest of the lap's name is left open.
    EXPECT_EQ(name->rfind("Run 7 - ", 0), 0u) << *name;
    // A name that is not set and a name that is empty must be treated alike.
    for (const std::optional<std::string>& none :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        file->set_display_name(none);
        EXPECT_EQ(default_export_file_name(r.w.app, r.outing), std::nullopt);
        name = default_export_file_name(r.w.app, r.lap(1));
        ASSERT_TRUE(name.has_value());
        EXPECT_EQ(name->rfind("Unnamed outing - ", 0), 0u) << *name;
    }
    // The overall optimal lap belongs to no single outing, so its handle carries none and its file
    // name starts with "Global" in place of an outing's name.
    LapHandle global = LapHandle::of_optimal(r.w.state().global_optimal_lap, std::nullopt);
    EXPECT_EQ(default_export_file_name(r.w.app, global)->rfind("Global - ", 0), 0u);
}

}  // namespace
}  // namespace kelvanor::desk
