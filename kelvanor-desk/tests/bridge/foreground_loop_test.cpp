#include "kelvanor-desk/bridge/foreground_loop.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using application::ApplicationError;
using application::ErrorCode;
using application::UiCommitRequest;
using application::UiCommitResult;

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

struct Dragged {
    int id = 1;
};

// A window with one box the person can drag, at its top left.
struct DragSource {
    kui::AnyElement render(kui::Window&, kui::Context<DragSource>&) {
        return kui::into_any(
            kui::div()
                .id("box")
                .size(kui::px(50))
                .on_drag(Dragged{}, [](const Dragged&, kui::Point, kui::Window&, kui::App& app) {
                    return kui::to_any_view(app.new_entity_with(DragSource{}));
                }));
    }
};

// A UI thread with a main window, the loop and the queue the service fills.
struct LoopFixture {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle window =
        test_app.open_window<Blank>({200, 100}, [](kui::Window&, auto&) { return Blank{}; });
    std::shared_ptr<ForegroundCommitLoop::Requests> requests =
        std::make_shared<ForegroundCommitLoop::Requests>(application::ui_commit_queue_capacity);
    std::shared_ptr<application::Responsiveness> tracker = application::Responsiveness::create();
    std::shared_ptr<ForegroundCommitLoop> loop;
    int commits = 0;
    std::thread::id commit_thread{};

    LoopFixture() {
        tracker->set_assistant_access(true);
        install_ui_feature_tables(app);
        loop = ForegroundCommitLoop::create(app, requests, tracker, window);
        add_ui_feature_adapter(app, "native",
                               {.native = [this](const UiCommitRequest&, kui::Window&, kui::App&) {
                                   ++commits;
                                   commit_thread = std::this_thread::get_id();
                                   return UiCommitStep::committed({.revision = 7, .changed = true});
                               }});
    }

    std::shared_ptr<application::UiCommitReply> send(std::string feature) {
        UiCommitRequest request{.feature = std::move(feature), .operation = "set"};
        auto reply = request.reply;
        EXPECT_EQ(requests->try_push(request), application::PushResult::pushed);
        loop->wake();
        return reply;
    }

    // Runs the UI thread in 5 ms steps until the reply arrives, for at most `limit` of loop time
    // and of real time both: the tracker paces steps on the real clock, and a loaded machine can
    // stretch a step's pause past what the loop's clock has counted.
    std::optional<UiCommitResult> answer(application::UiCommitReply& reply,
                                         std::chrono::milliseconds limit = 2s) {
        const auto real_deadline = std::chrono::steady_clock::now() + limit;
        for (auto waited = 0ms; waited <= limit || std::chrono::steady_clock::now() < real_deadline;
             waited += 5ms) {
            test_app.run_until_parked();
            if (auto result = reply.try_pop())
                return result;
            test_app.advance_clock(5ms);
            std::this_thread::sleep_for(100us);
        }
        return std::nullopt;
    }
};

std::string message_of(const std::optional<UiCommitResult>& result) {
    if (!result)
        return "no answer";
    return result->has_value() ? "committed" : result->error().message;
}

TEST(ForegroundCommitLoop, CommitsOnTheUiThreadAndAnswersOnce) {
    LoopFixture f;
    auto reply = f.send("native");
    auto result = f.answer(*reply);
    ASSERT_TRUE(result.has_value());
    ASSERT_TRUE(result->has_value()) << result->error().message;
    EXPECT_EQ(**result, (application::UiCommitReceipt{.revision = 7, .changed = true}));
    EXPECT_EQ(f.commits, 1);
    EXPECT_EQ(f.commit_thread, std::this_thread::get_id());
    f.test_app.advance_clock(100ms);
    EXPECT_FALSE(reply->try_pop().has_value());
    // A commit that changed something invalidates the published page areas as a step of its own.
    const application::Json summary = f.tracker->ui_steps.summary();
    std::vector<std::string> phases;
    for (const auto& step : summary["largest_steps"])
        phases.push_back(step["phase"].get<std::string>());
    std::sort(phases.begin(), phases.end());
    EXPECT_EQ(phases, (std::vector<std::string>{"commit", "commit_invalidation", "factory"}));
}

// A step's work is the adapter's call and the redraw it asks for; its total also holds the
// window's update around it, here a deferred effect of the commit that takes 3 ms.
TEST(ForegroundCommitLoop, AStepsWorkIsTimedApartFromTheWindowUpdateAroundIt) {
    LoopFixture f;
    add_ui_feature_adapter(f.app, "deferring",
                           {.native = [](const UiCommitRequest&, kui::Window&, kui::App& app) {
                               app.defer([](kui::App&) { std::this_thread::sleep_for(3ms); });
                               return UiCommitStep::committed({.revision = 1, .changed = false});
                           }});
    auto reply = f.send("deferring");
    ASSERT_EQ(message_of(f.answer(*reply)), "committed");
    const application::Json summary = f.tracker->ui_steps.summary();
    bool found = false;
    for (const auto& step : summary["largest_steps"]) {
        if (step["phase"] != "commit")
            continue;
        found = true;
        EXPECT_GE(step["total_us"].get<std::uint64_t>(),
                  step["body_us"].get<std::uint64_t>() + 3000)
            << step.dump();
    }
    EXPECT_TRUE(found) << summary.dump();
}

TEST(ForegroundCommitLoop, RefusalsAreAnsweredWithoutCommitting) {
    struct Case {
        const char* name;
        std::string feature;
        std::function<void(LoopFixture&, UiCommitRequest&)> arrange;
        ErrorCode code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a cancelled job", "native",
         [](LoopFixture&, UiCommitRequest& r) {
             r.gate->store(application::gate_cancel_requested);
         },
         ErrorCode::cancelled, "Cancelled before commit."},
        {"assistant access closed", "native",
         [](LoopFixture& f, UiCommitRequest&) { f.tracker->set_assistant_access(false); },
         ErrorCode::disabled, "Assistant access was disabled."},
        {"a feature without adapter", "unknown", [](LoopFixture&, UiCommitRequest&) {},
         ErrorCode::not_found, "This feature has no native adapter."},
        {"the main window closed", "native",
         [](LoopFixture& f, UiCommitRequest&) { f.app.close_window(f.window); },
         ErrorCode::cancelled, "Window closed"},
    };
    for (const Case& c : cases) {
        LoopFixture f;
        UiCommitRequest request{.feature = c.feature};
        c.arrange(f, request);
        auto reply = request.reply;
        ASSERT_EQ(f.requests->try_push(request), application::PushResult::pushed);
        f.loop->wake();
        auto result = f.answer(*reply);
        ASSERT_TRUE(result.has_value()) << c.name;
        ASSERT_FALSE(result->has_value()) << c.name;
        EXPECT_EQ(result->error().code, c.code) << c.name;
        EXPECT_EQ(result->error().message, c.message) << c.name;
        EXPECT_EQ(f.commits, 0) << c.name;
    }
}

// A commit that asks to be tried again (a page the user is editing) did not happen: it commits
// at a later attempt, and a cancel asked for while it waits stops it before it commits.
TEST(ForegroundCommitLoop, ACommitTriedAgainCommitsLaterOrIsCancelledWhileItWaits) {
    for (const bool cancelled : {false, true}) {
        SCOPED_TRACE(cancelled ? "cancelled while waiting" : "tried again");
        LoopFixture f;
        int attempts = 0;
        UiCommitRequest request{.feature = "waits", .operation = "set"};
        const auto gate = request.gate;
        // The requester cancels as it can: only a gate still pending.
        const auto cancel = [gate](kui::App&) {
            std::uint8_t pending = application::gate_open;
            gate->compare_exchange_strong(pending, application::gate_cancel_requested);
        };
        const auto commit = [&](const UiCommitRequest&, kui::Window&, kui::App& app) {
            if (++attempts == 3)
                return UiCommitStep::committed({.revision = 3, .changed = true});
            if (cancelled)
                app.defer(cancel);
            return UiCommitStep::retry();
        };
        add_ui_feature_adapter(f.app, "waits", {.native = commit});
        auto reply = request.reply;
        ASSERT_EQ(f.requests->try_push(request), application::PushResult::pushed);
        f.loop->wake();
        const auto result = f.answer(*reply);
        ASSERT_TRUE(result.has_value());
        if (cancelled) {
            ASSERT_FALSE(result->has_value());
            EXPECT_EQ(result->error().message, "Cancelled before commit.");
            EXPECT_EQ(attempts, 1);
        } else {
            EXPECT_EQ(message_of(result), "committed");
            EXPECT_EQ(attempts, 3);
        }
    }
}

TEST(ForegroundCommitLoop, RequestsAreServedInOrderAndAGoneRequesterDoesNotStopTheNext) {
    LoopFixture f;
    auto first = f.send("native");
    first->close();  // the requester gave up
    auto second = f.send("native");
    auto result = f.answer(*second);
    EXPECT_EQ(message_of(result), "committed");
    EXPECT_EQ(f.commits, 2);
}

// A staged preparation that waits for off-thread work, needs one advance, and leaves two
// follow-up steps.
struct CountingPreparation final : UiPreparation {
    int* waits_left;
    std::vector<std::string>* log;
    int steps_left = 2;
    CountingPreparation(int* waits, std::vector<std::string>* events)
        : waits_left(waits), log(events) {}
    bool waiting() const override { return (*waits_left)-- > 0; }
    void on_replied() override { log->push_back("replied"); }
    bool has_steps() const override { return steps_left > 0; }
    void run_step(kui::App&) override {
        --steps_left;
        log->push_back("step");
    }
    std::uint16_t retirement_location() const override {
        return static_cast<std::uint16_t>(100 + steps_left);
    }
    Advance advance(kui::Window&, kui::App&) override {
        log->push_back("advance");
        return {.ready = true};
    }
    UiCommitStep commit(const UiCommitRequest&, kui::Window&, kui::App&) override {
        log->push_back("commit");
        return UiCommitStep::committed({.revision = 1, .changed = false});
    }
};

TEST(ForegroundCommitLoop, AStagedPreparationWaitsAdvancesCommitsAndThenRunsItsSteps) {
    LoopFixture f;
    int waits = 3;
    std::vector<std::string> log;
    add_ui_feature_adapter(
        f.app, "staged", {.staged = [&](const UiCommitRequest&) {
            return std::expected<std::unique_ptr<UiPreparation>, ApplicationError>(
                std::make_unique<CountingPreparation>(&waits, &log));
        }});
    auto reply = f.send("staged");
    EXPECT_EQ(message_of(f.answer(*reply)), "committed");
    // The steps are paced on the real clock: a loaded machine may need more than one turn.
    const auto real_deadline = std::chrono::steady_clock::now() + 2s;
    for (auto waited = 0ms;
         (waited <= 2s || std::chrono::steady_clock::now() < real_deadline) && log.size() < 5;
         waited += 5ms) {
        f.test_app.advance_clock(5ms);
        f.test_app.run_until_parked();
        std::this_thread::sleep_for(100us);
    }
    EXPECT_EQ(log, (std::vector<std::string>{"advance", "commit", "replied", "step", "step"}));
    EXPECT_LT(waits, 0);
    // The UI timing lists the adapter's resolution, the commit and the follow-up steps.
    const auto peak = [&](application::UiStepPhase phase) {
        return f.tracker->ui_steps.phase_peaks.at(static_cast<std::size_t>(phase)).load();
    };
    EXPECT_GT(peak(application::UiStepPhase::factory), 0U);
    EXPECT_GT(peak(application::UiStepPhase::commit), 0U);
    EXPECT_GT(peak(application::UiStepPhase::retirement), 0U);
    // Each follow-up step is filed under what the preparation said it releases.
    std::vector<std::uint64_t> released;
    const application::Json summary = f.tracker->ui_steps.summary();
    for (const auto& step : summary["largest_steps"])
        if (step["phase"].get<std::string>() == "retirement")
            released.push_back(step["location"].get<std::uint64_t>());
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<std::uint64_t>{101, 102}));
}

// Follow-up steps left once the main window has gone run without it, and every window still
// open is asked for a frame after each step.
TEST(ForegroundCommitLoop, AFollowUpStepWithoutTheMainWindowRedrawsTheOtherWindows) {
    // Closes the main window with its commit and leaves two steps, each of which first draws the
    // other window, so that only a redraw asked for after the step leaves it wanting a frame.
    struct ClosingPreparation final : UiPreparation {
        kui::TestApp* test_app;
        kui::WindowHandle main;
        kui::WindowHandle other;
        int* steps_left;
        ClosingPreparation(kui::TestApp* app, kui::WindowHandle main_window,
                           kui::WindowHandle other_window, int* steps)
            : test_app(app), main(main_window), other(other_window), steps_left(steps) {}
        bool has_steps() const override { return *steps_left > 0; }
        void run_step(kui::App&) override {
            --*steps_left;
            test_app->draw(other);
        }
        UiCommitStep commit(const UiCommitRequest&, kui::Window&, kui::App& app) override {
            app.defer([main = main](kui::App& a) { a.close_window(main); });
            return UiCommitStep::committed({.revision = 1, .changed = false});
        }
    };
    LoopFixture f;
    const kui::WindowHandle other =
        f.test_app.open_window<Blank>({100, 100}, [](kui::Window&, auto&) { return Blank{}; });
    int steps_left = 2;
    add_ui_feature_adapter(
        f.app, "closing", {.staged = [&](const UiCommitRequest&) {
            return std::expected<std::unique_ptr<UiPreparation>, ApplicationError>(
                std::make_unique<ClosingPreparation>(&f.test_app, f.window, other, &steps_left));
        }});
    // Whether the other window wants a frame after each step, looked at once the step has run.
    std::vector<bool> asked_for_a_frame;
    int seen = steps_left;
    const auto look = [&] {
        if (steps_left != seen)
            asked_for_a_frame.push_back(f.test_app.window(other).needs_draw());
        seen = steps_left;
    };
    auto reply = f.send("closing");
    ASSERT_EQ(message_of(f.answer(*reply)), "committed");
    look();  // the first step may run with the reply
    const auto real_deadline = std::chrono::steady_clock::now() + 2s;
    for (auto waited = 0ms;
         (waited <= 2s || std::chrono::steady_clock::now() < real_deadline) && steps_left > 0;
         waited += 5ms) {
        f.test_app.advance_clock(5ms);
        f.test_app.run_until_parked();
        look();
        std::this_thread::sleep_for(100us);
    }
    EXPECT_EQ(f.app.find_window(f.window), nullptr);
    EXPECT_EQ(asked_for_a_frame, (std::vector<bool>{true, true}));
}

// A preparation whose step refuses keeps its follow-up steps after the reply and is told to stop
// its background work as the loop lets go of it; one that commits is not told to stop.
TEST(ForegroundCommitLoop, APreparationThatEndsWithoutACommitIsCancelledAsItIsLetGo) {
    struct Refusing final : UiPreparation {
        std::vector<std::string>* log;
        bool refuse;
        bool stepped = false;
        Refusing(std::vector<std::string>* events, bool refuses) : log(events), refuse(refuses) {}
        ~Refusing() override { log->push_back("dropped"); }
        void cancel() override { log->push_back("cancel"); }
        void on_replied() override { log->push_back("replied"); }
        bool has_steps() const override { return !stepped; }
        void run_step(kui::App&) override {
            stepped = true;
            log->push_back("step");
        }
        Advance advance(kui::Window&, kui::App&) override {
            if (refuse)
                return {.final = UiCommitStep::failed(
                            ApplicationError::make(ErrorCode::conflict, "moved"))};
            return {.ready = true};
        }
        UiCommitStep commit(const UiCommitRequest&, kui::Window&, kui::App&) override {
            return UiCommitStep::committed({.revision = 1, .changed = false});
        }
    };
    for (const bool refuse : {true, false}) {
        SCOPED_TRACE(refuse ? "refused" : "committed");
        std::vector<std::string> log;  // outlives the loop and what it holds
        LoopFixture f;
        add_ui_feature_adapter(
            f.app, "staged", {.staged = [&](const UiCommitRequest&) {
                return std::expected<std::unique_ptr<UiPreparation>, ApplicationError>(
                    std::make_unique<Refusing>(&log, refuse));
            }});
        auto reply = f.send("staged");
        EXPECT_EQ(message_of(f.answer(*reply)), refuse ? "moved" : "committed");
        for (int i = 0; i < 20 && (log.empty() || log.back() != "dropped"); ++i) {
            f.test_app.advance_clock(ui_commit_retry_pause);
            f.test_app.run_until_parked();
        }
        const std::vector<std::string> expected =
            refuse ? std::vector<std::string>{"replied", "step", "cancel", "dropped"}
                   : std::vector<std::string>{"replied", "step", "dropped"};
        EXPECT_EQ(log, expected);
    }
}

// A preparation that builds a trace, then prepares two laps of it, one per step.
struct TracePreparation final : UiPreparation {
    int advances = 0;
    std::optional<StepProgress> step_progress() const override {
        if (advances == 0)
            return StepProgress{.phase = application::UiStepPhase::channel, .counter = 0};
        return StepProgress{.phase = application::UiStepPhase::channel_lap,
                            .counter = static_cast<std::uint16_t>(advances - 1)};
    }
    Advance advance(kui::Window&, kui::App&) override {
        ++advances;
        return {.ready = advances == 3};
    }
    UiCommitStep commit(const UiCommitRequest&, kui::Window&, kui::App&) override {
        return UiCommitStep::committed({.revision = 1, .changed = false});
    }
};

// Each step of a preparation is timed under the phase and count it reported before the step; the
// adapter's resolution and the commit are timed under their own phases.
TEST(ForegroundCommitLoop, APreparationsStepsAreTimedUnderTheProgressItReported) {
    LoopFixture f;
    add_ui_feature_adapter(
        f.app, "traces", {.staged = [](const UiCommitRequest&) {
            return std::expected<std::unique_ptr<UiPreparation>, ApplicationError>(
                std::make_unique<TracePreparation>());
        }});
    auto reply = f.send("traces");
    ASSERT_EQ(message_of(f.answer(*reply)), "committed");
    const application::Json summary = f.tracker->ui_steps.summary();
    std::vector<std::pair<std::string, std::uint64_t>> timed;
    for (const auto& step : summary["largest_steps"])
        timed.emplace_back(step["phase"].get<std::string>(), step["location"].get<std::uint64_t>());
    std::sort(timed.begin(), timed.end());
    EXPECT_EQ(timed, (std::vector<std::pair<std::string, std::uint64_t>>{{"channel", 0},
                                                                         {"channel_lap", 0},
                                                                         {"channel_lap", 1},
                                                                         {"commit", 0},
                                                                         {"factory", 0}}));
}

// The attempts the guard turns back do no work: neither the job's timing, nor the step costs,
// nor the UI timing count them.
TEST(ForegroundCommitLoop, AModalGuardHoldsTheCommitUntilItsDialogCloses) {
    LoopFixture f;
    bool dialog_open = true;
    add_ui_modal_guard(f.app, "native", [&](kui::Window&, kui::App&) { return !dialog_open; });
    UiCommitRequest request{.feature = "native"};
    auto reply = request.reply;
    auto timing = request.timing;
    ASSERT_EQ(f.requests->try_push(request), application::PushResult::pushed);
    f.loop->wake();
    EXPECT_FALSE(f.answer(*reply, 100ms).has_value());
    EXPECT_TRUE(timing->waiting_for_dialog.load());
    EXPECT_EQ(timing->queue_us.load(), 0U) << "no UI step of the job has run";
    EXPECT_EQ(timing->preparation_steps.load(), 0U);
    EXPECT_EQ(f.tracker->ui_steps.count.load(), 0U);
    EXPECT_EQ(f.tracker->preparation_count.load(), 0U);
    dialog_open = false;
    EXPECT_EQ(message_of(f.answer(*reply)), "committed");
    EXPECT_FALSE(timing->waiting_for_dialog.load());
    EXPECT_EQ(timing->preparation_steps.load(), 1U) << "the adapter's resolution alone";
}

// A drag held still sends no input, yet the person is at work: after an expensive step the
// commit waits until the drag is let go, then commits.
TEST(ForegroundCommitLoop, AfterAnExpensiveStepACommitWaitsWhileADragIsHeld) {
    LoopFixture f;
    const kui::WindowHandle source = f.test_app.open_window<DragSource>(
        {200, 200}, [](kui::Window&, kui::Context<DragSource>&) { return DragSource{}; });
    f.test_app.draw(source);
    f.test_app.simulate_mouse_down(source, {10, 10});
    f.test_app.simulate_mouse_move(source, {40, 30});
    ASSERT_TRUE(f.app.has_active_drag());
    f.tracker->record_step_cost(application::StepKind::preparation, 20ms);

    auto reply = f.send("native");
    // Well past the interaction window of the last input, well short of the longest deferral.
    EXPECT_FALSE(f.answer(*reply, 400ms).has_value()) << "committed during the drag";
    EXPECT_EQ(f.commits, 0);
    f.test_app.simulate_mouse_up(source, {40, 30});
    EXPECT_EQ(message_of(f.answer(*reply)), "committed");
    EXPECT_EQ(f.commits, 1);
}

}  // namespace
}  // namespace kelvanor::desk
