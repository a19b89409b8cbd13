/*
 * Drives a publication scheduler inside a test application whose clock is advanced by hand, then
 * finishes the jobs it hands over into JSON documents. A recipe runs when the pump reaches its
 * area and returns a prepared job; the job's write function makes the document later, in
 * finish_publication. The scheduler and the checks share one bounded job queue and one tracker,
 * which says whether work is admitted at the moment. Most checks schedule areas, let the pump turn
 * and compare what leaves the queue, in order. The last one calls finish_publication directly with
 * documents at and past the byte limit, a failing writer and an absent one.
 */
#include "kelvanor-desk-model/state/publication_scheduler.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/util/json_writer.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// Members are initialised in the order they are declared, and later ones use earlier ones: the
// scheduler needs app, jobs, tracker and window, so reordering them would hand it unbuilt objects.
// The recipes capture this, so a fixture must stay where it was built.
struct SchedulerFixture {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle window =
        test_app.open_window<Blank>({200, 100}, [](kui::Window&, auto&) { return Blank{}; });
    std::shared_ptr<PublicationJobs> jobs =
        std::make_shared<PublicationJobs>(publication_job_capacity);
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    std::shared_ptr<PublicationScheduler> scheduler =
        PublicationScheduler::create(app, jobs, tracker, window);
    // The state the recipes read. An area that was never given a version is created here as 0,
    // which is why untouched areas come out as "tracks=0".
    std::map<std::string, int> versions;

    SchedulerFixture() {
        // With access closed the pump stays idle, so it is opened for every test and closed again
        // only by those that are about it.
        tracker->set_assistant_access(true);
        for (const char* area : {"tracks", "selection", "app_settings"}) {
            // The version is read when the recipe runs, not when the area is scheduled, and write
            // holds it by value. A change made after preparation therefore does not reach a job
            // already prepared.
            scheduler->add_recipe(area, [this, area](kui::App&) {
                const int version = versions[area];
                return PreparedPublication{.feature = area, .write = [version] {
                                               return std::expected<Json, std::string>(version);
                                           }};
            });
        }
        // From here on request_area_publication, which is given only the app, reaches this
        // scheduler.
        scheduler->install_as_publication_requests(app);
    }

    // Pumps until idle; the features of the jobs handed over, in order, with their versions.
    std::vector<std::string> run() {
        // The limit of 200 turns makes an area that never goes out show up as a failed comparison
        // instead of a hang. Each turn moves the test clock by 20 ms and also spends a little real
        // time, which the test clock does not provide.
        for (int turn = 0; turn < 200 && scheduler->pending_count() > 0; ++turn) {
            test_app.run_until_parked();
            test_app.advance_clock(std::chrono::milliseconds(20));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // No pending area does not mean that no work is queued, so the app is run once more before
        // the jobs are collected.
        test_app.run_until_parked();
        std::vector<std::string> taken;
        // Write functions run here, on the calling thread, after all the recipes have run. The job
        // is moved because its write function can hold a move-only callable.
        while (auto job = jobs->try_pop()) {
            auto update = finish_publication(std::move(*job));
            taken.push_back(update.name + "=" + telemetry::json::write_json(update.document));
        }
        return taken;
    }
};

TEST(PublicationScheduler, ManyChangesOfOneAreaCostOneSnapshotTakenWithTheLatestState) {
    SchedulerFixture f;
    // All three requests come before the first turn of the pump. They fold into one pending entry,
    // and its recipe runs when versions already holds 3, so neither 1 nor 2 is ever prepared.
    for (int version = 1; version <= 3; ++version) {
        f.versions["tracks"] = version;
        request_area_publication(f.app, "tracks");
    }
    EXPECT_TRUE(f.scheduler->is_pending("tracks"));
    EXPECT_EQ(f.run(), std::vector<std::string>{"tracks=3"});
    EXPECT_FALSE(f.scheduler->is_pending("tracks"));
}

TEST(PublicationScheduler, AnAreaScheduledAgainKeepsItsPlace) {
    SchedulerFixture f;
    f.scheduler->schedule("tracks");
    f.scheduler->schedule("selection");
    // The repeat neither adds a second job nor moves the area behind "selection": three calls with
    // known areas give two jobs, "tracks" first.
    f.scheduler->schedule("tracks");
    f.scheduler->schedule("unknown");  // no recipe: never pending
    EXPECT_EQ(f.run(), (std::vector<std::string>{"tracks=0", "selection=0"}));
}

TEST(PublicationScheduler, NothingIsPreparedWhileAccessIsClosedOrTheJobQueueIsFull) {
    SchedulerFixture f;
    f.tracker->set_assistant_access(false);
    f.scheduler->schedule("tracks");
    // An idle pump must leave the area pending, or a change made while access is closed would be
    // lost when it opens again.
    EXPECT_EQ(f.scheduler->run_pump(), PublicationScheduler::PumpResult::idle);
    EXPECT_TRUE(f.scheduler->is_pending("tracks"));

    f.tracker->set_assistant_access(true);
    // The fixture builds the queue with this same capacity, so the loop fills it exactly and the
    // next job would have no room.
    for (std::size_t i = 0; i < publication_job_capacity; ++i) {
        PreparedPublication filler{.feature = "filler"};
        ASSERT_EQ(f.jobs->try_push(filler), application::PushResult::pushed);
    }
    EXPECT_EQ(f.scheduler->run_pump(), PublicationScheduler::PumpResult::idle);
    EXPECT_TRUE(f.scheduler->is_pending("tracks"));

    (void)f.jobs->try_pop();  // the service took one: the pump may go on
    f.scheduler->wake();
    std::vector<std::string> taken = f.run();
    // The fillers still queued come out before "tracks", so only the last entry is compared.
    EXPECT_EQ(taken.back(), "tracks=0");
    EXPECT_FALSE(f.scheduler->is_pending("tracks"));
}

// While the UI refuses the work, the next turn is awaited on a pool timer, so the UI thread is not
// woken every 20 ms; once the UI admits it again the pending areas go out in order.
TEST(PublicationScheduler, TheWaitForTheUisAdmissionRunsOnAPoolTimer) {
    SchedulerFixture f;
    // 3,600,000,000 microseconds is one hour ahead. The five turns below add up to 100 ms, so the
    // refusal cannot run out by itself during the test.
    f.tracker->ui_yield_until_us.store(f.tracker->now_us() + 3'600'000'000);
    f.scheduler->schedule("tracks");
    f.scheduler->schedule("selection");
    for (int turn = 0; turn < 5; ++turn)
        f.test_app.advance_clock(std::chrono::milliseconds(20));
    EXPECT_EQ(f.jobs->size(), 0U);
    EXPECT_EQ(f.scheduler->pending_count(), 2U);
    EXPECT_FALSE(f.app.foreground().next_deadline()) << "no UI timer polls the admission";
    EXPECT_TRUE(f.app.background().next_deadline()) << "the pool looks again";

    // Zero is a moment already past, so the UI admits work again and both areas leave in the order
    // they were scheduled.
    f.tracker->ui_yield_until_us.store(0);
    EXPECT_EQ(f.run(), (std::vector<std::string>{"tracks=0", "selection=0"}));
}

// Closing assistant access ends the wait: the pump finds nothing to do and the ids stay pending.
TEST(PublicationScheduler, ClosingAccessEndsTheWaitAndKeepsTheAreasPending) {
    SchedulerFixture f;
    f.tracker->ui_yield_until_us.store(f.tracker->now_us() + 3'600'000'000);
    f.scheduler->schedule("tracks");
    // This turn lets the pump meet the refusal and start waiting; without it there would be no
    // wait for the closing of access to end.
    f.test_app.advance_clock(std::chrono::milliseconds(20));
    f.tracker->set_assistant_access(false);
    // Gives the timer already set the time to fire. That no deadline is left afterwards shows that
    // no further look was arranged.
    f.test_app.advance_clock(std::chrono::milliseconds(40));
    EXPECT_FALSE(f.app.background().next_deadline()) << "the wait ended";
    EXPECT_TRUE(f.scheduler->is_pending("tracks"));
    EXPECT_EQ(f.jobs->size(), 0U);
}

// A job the service can no longer take (its queue closed while the job was prepared) is released
// on a pool thread, not on the UI thread that prepared it.
TEST(PublicationScheduler, AJobTheServiceCannotTakeIsReleasedOnAPoolThread) {
    SchedulerFixture f;
    // Atomic because the deleter writes it on another thread. A default id stands for no thread,
    // so finding it still there means the snapshot was not released.
    std::atomic<std::thread::id> released_on{};
    // Takes the place of the recipe the fixture registered for "tracks".
    f.scheduler->add_recipe("tracks", [&](kui::App&) {
        // Closing the queue inside the recipe puts the event between the start of the preparation
        // and the handing over of the job.
        f.jobs->close();
        // The write function keeps its own reference, so the end of the recipe does not delete the
        // value. The deleter runs where the job itself is destroyed, and that is the thread
        // recorded.
        std::shared_ptr<int> snapshot(new int(1), [&](int* value) {
            released_on.store(std::this_thread::get_id());
            delete value;
        });
        return PreparedPublication{.feature = "tracks", .write = [snapshot] {
                                       return std::expected<Json, std::string>(*snapshot);
                                   }};
    });
    f.scheduler->schedule("tracks");
    f.test_app.run_until_parked();
    EXPECT_FALSE(f.scheduler->is_pending("tracks")) << "a prepared job is never retried";
    EXPECT_NE(released_on.load(), std::thread::id{}) << "released";
    EXPECT_NE(released_on.load(), std::this_thread::get_id()) << "off the UI thread";
}

TEST(FinishPublication, WritesWithinTheLimitAndPublishesFailuresAsUnavailable) {
    // A JSON string of n bytes in all: the quotes and n - 2 letters.
    auto text_of_size = [](std::size_t bytes) { return Json(std::string(bytes - 2, 'a')); };
    // The move-only write function makes the type move-only too. The cases are therefore pushed
    // one by one: an initializer list would have to copy them.
    struct Case {
        const char* name;
        std::move_only_function<std::expected<Json, std::string>()> write;
        std::string expected;  // the document, or its error code
    };
    std::vector<Case> cases;
    cases.push_back(
        {"exactly the limit",
         [&] { return std::expected<Json, std::string>(text_of_size(publication_byte_limit)); },
         "fits"});
    cases.push_back(
        {"one byte more",
         [&] { return std::expected<Json, std::string>(text_of_size(publication_byte_limit + 1)); },
         R"({"status":"unavailable","error":{"code":"limit_exceeded","message":)"
         R"("Result exceeds the response limit; paginate or narrow the request."}})"});
    cases.push_back({"a failing writer",
                     [] { return std::expected<Json, std::string>(std::unexpected("broken")); },
                     R"({"status":"unavailable","error":{"code":"internal","message":"broken"}})"});
    // Having no write function is not a failure: the document is null and the native payload is
    // still made.
    cases.push_back({"no snapshot", nullptr, "null"});
    for (Case& c : cases) {
        bool native_made = false;
        PreparedPublication job{.feature = "area", .write = std::move(c.write), .native = [&] {
                                    native_made = true;
                                    return application::Payload::of(std::make_shared<const int>(1));
                                }};
        auto update = finish_publication(std::move(job));
        const std::string document = telemetry::json::write_json(update.document);
        // "fits" marks the document that is too long to spell out, so only its size is compared.
        if (c.expected == "fits") {
            EXPECT_EQ(document.size(), publication_byte_limit) << c.name;
        } else {
            EXPECT_EQ(document, c.expected) << c.name;
        }
        // The accepted documents here are a string and null, so an object can only be the error
        // form.
        const bool unavailable = update.document.is_object();
        // The native payload is made only for a document that was accepted. Once writing fails or
        // passes the limit, the native function is not called and the update carries no payload.
        EXPECT_EQ(native_made, !unavailable) << c.name;
        EXPECT_EQ(update.payload.has_value(), !unavailable) << c.name;
    }
    // An unavailable workspace keeps an empty configuration index after its two members.
    PreparedPublication workspace{
        .feature = "workspace",
        .write = [] { return std::expected<Json, std::string>(std::unexpected("broken")); }};
    EXPECT_EQ(telemetry::json::write_json(finish_publication(std::move(workspace)).document),
              R"({"status":"unavailable","error":{"code":"internal","message":"broken"},)"
              R"("configuration_index":{}})");
}

}  // namespace
}  // namespace kelvanor::desk
