// A capture request goes the whole way, as the program runs it: the feature admits an analysis
// job on the service thread, the job's preparation hands a ticket to the UI thread's pump, which
// arms the capture of the window and reads back the first frame drawn after it, the pixels go to
// a file on the capture thread, and the real analysis worker writes the ZIP. The test opens the
// ZIP as a reader would and checks its manifest and the picture.

#include <gtest/gtest.h>
#include <png.h>
#include <zip.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <future>
#include <thread>

#include "kelvanor-application/capture/capture_feature.hpp"
#include "kelvanor-desk/capture/capture_registration.hpp"
#include "kelvanor-desk/capture/capture_target_marks.hpp"
#include "kelvanor-desk/capture/windows_catalog.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using namespace std::chrono_literals;

// The target of a cropped capture: a blue widget placed on the red window.
const application::Uuid blue_widget = application::Uuid::random_v4();

// The layout carries the colour checks. In the 320 by 200 window the blue widget covers x 40 to
// 140 and y 30 to 80, so the centre at 160,100 is red, while a crop to the widget holds no red at
// all. Moving or resizing the widget means changing the expected numbers in the tests.
struct Red {
    kui::AnyElement render(kui::Window&, kui::Context<Red>&) {
        auto widget = kui::div();
        widget.absolute()
            .left(kui::px(40))
            .top(kui::px(30))
            .w(kui::px(100))
            .h(kui::px(50))
            .bg(kui::rgb(0x2040d0));
        auto root = kui::div();
        root.relative_position().size_full().bg(kui::rgb(0xd02020));
        // Only the widget is marked. The root is returned without a mark, so a capture of the
        // whole window is asked for by leaving the target out of the request.
        root.child(mark_capture_target(blue_widget, kui::into_any(std::move(widget))));
        return kui::into_any(std::move(root));
    }
};

// The application service's thread: one loop that runs until the test ends.
struct ServiceThread {
    asio::io_context io{1};
    // Without this guard run() would return as soon as the loop had no work, and a task spawned
    // later would never be run.
    asio::executor_work_guard<asio::io_context::executor_type> guard{io.get_executor()};
    // The thread starts running as soon as it is built and uses io at once, so it has to be the
    // last member.
    std::thread thread{[this] { io.run(); }};
    // stop() makes run() return even if coroutines are still waiting. The join has to follow
    // before the members go: the loop must not outlive io, and destroying a std::thread that is
    // still joinable ends the program.
    ~ServiceThread() {
        guard.reset();
        io.stop();
        thread.join();
    }
    template <typename T>
    std::future<T> spawn(application::Task<T> task) {
        // The coroutine outlives this call, so it shares ownership of the promise, and the caller
        // keeps only the future. The result is passed to set_value, so T cannot be void.
        auto promise = std::make_shared<std::promise<T>>();
        auto future = promise->get_future();
        asio::co_spawn(
            io,
            [promise, task = std::move(task)]() mutable -> application::Task<void> {
                promise->set_value(co_await std::move(task));
            },
            asio::detached);
        return future;
    }
};

// The order of the members matters. The analysis service runs on the executor of service and takes
// tracker, so both are declared before it. Destruction goes the other way: analysis goes first,
// then the service thread is joined, and only after that do the window, the app and the temporary
// folder go.
struct CaptureRig {
    testing::TemporaryFolder folder{"kelvanor-capture-test-"};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle window = test_app.open_window<Red>(
        {320, 200}, [](kui::Window&, kui::Context<Red>&) { return Red{}; });
    // Assistant access is switched on inside the initialiser, so the tracker is already in that
    // state when the analysis service and the capture feature receive it.
    std::shared_ptr<application::Responsiveness> tracker = [] {
        auto t = application::Responsiveness::create();
        t->set_assistant_access(true);
        return t;
    }();
    ServiceThread service;
    std::shared_ptr<application::Publication> publication = application::Publication::create();
    std::shared_ptr<CaptureExecutorSlot> runtime = std::make_shared<CaptureExecutorSlot>();
    application::OperationRegistry registry;
    std::shared_ptr<application::FeatureHandler> capture;
    application::AnalysisService analysis = application::AnalysisService::start(
        service.io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, tracker);

    CaptureRig() {
        // The slot is filled before registration hands the same shared slot on through
        // CaptureLinks.
        install_capture_executor(*runtime);
        // A constructor cannot use the ASSERT macros, because they return from the function.
        // publish_contexts returns void, so it can.
        EXPECT_TRUE(register_window_features(registry, app, window,
                                             CaptureLinks{.publication = publication,
                                                          .tracker = tracker,
                                                          .runtime = runtime,
                                                          .analysis = analysis}));
        capture = *registry.feature_handler("capture");
        // The publication's loop runs on the service thread and has to be started before
        // publish_contexts, which waits for a published document to appear.
        asio::co_spawn(service.io, publication->run(), asio::detached);
        publish_contexts();
    }
    // The destructor body runs before any member is destroyed, so the updates are closed while the
    // service thread is still running.
    ~CaptureRig() { publication->close_updates(); }

    // The four capture contexts as the program publishes them.
    void publish_contexts() {
        const auto& catalog = app.global<WindowsCatalog>();
        // The workspace lists blue_widget as an item of its page, which is the id the crop test
        // names as its target. The manifest test looks for workspace revision 3, so the two have
        // to change together.
        const std::vector<std::pair<std::string, Json>> documents = {
            {"workspace",
             {{"revision", 3},
              {"pages", Json::array({{{"id", application::Uuid::random_v4().to_string()},
                                      {"items", Json::array({{{"id", blue_widget.to_string()},
                                                              {"kind", "value"}}})}}})}}},
            {"selection", {{"revision", 2}}},
            {"app_settings", {{"revision", 5}}},
            {"windows", windows_document(*catalog.views, catalog.revision->load())},
        };
        for (const auto& [name, document] : documents) {
            auto update = application::PublicationUpdate::publish(name, document);
            ASSERT_EQ(publication->updates().try_push(update), application::PushResult::pushed);
        }
        // Updates are applied on another thread, so the push alone does not make them visible
        // here. The wait looks for the windows document, which is pushed last, and gives up after
        // about a second.
        for (int i = 0;
             i < 500 && publication->load_current()->current->document("windows").is_null(); ++i)
            std::this_thread::sleep_for(2ms);
    }

    // Loads the current snapshot anew on each call, so two calls can differ if something was
    // published between them.
    application::SnapshotRef snapshot() { return publication->load_current()->current; }
    std::string window_id() { return window_identity(app, window)->to_string(); }

    // Plays the UI thread (and the platform, which draws a window that asked for a frame) until
    // the future is ready.
    template <typename T>
    T drive(std::future<T> future) {
        // The work is split between real threads and the UI thread, which is this one. Simply
        // blocking on the future would stop the pump that has to arm the window and read the
        // frame, so each round waits 1 ms of real time and then moves the UI on. The 3000 rounds
        // advance the test clock by 30 s in all.
        for (int i = 0; i < 3000; ++i) {
            if (future.wait_for(1ms) == std::future_status::ready)
                return future.get();
            test_app.advance_clock(10ms);
            // Draws only when a redraw is wanted, so the frames counted by the tests come from
            // requests for one and not from this loop.
            if (test_app.window(window).needs_draw())
                test_app.draw(window);
        }
        ADD_FAILURE() << "the capture did not finish";
        return future.get();
    }

    application::Outcome request(Json arguments, application::Uuid client) {
        // The snapshot is taken here, on the test's thread, when the request is made. A document
        // the request depends on has to be published and visible before this call.
        return drive(service.spawn(
            capture->run_background("window", std::move(arguments), client, snapshot())));
    }

    // Takes a successful reply, since it reads the job id from it, and waits until the job has
    // left the queued and running states. An error from the wait is returned as JSON, so the
    // caller's check on the state can print it.
    Json finished(const Json& reply) {
        const auto job = *application::parse_uuid(reply["id"].get<std::string>());
        // One wait may come back with the job still queued or running, so up to four waits of 10 s
        // are made.
        for (int round = 0; round < 4; ++round) {
            auto view = drive(service.spawn(analysis.wait_for(job, 10s, true)));
            if (!view)
                return to_json(view.error());
            const std::string state = (*view)["status"]["state"];
            if (state != "queued" && state != "running")
                return *view;
        }
        return "still running";
    }
};

// Returns the bytes of one entry. An archive that does not open and an entry that does not exist
// both give an empty vector, so callers test for emptiness before they parse.
std::vector<std::uint8_t> zip_entry(const std::string& package, const std::string& name) {
    int error = 0;
    // ZIP_CHECKCONS adds stricter consistency checks, so a damaged package fails to open.
    // ZIP_RDONLY keeps this reader from changing the file under test.
    zip_t* archive = zip_open(package.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr)
        return {};
    std::vector<std::uint8_t> bytes;
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(archive, name.c_str(), 0, &stat) == 0) {
        bytes.resize(stat.size);
        zip_file_t* file = zip_fopen(archive, name.c_str(), 0);
        if (file != nullptr) {
            zip_fread(file, bytes.data(), bytes.size());
            zip_fclose(file);
        }
    }
    zip_close(archive);
    return bytes;
}

// Rows are packed from the top with four bytes a pixel, so pixel x,y starts at (y * width + x) *
// 4. A failed decode leaves both sizes at zero.
struct Picture {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> rgba;
};

Picture decode_png(const std::vector<std::uint8_t>& bytes) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    // The first step reads only the header and fills in width and height. The output format has to
    // be set between the two steps, because both PNG_IMAGE_SIZE and the final read depend on it.
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
        return {};
    image.format = PNG_FORMAT_RGBA;
    Picture picture{image.width, image.height, std::vector<std::uint8_t>(PNG_IMAGE_SIZE(image))};
    // A row stride of 0 asks libpng for rows without padding, which the index formula used by the
    // tests relies on.
    if (!png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr))
        return {};
    return picture;
}

TEST(WindowCapture, ARequestThroughTheFeatureBecomesAZipWithTheDrawnFrameAndItsManifest) {
    CaptureRig rig;
    const auto client = application::Uuid::random_v4();
    // The upper-case extension is deliberate input: the export has to accept it just as it accepts
    // .zip in the other tests.
    const std::string destination = (rig.folder.path() / "view.ZIP").string();
    const Json arguments = {{"window", rig.window_id()}, {"destination", destination}};
    // Counted before the request, so that the later comparison shows at least one frame was drawn
    // after it.
    const auto frames_before = rig.test_app.window(rig.window).frame_count();

    auto first = rig.request(arguments, client);
    ASSERT_TRUE(first) << first.error().message;
    EXPECT_EQ((*first)["state"], "queued");
    EXPECT_EQ((*first)["coalesced"], false);
    EXPECT_EQ((*first)["wait_tool"], "analysis__wait_for_job");
    // The same request while the first is pending joins its job.
    auto joined = rig.request(arguments, client);
    ASSERT_TRUE(joined) << joined.error().message;
    // Joining depends on timing, as the first job may no longer be pending when the second request
    // arrives. The details are therefore checked only when the reply says it was coalesced.
    if ((*joined)["coalesced"] == true) {
        EXPECT_EQ((*joined)["id"], (*first)["id"]);
        EXPECT_FALSE(joined->contains("state"));
    }

    const Json done = rig.finished(*first);
    ASSERT_EQ(done["status"]["state"], "completed") << done.dump().substr(0, 2000);
    EXPECT_GT(rig.test_app.window(rig.window).frame_count(), frames_before)
        << "a frame was drawn for the capture";

    const auto manifest_bytes = zip_entry(destination, "manifest.json");
    ASSERT_FALSE(manifest_bytes.empty());
    const Json manifest = Json::parse(manifest_bytes.begin(), manifest_bytes.end());
    EXPECT_EQ(manifest["kind"], "rendered_kelvanor_window");
    EXPECT_EQ(manifest["window"], rig.window_id());
    EXPECT_TRUE(manifest["target"].is_null());
    // Nothing is published after the rig is built, so the snapshot loaded now is still the one the
    // request was made with.
    EXPECT_EQ(manifest["snapshot_id"], rig.snapshot()->snapshot_id.to_string());
    EXPECT_EQ(manifest["scene_built_after_request"], true);
    EXPECT_EQ(manifest["context_matches_capture"], true);
    EXPECT_EQ(manifest["context_current_after_readback"], true);
    // Equality is allowed because both times are in whole milliseconds and can fall in the same
    // one.
    EXPECT_GE(manifest["captured_at_unix_ms"], manifest["requested_at_unix_ms"]);
    EXPECT_EQ(manifest["contexts"]["workspace"]["revision"], 3);
    EXPECT_EQ(manifest["contexts"]["windows"]["windows"][0]["id"], rig.window_id());

    const Picture picture = decode_png(zip_entry(destination, "view.png"));
    const float scale = rig.test_app.window(rig.window).scale_factor();
    // A partly covered pixel at the edge counts as a whole one: at a scale of 1.25 the picture is
    // 400 by 250.
    ASSERT_EQ(picture.width, static_cast<std::uint32_t>(std::ceil(320 * scale)));
    ASSERT_EQ(picture.height, static_cast<std::uint32_t>(std::ceil(200 * scale)));
    EXPECT_EQ(manifest["image"]["crop_device_pixels"],
              Json::array({0, 0, picture.width, picture.height}));
    // The centre lies outside the blue widget, so it shows the window's red. At a scale of 1 this
    // is (100 * 320 + 160) * 4 = 128640. Checking all four bytes also fixes the channel order and
    // full opacity.
    const std::size_t middle =
        (std::size_t{picture.height / 2} * picture.width + picture.width / 2) * 4;
    EXPECT_EQ(picture.rgba[middle + 0], 0xd0);
    EXPECT_EQ(picture.rgba[middle + 1], 0x20);
    EXPECT_EQ(picture.rgba[middle + 2], 0x20);
    EXPECT_EQ(picture.rgba[middle + 3], 0xff);

    // The destination now exists: a second export there is refused and the file kept.
    const auto again = rig.request(arguments, application::Uuid::random_v4());
    // The request itself is accepted, and the refusal appears only as the failed state of its job.
    // The new client id keeps it apart from the earlier requests.
    ASSERT_TRUE(again) << again.error().message;
    const Json refused = rig.finished(*again);
    EXPECT_EQ(refused["status"]["state"], "failed") << refused.dump().substr(0, 1000);
    EXPECT_FALSE(zip_entry(destination, "manifest.json").empty());
}

TEST(WindowCapture, ANamedTargetIsCroppedToWhereItWasDrawn) {
    CaptureRig rig;
    const std::string destination = (rig.folder.path() / "widget.zip").string();
    const Json arguments = {{"window", rig.window_id()},
                            {"target", blue_widget.to_string()},
                            {"destination", destination}};
    auto reply = rig.request(arguments, application::Uuid::random_v4());
    ASSERT_TRUE(reply) << reply.error().message;
    const Json done = rig.finished(*reply);
    ASSERT_EQ(done["status"]["state"], "completed") << done.dump().substr(0, 2000);

    const auto manifest_bytes = zip_entry(destination, "manifest.json");
    ASSERT_FALSE(manifest_bytes.empty());
    const Json manifest = Json::parse(manifest_bytes.begin(), manifest_bytes.end());
    EXPECT_EQ(manifest["target"], blue_widget.to_string());
    const float scale = rig.test_app.window(rig.window).scale_factor();
    const auto device = [scale](float logical) {
        return static_cast<std::uint32_t>(std::round(logical * scale));
    };
    // The crop is given in device pixels as x, y, width and height. At a scale of 2 the expected
    // array is 80, 60, 200, 100.
    EXPECT_EQ(manifest["image"]["crop_device_pixels"],
              Json::array({device(40), device(30), device(100), device(50)}));
    const Picture picture = decode_png(zip_entry(destination, "view.png"));
    ASSERT_EQ(picture.width, device(100));
    ASSERT_EQ(picture.height, device(50));
    // Every corner is the widget's blue, none the window's red.
    for (const auto& [x, y] : {std::pair{0U, 0U},
                               {picture.width - 1, 0U},
                               {0U, picture.height - 1},
                               {picture.width - 1, picture.height - 1}}) {
        // Corners show a crop that is off by a single pixel, which a check at the centre would
        // miss. For the last corner of a 100 by 50 picture this is (49 * 100 + 99) * 4 = 19996.
        // Red and blue are enough to tell the colours apart, as the window has 0xd0 and 0x20 where
        // the widget has 0x20 and 0xd0.
        const std::size_t at = (std::size_t{y} * picture.width + x) * 4;
        EXPECT_EQ(picture.rgba[at + 0], 0x20) << x << "," << y;
        EXPECT_EQ(picture.rgba[at + 2], 0xd0) << x << "," << y;
    }
}

TEST(WindowCapture, ATargetTheWindowDoesNotDrawEndsTheJobWithTheReason) {
    CaptureRig rig;
    // A page of the workspace that no view draws: its tab is not the one shown.
    const auto page = application::Uuid::random_v4();
    const std::vector<std::pair<std::string, Json>> documents = {
        {"workspace", {{"revision", 3}, {"pages", Json::array({{{"id", page.to_string()}}})}}}};
    auto update = application::PublicationUpdate::publish("workspace", documents[0].second);
    // This replaces the workspace the rig published, and the wait below holds the request back
    // until the new page is in the current snapshot. The page is then known to the workspace, and
    // what remains to fail is finding it in the frame.
    ASSERT_EQ(rig.publication->updates().try_push(update), application::PushResult::pushed);
    for (int i = 0;
         i < 500 && rig.snapshot()->document("workspace")["pages"][0]["id"] != page.to_string();
         ++i)
        std::this_thread::sleep_for(2ms);

    const std::string destination = (rig.folder.path() / "page.zip").string();
    auto reply = rig.request(
        {{"window", rig.window_id()}, {"target", page.to_string()}, {"destination", destination}},
        application::Uuid::random_v4());
    ASSERT_TRUE(reply) << reply.error().message;
    const Json done = rig.finished(*reply);
    EXPECT_EQ(done["status"]["state"], "failed") << done.dump().substr(0, 1000);
    // The whole reply is searched as text, so the test fixes the wording of the reason but not the
    // field that carries it.
    EXPECT_NE(done.dump().find(std::string("Frame capture failed: ") + target_not_shown_text),
              std::string::npos)
        << done.dump().substr(0, 1000);
    // The job ends before a package is written, so a failed capture leaves nothing at the
    // destination.
    EXPECT_FALSE(std::filesystem::exists(destination));
}

TEST(WindowCapture, RequestsThatCannotBeCapturedAreRefusedBeforeAnyJob) {
    CaptureRig rig;
    const auto client = application::Uuid::random_v4();
    const std::string zip = (rig.folder.path() / "a.zip").string();
    struct Case {
        const char* name;
        Json arguments;
        std::string message;
    };
    // Each case spoils one argument and keeps the others usable, so the message can be traced to
    // that argument. The random snapshot id stands for one that is no longer current.
    const std::vector<Case> cases = {
        {"unknown window",
         {{"window", application::Uuid::random_v4().to_string()}, {"destination", zip}},
         "Choose an open window returned by windows.inspect."},
        {"relative destination",
         {{"window", rig.window_id()}, {"destination", "a.zip"}},
         "Choose an absolute path for a new .zip export."},
        {"another snapshot",
         {{"window", rig.window_id()},
          {"destination", zip},
          {"expected_snapshot", application::Uuid::random_v4().to_string()}},
         "Published context changed since inspection."},
    };
    for (const Case& c : cases) {
        const auto outcome = rig.request(c.arguments, client);
        // The error comes back in the outcome of the request itself, unlike the failures above,
        // which are read from a finished job.
        ASSERT_FALSE(outcome) << c.name;
        EXPECT_EQ(outcome.error().message, c.message) << c.name;
    }
    // Checked once after all the cases, so a job left behind by any of them would show here.
    EXPECT_TRUE(rig.analysis.jobs()->empty());
}

}  // namespace
}  // namespace kelvanor::desk
