// Device downloads in the program's own main window: a link that does not check out is one
// notification with its reason; a download shows its job as a notification, and its finished
// outing joins the files panel as a device download.
#include "kelvanor-desk/shell/device_download_jobs.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "device_download/device_http_standin.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/launch_request/launch_activation.hpp"
#include "kelvanor-desk/shell/main_window.hpp"
#include "kelvanor-desk/shell/main_window_neighbours.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"
#include "telemetry-lib/telemetry_files/kln/native_file.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

// Opens in binary mode so that the bytes come back unchanged on platforms that translate line
// ends. A file that can't be opened gives an empty string.
std::string file_bytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The members are destroyed in reverse order, so the session and the test app go before the
// writer, and the folder outlives them all. Keep the folder first: the writer's path function and
// both storage places are taken from it.
struct DownloadWindow {
    testing::TemporaryFolder folder;
    PreferencesWriter writer{[this] { return folder.path() / "persistence"; }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle{};
    std::shared_ptr<DeviceDownloadSession> session;

    // The order matters: the widget kit and the globals are set up before the main window opens,
    // and the downloads are installed last, once there is a session to give them.
    DownloadWindow() {
        app.set_asset_source(std::make_shared<orsolt::ui::KitAssetSource>());
        orsolt::ui::init_widget_kit(app);
        init_app_globals(
            app, PersistentStorage::load_from({.own = folder.path() / "persistence"}, writer));
        handle = *open_main_window(app, main_window_neighbours(app));
        test_app.window(handle).resize({1440, 900});
        session = *create_device_download_session(folder.path() / "temporary");
        DeviceDownloads::install(app, session);
    }
    // The downloads are cleaned up while the window is still open. The writer is flushed after the
    // window closes, so that anything saved on closing reaches the folder before the folder is
    // destroyed.
    ~DownloadWindow() {
        DeviceDownloads::clean_up(app);
        app.close_window(handle);
        EXPECT_TRUE(writer.flush_with_deadline(30s));
    }
    kui::WeakEntity<root::Root> root() { return root::root_of_window(handle, app)->downgrade(); }
    // Draws first, so the texts are those of the current state and not of an earlier frame.
    std::vector<std::string> texts() {
        test_app.draw(handle);
        std::vector<std::string> found;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            found.emplace_back(line->line.text());
        return found;
    }
    // Whether the words are drawn in this order, once the cards have slid in.
    bool shows(std::string_view text) {
        // Ten steps of 100 ms move the test clock on by one second, with a draw at each step.
        for (int frame = 0; frame < 10; ++frame) {
            test_app.advance_clock(100ms);
            test_app.draw(handle);
        }
        // Each drawn text is joined with a space after it, so words split over several texts are
        // still found: "Downloading" and "Hot lap" match "Downloading Hot lap". The space added to
        // the wanted text makes the match end at a word's end.
        std::string joined;
        for (const std::string& line : texts())
            joined += line + " ";
        return joined.find(std::string(text) + " ") != std::string::npos;
    }
    // Notes without a message are passed over, so an exact comparison covers only those that carry
    // one.
    std::vector<std::string> notification_messages() {
        std::vector<std::string> messages;
        const auto& list = orsolt::ui::Root::read(test_app.window(handle), app).notification_list();
        for (const auto& note : list.read(app).notifications())
            if (note.read(app).message)
                messages.emplace_back(note.read(app).message->view());
        return messages;
    }
    bool click_text(std::string_view wanted) {
        test_app.draw(handle);
        const auto lines = test_app.window(handle).scene().all<kui::TextPrimitive>();
        // Searches from the end of the scene, so where the same words occur twice the later one is
        // clicked. The whole text has to match, not a part of it.
        for (auto it = lines.rbegin(); it != lines.rend(); ++it)
            if ((*it)->line.text() == wanted) {
                // Just inside the left edge and halfway down the line: a text at (100, 40) with a
                // line height of 20 is clicked at (102, 50).
                const kui::Point at{(*it)->origin.x + 2, (*it)->origin.y + (*it)->line_height / 2};
                test_app.simulate_mouse_down(handle, at);
                test_app.simulate_mouse_up(handle, at);
                // Lets the work the click started run, so callers can check its result at once.
                test_app.run_until_parked();
                return true;
            }
        return false;
    }
    // Counts zero while there is no files panel.
    std::size_t outings() {
        auto panel = files_panel(app);
        return panel ? panel->read(app).outings.size() : 0;
    }
};

TEST(DeviceDownloadJobs, ALinkThatDoesNotCheckOutIsOneNotificationWithItsReason) {
    DownloadWindow w;
    run_device_download_job("kelvanor://elsewhere?url=x", w.root(), w.handle, w.app);
    w.test_app.run_until_parked();
    EXPECT_EQ(w.notification_messages(), std::vector<std::string>{"Unsupported Kelvanor link."});
    // A refused link leaves no entry among the jobs.
    EXPECT_TRUE(w.app.global<DeviceDownloads>().jobs.empty());
}

// The links of a launch reach the downloads, all but the assistant's own.
TEST(DeviceDownloadJobs, ALaunchsDeviceLinksAreDownloadedAndTheAssistantsLeftAlone) {
    DownloadWindow w;
    activate_main_window_for_launch(
        LaunchRequest{.urls = {"kelvanor://analysis/connect", "kelvanor://nowhere"}}, w.handle,
        w.app);
    w.test_app.run_until_parked();
    // The exact comparison proves both halves: the second link gives its one message, and the
    // first gives none.
    EXPECT_EQ(w.notification_messages(), std::vector<std::string>{"Unsupported Kelvanor link."});
}

TEST(DeviceDownloadJobs, ADownloadedOutingIsShownAsAJobAndJoinsTheFilesPanel) {
    DownloadWindow w;
    const auto source = w.folder.path() / "source.kln";
    auto opened =
        telemetry::open_telemetry_file(std::string(KELVANOR_TESTDATA_DIR) + "/ibt/amg.ibt");
    ASSERT_TRUE(opened);
    ASSERT_TRUE(telemetry::write_native_file(*opened, source));
    testing::DeviceHttpStandin device(testing::DeviceReply{.body = file_bytes(source)});
    auto url = application::parse_absolute_url(device.url("/api/outings/abc/data"));
    ASSERT_TRUE(url);
    start_device_download_job({.url = *url, .format = "kln", .name = "Hot lap"}, w.root(), w.handle,
                              w.app);
    // The handle is copied out of the map, so the later reads don't depend on the entry staying
    // there. This window has started just one download, so the first entry is that one.
    const auto job = w.app.global<DeviceDownloads>().jobs.begin()->second;
    // Waits in real time, up to 250 rounds of 20 ms or about five seconds, and stops as soon as
    // the job leaves Running. If time runs out, the state check below fails.
    for (int i = 0; i < 250 && job.read(w.app).state == DownloadJobState::Running; ++i) {
        w.test_app.run_until_parked();
        std::this_thread::sleep_for(20ms);
    }
    w.test_app.run_until_parked();
    EXPECT_EQ(job.read(w.app).state, DownloadJobState::Completed) << job.read(w.app).message;
    EXPECT_TRUE(w.shows("Downloaded Hot lap"));
    // The outing opens as any file does: without a track, it asks for one first.
    ASSERT_TRUE(w.click_text("Create a new track"));
    ASSERT_EQ(w.outings(), 1U);
}

// A running job's card: its title, its message with the size so far, and Cancel, which cancels
// the job and turns the card to its clean-up.
TEST(DeviceDownloadJobs, ARunningJobShowsItsSizeAndCancelsFromItsCard) {
    DownloadWindow w;
    // The job is built by hand and no transfer runs, so its numbers stay put: 1'000'000 of
    // 4'000'000 bytes reads "1.0 / 4.0 MB".
    auto job = w.app.new_entity_with(DownloadJob{.total = 4'000'000,
                                                 .title = "Hot lap",
                                                 .message = "Downloading…",
                                                 .cancel = w.session->job_cancel(),
                                                 .received = 1'000'000});
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        orsolt::ui::Root::update(window, a, [&](orsolt::ui::Root& root, kui::Window& in, auto& cx) {
            // Auto-hide is off because each later check moves the clock on by a second. The
            // content function holds the job's handle and builds the card from the job itself, so
            // the cancelled state shows in the same card.
            root.push_notification(
                orsolt::ui::Notification::make().with_auto_hide(false).with_content(
                    [job](const orsolt::ui::Notification&, kui::Window&, kui::App& app) {
                        return download_job_content(job, app);
                    }),
                in, cx);
        });
    });
    EXPECT_TRUE(w.shows("Downloading Hot lap"));
    EXPECT_TRUE(w.shows("1.0 / 4.0 MB"));
    ASSERT_TRUE(w.click_text("Cancel"));
    EXPECT_TRUE(job.read(w.app).cancelled());
    EXPECT_TRUE(w.shows("Cleaning up..."));
}

}  // namespace
}  // namespace kelvanor::desk
