#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "support/test_app.hpp"
#include "ui-framework/animation.hpp"
#include "ui-framework/app_hooks.hpp"

using namespace kui;
using namespace std::chrono_literals;

TEST(Foreground, TimersFireInDeadlineOrderOnTheTestClock) {
    TestApp t;
    auto& fg = t.app().foreground();
    std::vector<int> order;
    fg.post_after(30ms, [&] { order.push_back(30); });
    fg.post_after(10ms, [&] { order.push_back(10); });
    auto cancelled = fg.post_after(20ms, [&] { order.push_back(20); });
    fg.cancel_timer(cancelled);
    fg.post([&] { order.push_back(0); });
    t.run_until_parked();
    EXPECT_EQ(order, (std::vector<int>{0}));
    t.advance_clock(15ms);
    EXPECT_EQ(order, (std::vector<int>{0, 10}));
    t.advance_clock(15ms);
    EXPECT_EQ(order, (std::vector<int>{0, 10, 30}));
}

// A UI step is one turn that runs the work and timers ready at its start, timed on the steady
// clock even when the timers follow the test clock; the step hook hears of each turn that ran
// something, after it ran.
TEST(Foreground, EachTurnThatRunsWorkReachesTheStepHookWithItsStartAndDuration) {
    TestApp t;
    auto& fg = t.app().foreground();
    struct Step {
        Instant start;
        Duration duration;
    };
    std::vector<Step> steps;
    t.app().set_global(AppHooks{.input = {},
                                .frame = {},
                                .frame_timing = {},
                                .step_timing = [&](App&, Instant start, Duration duration) {
                                    steps.push_back({start, duration});
                                }});
    const Instant before = std::chrono::steady_clock::now();
    fg.post([] { std::this_thread::sleep_for(2ms); });
    fg.post([&] { fg.post([] {}); });  // what a turn posts waits for the next turn
    fg.post_after(10ms, [] {});
    t.run_until_parked();
    ASSERT_EQ(steps.size(), 2U) << "two turns ran work; the timer is not due yet";
    EXPECT_GE(steps[0].start, before);
    EXPECT_GE(steps[0].duration, 2ms);
    EXPECT_GE(steps[1].start, steps[0].start + steps[0].duration);
    t.advance_clock(10ms);
    EXPECT_EQ(steps.size(), 3U) << "a due timer makes a turn of its own";
    EXPECT_FALSE(run_ui_step(t.app())) << "a turn with nothing ready is no step";
    EXPECT_EQ(steps.size(), 3U);
    t.app().set_global(AppHooks{});
    fg.post([] {});
    t.run_until_parked();
    EXPECT_EQ(steps.size(), 3U) << "without a step hook nothing is told";
}

TEST(Tasks, RunOnTheForegroundAndAwaitTimersAndBackgroundWork) {
    TestApp t;
    App& app = t.app();
    std::vector<std::string> log;
    std::thread::id ui = std::this_thread::get_id();
    std::atomic<bool> on_pool{false};
    auto task = app.foreground().spawn([&]() -> Task<int> {
        log.push_back("start");
        co_await app.foreground().timer(50ms);
        log.push_back("timer");
        int v = co_await app.background().compute([&] {
            on_pool = std::this_thread::get_id() != ui;
            return 41;
        });
        EXPECT_EQ(std::this_thread::get_id(), ui);
        co_return v + 1;
    });
    EXPECT_TRUE(log.empty());  // spawned tasks start on the next turn of the loop
    t.run_until_parked();
    EXPECT_EQ(log, (std::vector<std::string>{"start"}));
    t.advance_clock(50ms);
    EXPECT_TRUE(task.is_ready());
    EXPECT_TRUE(on_pool);
    EXPECT_EQ(task.result(), 42);
}

TEST(Tasks, DroppingATaskCancelsItWhileItWaits) {
    TestApp t;
    App& app = t.app();
    bool after_timer = false, after_pool = false;
    {
        auto task = app.foreground().spawn([&]() -> Task<void> {
            co_await app.foreground().timer(10ms);
            after_timer = true;
        });
        t.run_until_parked();
    }
    t.advance_clock(20ms);
    EXPECT_FALSE(after_timer);

    std::atomic<bool> pool_ran{false};
    {
        auto task = app.foreground().spawn([&]() -> Task<void> {
            co_await app.background().compute([&] {
                std::this_thread::sleep_for(20ms);
                pool_ran = true;
            });
            after_pool = true;
        });
        app.foreground().run_ready();  // starts the task, which hands the job to the pool
    }  // dropped while the job runs: its result arrives and is ignored
    t.run_until_parked();
    EXPECT_TRUE(pool_ran);
    EXPECT_FALSE(after_pool);
}

TEST(Tasks, AwaitingANestedTaskAndDroppingTheOuterCancelsBoth) {
    TestApp t;
    App& app = t.app();
    int inner_done = 0;
    auto inner = [&]() -> Task<int> {
        co_await app.foreground().timer(10ms);
        ++inner_done;
        co_return 7;
    };
    auto outer = app.foreground().spawn([&]() -> Task<int> {
        auto task = inner();
        int v = co_await task;
        co_return v * 2;
    });
    t.advance_clock(10ms);
    EXPECT_EQ(outer.result(), 14);
    {
        auto again = app.foreground().spawn([&]() -> Task<int> {
            auto task = inner();
            int v = co_await task;
            co_return v;
        });
        t.run_until_parked();
    }
    t.advance_clock(10ms);
    EXPECT_EQ(inner_done, 1);
}

TEST(Tasks, DetachedTasksRunToTheirEnd) {
    TestApp t;
    App& app = t.app();
    bool done = false;
    app.foreground()
        .spawn([&]() -> Task<void> {
            co_await app.foreground().timer(5ms);
            done = true;
        })
        .detach();
    t.advance_clock(5ms);
    EXPECT_TRUE(done);
}

// Every copy of what a task and the pool job it awaits own is ended exactly once, however the
// task ends: run through, dropped while it waits, or detached. The job is built before the
// co_await: g++ 12 ends a closure temporary inside a co_await operand twice.
TEST(Tasks, WhatATaskAndItsAwaitedJobOwnIsEndedExactlyOnce) {
    struct Tally {
        std::atomic<int> made{0};
        std::atomic<int> ended{0};
    };
    struct Owned {
        Tally* tally;
        explicit Owned(Tally& t) : tally(&t) { ++tally->made; }
        Owned(const Owned& other) : tally(other.tally) { ++tally->made; }
        Owned& operator=(const Owned&) = delete;
        ~Owned() { ++tally->ended; }
    };
    enum class End { run_through, dropped_while_waiting, detached };
    for (End end : {End::run_through, End::dropped_while_waiting, End::detached}) {
        SCOPED_TRACE(static_cast<int>(end));
        Tally tally;
        bool finished = false;
        {
            TestApp t;
            App& app = t.app();
            auto task = app.foreground().spawn([&]() -> Task<void> {
                Owned mine(tally);
                auto job = [kept = Owned(tally)] { return kept.tally != nullptr; };
                const bool ran = co_await app.background().compute(std::move(job));
                EXPECT_TRUE(ran);
                co_await app.foreground().timer(10ms);
                finished = true;
            });
            if (end == End::detached)
                task.detach();
            t.run_until_parked();
            EXPECT_GT(tally.made.load(), tally.ended.load())
                << "the waiting task still holds its own";
            if (end == End::dropped_while_waiting)
                task = Task<void>();
            t.advance_clock(10ms);
            EXPECT_EQ(finished, end != End::dropped_while_waiting);
        }  // the app's end joins the pool, which may still hold the job it ran
        EXPECT_GT(tally.made.load(), 0);
        EXPECT_EQ(tally.made.load(), tally.ended.load());
    }
}

TEST(Tasks, BackgroundSpawnDeliversOnTheForeground) {
    TestApp t;
    App& app = t.app();
    auto task = app.background().spawn([] { return std::string("done"); });
    t.run_until_parked();
    ASSERT_TRUE(task.is_ready());
    EXPECT_EQ(task.result(), "done");
}

// A job is in flight until it has let go of what it holds: once the pool has none in flight,
// what its jobs held is gone (the loop that made it may end).
TEST(Background, AJobIsInFlightUntilWhatItHeldIsGone) {
    TestApp t;
    auto& pool = t.app().background();
    struct Held {
        Held(BackgroundExecutor& pool, std::promise<std::size_t>& counted)
            : pool(pool), counted(counted) {}
        ~Held() { counted.set_value(pool.in_flight()); }
        BackgroundExecutor& pool;
        std::promise<std::size_t>& counted;
    };
    std::promise<std::size_t> counted;
    auto counted_as_it_went = counted.get_future();
    pool.run([held = std::make_shared<Held>(pool, counted)] {});
    EXPECT_EQ(counted_as_it_went.get(), 1u);
    t.run_until_parked();
    EXPECT_EQ(pool.in_flight(), 0u);
}

// The pool's timers fire on pool threads, in deadline order, as the clock reaches them; the UI
// thread has no timer meanwhile.
TEST(Background, TimersRunOnThePoolWhenTheClockReachesThem) {
    TestApp t;
    auto& pool = t.app().background();
    const std::thread::id ui = std::this_thread::get_id();
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> off_the_ui_thread{true};
    auto note = [&](int value) {
        return [&, value] {
            if (std::this_thread::get_id() == ui)
                off_the_ui_thread = false;
            std::lock_guard lock(mutex);
            order.push_back(value);
        };
    };
    pool.run_after(30ms, note(30));
    pool.run_after(10ms, note(10));
    EXPECT_FALSE(t.app().foreground().next_deadline());
    t.run_until_parked();
    EXPECT_TRUE(order.empty()) << "a waiting timer is not work in flight";
    t.advance_clock(15ms);
    EXPECT_EQ(order, (std::vector<int>{10}));
    t.advance_clock(15ms);
    EXPECT_EQ(order, (std::vector<int>{10, 30}));
    EXPECT_TRUE(off_the_ui_thread);
    EXPECT_FALSE(pool.next_deadline());
}

// On a clock that moves with time the pool's own timer thread fires them; one still waiting
// when the pool goes is dropped unrun.
TEST(Background, TimersFireByThemselvesOnTheSystemClock) {
    SystemClock clock;
    ForegroundExecutor foreground(clock);
    std::promise<Instant> fired;
    bool late_ran = false;
    const Instant set = std::chrono::steady_clock::now();
    {
        BackgroundExecutor pool(foreground, 1);
        pool.run_after(20ms, [&] { fired.set_value(std::chrono::steady_clock::now()); });
        auto when = fired.get_future();
        ASSERT_EQ(when.wait_for(10s), std::future_status::ready);
        EXPECT_GE(when.get() - set, 20ms);
        pool.run_after(1h, [&] { late_ran = true; });
    }
    EXPECT_FALSE(late_ran);
}

// A job still running while the pool goes may set a timer (a wait that looks again later): the
// timer is dropped unrun, and no thread is left behind.
TEST(Background, ATimerSetWhileThePoolStopsIsDropped) {
    SystemClock clock;
    ForegroundExecutor foreground(clock);
    std::promise<void> started;
    std::atomic<bool> ran{false};
    {
        BackgroundExecutor pool(foreground, 1);
        pool.run([&] {
            started.set_value();
            std::this_thread::sleep_for(50ms);  // the pool is stopping meanwhile
            pool.run_after(1ms, [&] { ran = true; });
        });
        started.get_future().wait();
    }
    EXPECT_FALSE(ran);
}

TEST(Animation, ProgressIsEasedClampedAndRepeats) {
    Instant start{};
    Animation once(100ms);
    EXPECT_FLOAT_EQ(animation_progress(once, start, start + 50ms).t, 0.5f);
    EXPECT_TRUE(animation_progress(once, start, start + 150ms).done);
    EXPECT_FLOAT_EQ(animation_progress(once, start, start + 150ms).t, 1);
    Animation eased = Animation(100ms).with_easing(ease_in_out);
    EXPECT_FLOAT_EQ(animation_progress(eased, start, start + 25ms).t, 0.125f);
    Animation loop = Animation(100ms).repeating();
    auto p = animation_progress(loop, start, start + 250ms);
    EXPECT_NEAR(p.t, 0.5f, 1e-5);
    EXPECT_FALSE(p.done);
    EXPECT_FLOAT_EQ(ease_in_out(0.5f), 0.5f);
}
