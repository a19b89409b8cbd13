/*
 * Drives a root window through RootFixture and checks what becomes of the files that reach it by
 * open calls, a page dialog, a launch request or a drag. A telemetry file is read, may wait for a
 * channel configuration, is then compared with the current track, and ends up in the fixture's
 * `added` list; a file that cannot be read ends as a notification instead. The two log helpers and
 * the ring sink cover the cases where the window closes before the outcome can be shown. Each test
 * builds its own fixture, so the current track and open dialogs do not carry over, while the log
 * sinks are set outside the app and have to be cleared again by the test that sets them.
 */
#include "kelvanor-desk/root/root_view.hpp"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>
#include <QWindow>

#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <memory>

#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk-model/state/last_used_folders.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/launch_request/launch_activation.hpp"
#include "kelvanor-desk/root/data_file_load.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/root/track_match.hpp"
#include "root/root_fixture.hpp"
#include "support/screenshot.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_file.hpp"
#include "telemetry-lib/track/track_geometry.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

using testing::RootFixture;
using testing::testdata;

// Matches a whole drawn text, not a part of it, so a message that is wrapped into several drawn
// lines would not be found by its full wording.
bool contains(const std::vector<std::string>& texts, std::string_view wanted) {
    return std::find(texts.begin(), texts.end(), wanted) != texts.end();
}

// Reads the file a second time just to obtain the reader's own error, so expected messages follow
// the reader's wording. A file that opens gives an empty string.
std::string reader_text(const std::filesystem::path& path) {
    auto opened = telemetry::open_telemetry_file(path);
    return opened ? std::string() : opened.error().text();
}

// A track whose finish line lies `north_m` north of where amg.ibt starts.
telemetry::Track track_near_amg(double north_m) {
    // Both dereferences below rely on this sample opening and holding at least one position.
    auto file = telemetry::open_telemetry_file(testdata("ibt/amg.ibt"));
    const telemetry::Point start = *root::first_position(*file);
    // Metres become radians by dividing by the earth's radius, then degrees: 49'000 / 6'371'000 is
    // about 0.00769 rad, or 0.4407 degrees. Moving along the meridian alone keeps the distance
    // equal to `north_m` without a correction for latitude, which a shift in longitude would need.
    const double lat = start.lat + north_m / 6'371'000.0 * 57.29577951308232;
    return telemetry::Track(
        lat, start.lon, {{lat, start.lon}, {lat + 0.001, start.lon}},
        {telemetry::Sector{.name = std::nullopt, .start_point = {lat, start.lon}}}, "Test circuit");
}

// Whether the ring holds the error a report into a window that has gone leaves behind.
bool logged_window_not_found(spdlog::sinks::ringbuffer_sink_mt& ring) {
    // One matching record is enough, whatever else was logged around it. The payload is compared
    // by pointer and size because it is a buffer that need not end in a null character.
    return std::ranges::any_of(ring.last_raw(), [](const auto& record) {
        return record.level == spdlog::level::err &&
               std::string_view(record.payload.data(), record.payload.size()) == "window not found";
    });
}

// Puts the track straight into the app's state, without a file or dialog, so a test can start with
// a track already loaded. It has to run before the paths are opened, since the distance check uses
// the track current at that time.
void install_track(RootFixture& f, telemetry::Track track) {
    track_state::set_track(
        CurrentTrack{.track = std::make_shared<const telemetry::Track>(std::move(track))}, false,
        false, f.app);
}

TEST(RootViewOpening, WithoutATrackTheOutingWaitsInNoTrackLoadedUntilTheUserChooses) {
    RootFixture f;
    f.open_paths({testdata("ibt/amg.ibt")});
    EXPECT_TRUE(f.added.empty()) << "no outing is added before the track choice";
    ASSERT_EQ(f.dialog_count(), 1U);
    const auto texts = f.drawn_texts();
    EXPECT_TRUE(contains(texts, "No track loaded"));
    EXPECT_TRUE(contains(texts, "Track is required"));
    EXPECT_TRUE(testing::save_screenshot(f.window(), f.app, "root_no_track_loaded.png"));
    ASSERT_TRUE(f.click("Create a new track"));
    f.settle();
    // The new track starts in the finish point dialog; the file is imported meanwhile and waits
    // there for the track the editor saves.
    ASSERT_EQ(f.dialog_count(), 1U);
    EXPECT_TRUE(contains(f.drawn_texts(), "Choose Finish Point"));
    ASSERT_EQ(f.added.size(), 1U);
    // Looked up with the pointer form because the global may not have been set at all in this
    // test; an absent global and an empty one both count as no track.
    const auto* current = f.app.try_global<GlobalTrack>();
    EXPECT_FALSE(current && current->track) << "no track is made before the editor saves one";
    EXPECT_EQ(f.added.front().path, testdata("ibt/amg.ibt"));
    EXPECT_FALSE(f.added.front().managed);
    EXPECT_EQ(LastUsedFolders::get(f.app, LastUsedFolderKind::Lap), testdata("ibt"))
        << "the data dialog starts next time where this file was";
}

// The two distances bracket the limit at which the user is asked: 49 km passes and 60 km does not.
// A limit moved within that range would still satisfy this test.
TEST(RootViewOpening, AnOutingNearTheLoadedTrackIsAddedAndAFarOneAskedAbout) {
    {
        RootFixture near;
        install_track(near, track_near_amg(49'000.0));
        near.open_paths({testdata("ibt/amg.ibt")});
        EXPECT_EQ(near.dialog_count(), 0U);
        EXPECT_EQ(near.added.size(), 1U);
    }
    // The second case needs a fresh fixture: the inner scope has ended the first one, so its track
    // and its added outing cannot affect the counts here.
    RootFixture far;
    install_track(far, track_near_amg(60'000.0));
    far.open_paths({testdata("ibt/amg.ibt")});
    EXPECT_TRUE(far.added.empty());
    ASSERT_EQ(far.dialog_count(), 1U);
    const auto texts = far.drawn_texts();
    EXPECT_TRUE(contains(texts, "Data doesn't match track"));
    EXPECT_TRUE(contains(texts, "This file appears to be 60km from the currently loaded track."));
    // Accepting the mismatch releases the waiting file, which was read before the question was
    // put; the same path is not opened again.
    ASSERT_TRUE(far.click("Load the file anyway"));
    EXPECT_EQ(far.added.size(), 1U);
}

TEST(RootViewOpening, ABatchsChannelConfigurationsComeOneAtATimeInOrderBeforeTheTrackCheck) {
    RootFixture f;
    // Only the two .vbo files ask for a configuration. The .ibt file between them needs none,
    // which shows that a file without questions still waits for the whole batch.
    f.needs_configuration = [](const telemetry::TelemetryFile& file) {
        return file.source() == telemetry::TelemetrySource::Vbo;
    };
    const auto run05 = testdata("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    const auto run01 = testdata("vbo/25IR05_RdAm_FP1_Run01_KO.vbo");
    f.open_paths({run05, testdata("ibt/amg.ibt"), run01});
    ASSERT_EQ(f.configurations.size(), 1U) << "one configuration at a time";
    EXPECT_EQ(f.configurations[0].record.path, run05);
    EXPECT_EQ(f.dialog_count(), 0U) << "no track check while a configuration is open";

    // Calling `then` with the record is how a configuration is answered: the record is handed back
    // by move and continues through the batch. The next configuration appears only after the loop
    // has run, hence the settle before the count is checked.
    f.configurations[0].then(std::move(f.configurations[0].record), f.app);
    f.settle();
    ASSERT_EQ(f.configurations.size(), 2U) << "the next one, once the first is settled";
    EXPECT_EQ(f.configurations[1].record.path, run01);
    EXPECT_EQ(f.dialog_count(), 0U);

    // An empty answer stands for a closed configuration and removes that file alone; the two
    // others go on to the track check.
    f.configurations[1].then(std::nullopt, f.app);  // the user closed the second one
    f.settle();
    EXPECT_EQ(f.configurations.size(), 2U) << "a settled file is not asked about again";
    ASSERT_EQ(f.dialog_count(), 1U);
    EXPECT_TRUE(contains(f.drawn_texts(), "No track loaded"));
    ASSERT_TRUE(f.click("Create a new track"));
    // The basis is chosen by the row showing the .ibt file's name, although run05 comes first in
    // the batch; the order of `added` below is still the batch's order, not the order of choice.
    ASSERT_TRUE(f.click_text("amg"));
    f.settle();
    EXPECT_TRUE(contains(f.drawn_texts(), "Choose Finish Point")) << "the basis opens there";
    ASSERT_EQ(f.added.size(), 2U) << "the closed configuration's file dropped out";
    EXPECT_EQ(f.added[0].path, run05);
    EXPECT_EQ(f.added[1].path, testdata("ibt/amg.ibt"));
}

TEST(RootViewOpening, EachFailedFileIsOneNotificationWithTheReadersTextAndTheRestStillLoad) {
    RootFixture f;
    // A track at the file's own start keeps the good file from raising the track dialog, so only
    // the failures can ask for attention.
    install_track(f, track_near_amg(0.0));
    const auto damaged = testdata("ibt/invalid_test_file.ibt");
    // This path is never created, so it fails on opening, while the damaged sample exists and
    // fails on its contents.
    const auto missing = f.folder / "missing.ibt";
    f.open_paths({damaged, testdata("ibt/amg.ibt"), missing});
    EXPECT_EQ(
        f.notification_messages(),
        (std::vector<std::string>{root::data_file_failure_message(damaged, reader_text(damaged)),
                                  root::data_file_failure_message(missing, reader_text(missing))}));
    // Guards the comparison above: with an empty reader text the messages would match while
    // telling the user nothing about the cause.
    EXPECT_FALSE(reader_text(damaged).empty());
    ASSERT_EQ(f.added.size(), 1U) << "the good file between them still loads";
    EXPECT_EQ(f.added.front().path, testdata("ibt/amg.ibt"));
}

TEST(RootViewOpening, ABatchThatOnlyFailsAddsNothing) {
    RootFixture f;
    // No track is installed on purpose. One readable file in the batch would bring up the track
    // choice, so a dialog count of zero shows that the check is skipped when no file was read.
    f.open_paths({testdata("ibt/invalid_test_file.ibt")});
    EXPECT_EQ(f.notification_messages().size(), 1U);
    EXPECT_EQ(f.dialog_count(), 0U) << "nothing loaded, nothing to choose a track for";
    EXPECT_TRUE(f.added.empty());
}

// A failure told to a window that has closed since its work began has nowhere to be shown: it
// is dropped without a word in the log.
TEST(RootViewOpening, AFailureForAWindowThatHasClosedIsDroppedWithoutALog) {
    RootFixture f;
    f.app.close_window(f.handle);
    // Lets the closing finish before the sink is installed, so records written by the closing
    // itself cannot reach the ring.
    f.test_app.run_until_parked();
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    telemetry::set_module_log_sinks({ring});
    root::show_error_notification(f.handle, f.app, "Failed to load data file run.ibt: damaged");
    // Detaches the ring before it is read, and keeps later tests from logging into it.
    telemetry::set_module_log_sinks({});
    EXPECT_TRUE(ring->last_raw().empty());
}

// Pages chosen in the page dialog are imported after the dialog closes: when their window has
// closed meanwhile, the update that found it gone is logged at error level and nothing is added.
TEST(RootViewOpening, APageImportWhoseWindowClosedMeanwhileIsLogged) {
    RootFixture f;
    const auto page_file = f.folder / "pages.kpg";
    testing::write_text(page_file, "[]");
    // The window closes on the turn after the dialog answered, before the file has been read.
    f.app.set_global(FileDialogs{
        .chooser = [&](const FileDialogRequest&, FileDialogAnswer answer, kui::App& app) {
            // The answer comes first and the close is only posted, so the import has been started
            // by the time the window goes. Closing directly here would pull the window away while
            // the dialog call made from it is still running.
            answer({page_file});
            app.foreground().post([&app, handle = f.handle] { app.close_window(handle); });
        }});
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    telemetry::set_module_log_sinks({ring});
    (void)f.app.update_window(f.handle, [&](kui::Window& w, kui::App& a) {
        // The dialog call needs the window, the root view and its context together, so the view is
        // updated from inside the window's update.
        a.update(f.root(), [&](root::Root& view, kui::Context<root::Root>& cx) {
            view.open_page_file_dialog(w, cx);
        });
    });
    // Runs the posted close and the import to their end; until then the ring cannot hold the
    // outcome.
    f.test_app.run_until_parked();
    telemetry::set_module_log_sinks({});
    EXPECT_TRUE(logged_window_not_found(*ring));
}

// A workspace file opened in the window is read in the background; when the window has closed
// by the time its refusal is told, the log keeps "window not found" in place of the message.
TEST(RootViewOpening, AWorkspaceImportWhoseWindowClosedMeanwhileIsLogged) {
    RootFixture f;
    const auto workspace_file = f.folder / "season.kws";
    // The contents are no valid workspace, so the import ends in a refusal that has to be told to
    // the window.
    testing::write_text(workspace_file, "not a workspace");
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    telemetry::set_module_log_sinks({ring});
    (void)f.app.update_window(f.handle, [&](kui::Window& w, kui::App& a) {
        a.update(f.root(), [&](root::Root& view, kui::Context<root::Root>& cx) {
            view.open_paths({workspace_file}, w, cx);
        });
    });
    f.app.close_window(f.handle);  // before the file has been read
    f.test_app.run_until_parked();
    telemetry::set_module_log_sinks({});
    EXPECT_TRUE(logged_window_not_found(*ring));
}

// Each load request says where its file came from: a file the user opened by its absolute path,
// a managed one by the record of the cloud download it is a copy of (none when no download
// records it), a device download by nothing.
TEST(RootViewOpening, ALoadRequestDescribesItsFileByWhereItCameFrom) {
    namespace doc = application::records::workspace_document;
    RootFixture f;
    const doc::CloudRef lap{.environment = "production",
                            .team_id = "org-1",
                            .kind = doc::ManagedResourceKind::lap,
                            .resource_id = "lap-1",
                            .name = "Fastest of the morning"};
    const auto recorded = f.folder / "content.ibt";
    WorkspaceHooks hooks;
    // Stands in for the download records: it knows one path, content.ibt, and returns nothing for
    // any other. No file is written for this test, so the descriptions follow from path and origin
    // alone.
    hooks.cloud_ref_of_copy = [&](const kui::App&, const std::filesystem::path& path) {
        return path == recorded ? std::optional(lap) : std::nullopt;
    };
    f.app.set_global(std::move(hooks));
    struct Case {
        std::filesystem::path path;
        root::FileOrigin origin;
        root::FileSourceDescription described;
    };
    // Three of the cases share one path and differ in origin, which shows that the origin decides:
    // content.ibt is described as a local file, as the cloud lap, or not at all. In the third case
    // a managed path without a record gets no description and does not fall back to a local one.
    const std::vector<Case> cases = {
        {recorded, root::FileOrigin::Local,
         doc::OutingSource{.value = doc::LocalSource{recorded.string()}}},
        {recorded, root::FileOrigin::ManagedDownload, doc::OutingSource{.value = lap}},
        {f.folder / "other.ibt", root::FileOrigin::ManagedDownload, std::nullopt},
        {recorded, root::FileOrigin::DeviceDownload, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto requests = root::data_file_load_requests({c.path}, c.origin, f.app);
        ASSERT_EQ(requests.size(), 1U);
        EXPECT_EQ(requests[0].source_description, c.described)
            << c.path << " of origin " << static_cast<int>(c.origin);
    }
}

TEST(RootViewOpening, ATrackFileBecomesTheCurrentTrackAndADamagedOneIsReported) {
    RootFixture f;
    // The upper-case extension is deliberate: opening a track accepts it, whereas the drag
    // highlights tested further down compare extensions exactly.
    const auto track_file = f.folder / "circuit.KTRCK";
    ASSERT_TRUE(telemetry::save_track_file(track_near_amg(0.0), track_file));
    const auto damaged = f.folder / "damaged.ktrck";
    testing::write_text(damaged, "not a track");
    f.open_paths({track_file});
    const auto& current = f.app.global<GlobalTrack>();
    ASSERT_TRUE(current.track.has_value());
    EXPECT_EQ(current.track->track->name(), "Test circuit");
    EXPECT_EQ(current.track->source_path, track_file);

    f.open_paths({damaged});
    const auto messages = f.notification_messages();
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages.front(),
              "Failed to load track: " + telemetry::load_track_file(damaged).error().text());
    // The global is fetched anew after the second load, so this sees the state as it is now and
    // not a reference taken earlier.
    EXPECT_EQ(f.app.global<GlobalTrack>().track->track->name(), "Test circuit")
        << "the previous track stays current";
}

TEST(RootViewOpening, PathsOfNoKnownKindAreIgnoredSilently) {
    RootFixture f;
    const auto note = f.folder / "note.txt";
    // The first line is not the header that marks a .txt file as telemetry in the drag test below,
    // so neither name nor contents give this file a kind.
    testing::write_text(note, "just a note\n");
    f.open_paths({note});
    // An empty list of paths is valid input and has to be as quiet as an unknown file.
    f.open_paths({});
    EXPECT_TRUE(f.notification_messages().empty());
    EXPECT_EQ(f.dialog_count(), 0U);
}

TEST(RootViewOpening, ALaunchedTrackIsLoadedBeforeTheLaunchedFiles) {
    RootFixture f;
    const auto track_file = f.folder / "circuit.ktrck";
    // The track starts 1 km from the outing, well within the accepted distance. Were the outing
    // checked first, no track would be loaded yet and the track choice would open, so the zero
    // dialogs below prove the order.
    ASSERT_TRUE(telemetry::save_track_file(track_near_amg(1'000.0), track_file));
    activate_main_window_for_launch(
        LaunchRequest{.files = {testdata("ibt/amg.ibt")}, .urls = {}, .track = track_file},
        f.handle, f.app);
    f.settle();
    EXPECT_EQ(f.dialog_count(), 0U) << "checked against the launched track";
    EXPECT_EQ(f.added.size(), 1U);
}

TEST(RootViewDrop, FilesDroppedOnTheWindowOpenLikeAnyOther) {
    // Qt's drag events need a real QWindow to be sent to, which this option provides.
    RootFixture f(kui::TestAppOptions{.platform_windows = true});
    const QWindowList windows = QGuiApplication::topLevelWindows();
    ASSERT_FALSE(windows.isEmpty());
    QWindow* qwindow = windows.last();
    // The drag events keep only a pointer to the mime data, so it has to outlive both of them.
    // sendEvent delivers at once and takes no ownership, which is why the events can live on the
    // stack.
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(testdata("ibt/amg.ibt").string()))});
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qwindow, &enter);
    f.settle();
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(600, 400), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qwindow, &drop);
    f.settle();
    EXPECT_EQ(f.dialog_count(), 1U) << "the dropped outing waits for the track choice";
    EXPECT_TRUE(contains(f.drawn_texts(), "No track loaded"));
}

// Dragged files are remembered while they move over the window and forgotten 100 ms after the
// last movement; a movement outside the content, its right and bottom edges included, forgets
// them at once.
TEST(RootViewDrop, DraggedPathsAreRememberedUntilTheDragStopsMoving) {
    using namespace std::chrono_literals;
    RootFixture f(kui::TestAppOptions{.platform_windows = true});
    QWindow* qwindow = QGuiApplication::topLevelWindows().last();
    const auto first = testdata("ibt/amg.ibt");
    // A file of a kind the window does not open is remembered along with the telemetry file, but
    // adds no highlight of its own.
    const auto second = testdata("README.md");
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(first.string())),
                  QUrl::fromLocalFile(QString::fromStdString(second.string()))});
    // Reads the view again on every call, so each check sees the paths as they are at that moment.
    const auto hovered = [&]() -> const auto& {
        return f.root().read(f.app).drag_hover_paths();
    };
    QDragEnterEvent enter(QPoint(600, 400), Qt::CopyAction, &mime, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(qwindow, &enter);
    f.settle();
    ASSERT_TRUE(hovered().has_value());
    EXPECT_EQ(std::vector<std::filesystem::path>(hovered()->begin(), hovered()->end()),
              (std::vector<std::filesystem::path>{first, second}));
    EXPECT_TRUE(hovered()->is_inline()) << "two dragged paths take no room of their own";
    EXPECT_EQ(f.root().read(f.app).drop_highlights(),
              (root::Root::DropHighlights{.telemetry = true}));
    // Four steps of 50 ms make 200 ms since the drag entered, twice the time after which the paths
    // are forgotten. They survive only because each movement starts the wait again.
    for (int step = 0; step < 4; ++step) {
        f.test_app.advance_clock(50ms);
        QDragMoveEvent move(QPoint(600 + step, 400), Qt::CopyAction, &mime, Qt::NoButton,
                            Qt::NoModifier);
        QCoreApplication::sendEvent(qwindow, &move);
        f.settle();
        EXPECT_TRUE(hovered().has_value()) << "step " << step;
    }
    // 99 ms after the last movement is just inside the wait; the further 2 ms make 101 ms and pass
    // it.
    f.test_app.advance_clock(99ms);
    f.settle();
    EXPECT_TRUE(hovered().has_value());
    f.test_app.advance_clock(2ms);
    f.settle();
    EXPECT_FALSE(hovered().has_value());

    const kui::Size size = f.window().viewport_size();
    const std::vector<std::string> paths = {first.string()};
    // Positions run from 0 up to but not including the width and height, so x equal to the width
    // and y equal to the height are already outside, as is -1.
    for (const kui::Point outside : {kui::Point{size.width, 10.0F}, kui::Point{10.0F, size.height},
                                     kui::Point{-1.0F, 10.0F}}) {
        // The move to the last inside corner makes the view remember the paths again. Without it
        // the second and third outside points would find nothing left to forget and pass without
        // testing anything.
        f.update_root([&](root::Root& view, kui::Window& w, kui::Context<root::Root>& cx) {
            view.on_drag_move(paths, {size.width - 1.0F, size.height - 1.0F}, w, cx);
        });
        ASSERT_TRUE(hovered().has_value());
        f.update_root([&](root::Root& view, kui::Window& w, kui::Context<root::Root>& cx) {
            view.on_drag_move(paths, outside, w, cx);
        });
        EXPECT_FALSE(hovered().has_value()) << outside.x << "," << outside.y;
    }
    // Extensions are compared byte for byte; a Pi Toolbox export is telemetry by its first line.
    const auto export_file = f.folder / "export.txt";
    // The name alone would light nothing, as notes.txt below shows; the header on the first line
    // is what makes this a telemetry file.
    testing::write_text(export_file, "PiToolboxVersionedASCIIDataSet\r\nVersion\t2\r\n");
    struct Case {
        std::string path;
        root::Root::DropHighlights lit;
    };
    // Only the export exists on disk; the other entries are judged by their names. laps.kpg lights
    // the layout or page target, while laps.KPG lights none.
    const std::vector<Case> cases = {
        {export_file.string(), {.telemetry = true}},
        {"laps.kpg", {.layout_or_page = true}},
        {"laps.klo", {.layout_or_page = true}},
        {"laps.KPG", {}},
        {"circuit.ktrck", {.track_or_workspace = true}},
        {"season.kws", {.track_or_workspace = true}},
        {"notes.txt", {}},
    };
    // There is no leave or drop between the cases, so each movement has to replace the highlights
    // of the one before it; a leftover flag would show up in the entries that expect none.
    for (const Case& c : cases) {
        f.update_root([&](root::Root& view, kui::Window& w, kui::Context<root::Root>& cx) {
            view.on_drag_move({c.path}, {10.0F, 10.0F}, w, cx);
        });
        EXPECT_EQ(f.root().read(f.app).drop_highlights(), c.lit) << c.path;
    }
}

}  // namespace
}  // namespace kelvanor::desk
