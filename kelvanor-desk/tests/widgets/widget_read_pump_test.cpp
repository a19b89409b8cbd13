// The way of a widget read from the service's loop to the UI thread and back: the requests wait
// in a queue of four for the UI thread's pump, which answers each one (or drops it when its
// requester has gone) after its checks of access, deadline and pacing.
#include <gtest/gtest.h>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/use_future.hpp>
#include <future>
#include <thread>

#include "kelvanor-desk/widgets/widget_read_pump.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using application::ErrorCode;
using application::Uuid;

// Runs an io_context on a background thread as the service's loop while the test thread plays the
// UI thread, and checks the reply a widget read gets. A request is spawned on the loop with a
// deadline and comes back as a future; the pump answers it while the test thread runs the app's
// tasks and moves its clock, as served() does. Tests vary access, step cost, queue room and
// closing, then compare the error's code and text. Both threads use the queue and the io_context,
// so TearDown has to join the loop's thread before the fixture's members go.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) {
        return kui::into_any(kui::div().size_full());
    }
};

struct WidgetReads : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle window = test_app.open_window<Blank>(
        {200, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    std::shared_ptr<WidgetReadQueue> queue = std::make_shared<WidgetReadQueue>();
    std::shared_ptr<WidgetReadPump> pump;
    asio::io_context io;
    // Keeps io.run() from returning while no coroutine is pending; without it the service thread
    // could end before the first request is spawned.
    asio::executor_work_guard<asio::io_context::executor_type> work = asio::make_work_guard(io);
    std::thread service;

    void SetUp() override {
        tracker->set_assistant_access(true);
        pump =
            WidgetReadPump::start(app, {.queue = queue, .main_window = window, .tracker = tracker});
        service = std::thread([this] { io.run(); });
    }
    // stop() makes run() return even while a request still waits, so the join cannot hang on it.
    // The thread must be joined here, since destroying a joinable std::thread ends the process.
    // After the test that closes the queue itself, close() runs a second time.
    void TearDown() override {
        queue->requests.close();
        work.reset();
        io.stop();
        service.join();
    }

    std::future<WidgetReadReply> request(std::chrono::milliseconds within) {
        // The deadline is worked out on the calling thread, so time spent before the loop picks
        // the coroutine up already counts against it.
        return asio::co_spawn(io,
                              request_widget_read_step(queue, {.widget = Uuid::random_v4()},
                                                       WidgetReadClock::now() + within),
                              asio::use_future);
    }
    // Plays the UI thread, a frame at a time, until the reply is there.
    WidgetReadReply served(std::future<WidgetReadReply>& reply) {
        // Each pass waits up to 1 ms of real time for the loop's thread, then moves the app's
        // clock by 5 ms: at most 2000 passes, or 10 s of app time.
        for (int i = 0; i < 2000; ++i) {
            if (reply.wait_for(1ms) == std::future_status::ready)
                return reply.get();
            test_app.run_until_parked();
            test_app.advance_clock(5ms);
            tracker->begin_frame();
        }
        ADD_FAILURE() << "no reply";
        return std::unexpected(application::ApplicationError::make(ErrorCode::internal, "none"));
    }
};

TEST_F(WidgetReads, AnIdNoOpenWidgetHoldsIsNotFound) {
    auto reply = request(2s);
    const WidgetReadReply answer = served(reply);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, ErrorCode::not_found);
    EXPECT_EQ(answer.error().message,
              "No value, table or histogram widget with this ID is open. Use a widget ID from "
              "workspace.inspect or layout_configuration.read_page.");
}

TEST_F(WidgetReads, DisabledAccessIsToldEvenAfterTheDeadline) {
    tracker->set_assistant_access(false);
    auto reply = request(0ms);
    // Nothing runs the pump during this sleep, so the request is past its deadline when the UI
    // thread first sees it. Access is off as well, and that reason must win.
    std::this_thread::sleep_for(5ms);
    const WidgetReadReply answer = served(reply);
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, ErrorCode::disabled);
    EXPECT_EQ(answer.error().message, "Assistant access was disabled.");
}

TEST_F(WidgetReads, AStepThatCannotRunBeforeTheDeadlineIsBusy) {
    // The person is at work and the UI's last step was expensive: pacing holds the read back.
    tracker->record_step_cost(application::StepKind::preparation, 20ms);
    (void)tracker->note_interaction();
    auto reply = request(60ms);
    WidgetReadReply answer =
        std::unexpected(application::ApplicationError::make(ErrorCode::internal, "none"));
    // Unlike served(), this loop never calls begin_frame, so the tracker hears of no new frame
    // after the costly step while the 60 ms run out.
    for (int i = 0; i < 2000; ++i) {
        if (reply.wait_for(1ms) == std::future_status::ready) {
            answer = reply.get();
            break;
        }
        test_app.run_until_parked();
        test_app.advance_clock(25ms);
    }
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, ErrorCode::busy);
    EXPECT_EQ(answer.error().message,
              "Interaction or rendering kept the UI busy; the widget was not read. Retry shortly.");
    EXPECT_EQ(answer.error().retry_after_ms, 250U);
}

TEST_F(WidgetReads, FourRequestsWaitInTheQueueAndAFifthFindsNoRoom) {
    // The UI thread takes nothing meanwhile.
    std::vector<std::future<WidgetReadReply>> queued;
    for (int i = 0; i < 4; ++i)
        queued.push_back(request(5s));
    // The requests are queued by the service thread, so their arrival has to be polled for. Their
    // 5 s deadlines keep them waiting while the fifth is refused.
    for (int i = 0; i < 500 && queue->requests.size() < 4; ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_EQ(queue->requests.size(), 4U);
    auto fifth = request(50ms);
    ASSERT_EQ(fifth.wait_for(5s), std::future_status::ready);
    const WidgetReadReply answer = fifth.get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, ErrorCode::busy);
    EXPECT_EQ(answer.error().message,
              "Other widget reads are still queued for a UI step. Retry shortly.");
    EXPECT_EQ(answer.error().retry_after_ms, 250U);
    // The four queued ones are served in turn once the UI thread runs.
    for (auto& reply : queued)
        EXPECT_EQ(served(reply).error().code, ErrorCode::not_found);
}

TEST_F(WidgetReads, AClosedQueueMeansTheWorkspaceIsClosed) {
    queue->requests.close();
    // The reply comes from the loop alone: the test never runs the UI thread after closing the
    // queue.
    auto reply = request(1s);
    ASSERT_EQ(reply.wait_for(5s), std::future_status::ready);
    const WidgetReadReply answer = reply.get();
    ASSERT_FALSE(answer.has_value());
    EXPECT_EQ(answer.error().code, ErrorCode::unavailable);
    EXPECT_EQ(answer.error().message, "The workspace is closed.");
}

}  // namespace
}  // namespace kelvanor::desk
