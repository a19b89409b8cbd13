// One result handed back from the background pool: taken once, or freed off the UI thread when
// the owner drops the handle first; dropping the handle cancels the work.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "kelvanor-desk-model/state/background_task.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

// A result that tells which thread freed it.
struct Tracked {
    std::shared_ptr<std::promise<std::thread::id>> freed_on;
    Tracked(std::shared_ptr<std::promise<std::thread::id>> promise)
        : freed_on(std::move(promise)) {}
    Tracked(Tracked&& other) noexcept = default;
    Tracked& operator=(Tracked&&) noexcept = default;
    ~Tracked() {
        if (freed_on)
            freed_on->set_value(std::this_thread::get_id());
    }
};

template <class T>
std::expected<T, BackgroundPoll> wait_for(BackgroundTask<T>& task) {
    for (int i = 0; i < 2000 && !task.completed(); ++i)
        std::this_thread::sleep_for(1ms);
    return task.try_take();
}

TEST(BackgroundTask, TheResultIsTakenOnceAndAFailedWorkIsClosed) {
    kui::TestApp test_app;
    auto& pool = test_app.app().background();
    auto task =
        BackgroundTask<int>::spawn(pool, [](application::JobToken) { return [] { return 42; }; });
    auto first = wait_for(task);
    ASSERT_TRUE(first);
    EXPECT_EQ(*first, 42);
    auto second = task.try_take();
    ASSERT_FALSE(second);
    EXPECT_EQ(second.error(), BackgroundPoll::closed);

    auto failing = BackgroundTask<int>::spawn(pool, [](application::JobToken) {
        return []() -> int { throw std::runtime_error("no result"); };
    });
    auto none = wait_for(failing);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), BackgroundPoll::closed);
}

TEST(BackgroundTask, WhileTheWorkRunsThereIsNothingAndDroppingTheHandleCancelsIt) {
    kui::TestApp test_app;
    auto& pool = test_app.app().background();
    auto release = std::make_shared<std::promise<void>>();
    auto saw_cancel = std::make_shared<std::promise<bool>>();
    auto freed = std::make_shared<std::promise<std::thread::id>>();
    {
        auto task = BackgroundTask<Tracked>::spawn(pool, [&](application::JobToken token) {
            return [token, gate = release->get_future().share(), saw_cancel, freed] {
                gate.wait();
                saw_cancel->set_value(token.cancel_state());
                return Tracked(freed);
            };
        });
        auto running = task.try_take();
        ASSERT_FALSE(running);
        EXPECT_EQ(running.error(), BackgroundPoll::empty);
    }
    release->set_value();
    auto cancelled = saw_cancel->get_future();
    ASSERT_EQ(cancelled.wait_for(5s), std::future_status::ready);
    EXPECT_TRUE(cancelled.get());
    // The result nobody wants is freed where it was made.
    auto where = freed->get_future();
    ASSERT_EQ(where.wait_for(5s), std::future_status::ready);
    EXPECT_NE(where.get(), std::this_thread::get_id());
}

TEST(BackgroundTask, AnUntakenResultIsFreedOffTheUiThreadWhenTheHandleIsReplaced) {
    kui::TestApp test_app;
    auto& pool = test_app.app().background();
    auto freed = std::make_shared<std::promise<std::thread::id>>();
    auto task = BackgroundTask<Tracked>::spawn(
        pool, [freed](application::JobToken) { return [freed] { return Tracked(freed); }; });
    for (int i = 0; i < 2000 && !task.completed(); ++i)
        std::this_thread::sleep_for(1ms);
    ASSERT_TRUE(task.completed());
    const application::JobToken old_token = task.token();
    // The owner stores a new handle where the old one was.
    task = BackgroundTask<Tracked>::spawn(
        pool, [](application::JobToken) { return [] { return Tracked(nullptr); }; });
    EXPECT_TRUE(old_token.cancel_state());
    EXPECT_FALSE(task.token().cancel_state());
    auto where = freed->get_future();
    ASSERT_EQ(where.wait_for(5s), std::future_status::ready);
    EXPECT_NE(where.get(), std::this_thread::get_id());
}

// Work that runs elsewhere (a thread standing for the worker's loop) answers through its
// delivery: the answer is taken as from the pool, the owner is told once the work has ended, and
// a delivery dropped unused closes the task.
TEST(BackgroundTask, WorkElsewhereDeliversThroughThePoolOrClosesWhenItsDeliveryGoes) {
    kui::TestApp test_app;
    auto& pool = test_app.app().background();
    std::atomic<int> told{0};
    std::thread elsewhere;
    auto answered = BackgroundTask<int>::spawn_elsewhere(
        pool,
        [&](application::JobToken, BackgroundDelivery<int> deliver) {
            elsewhere = std::thread([deliver] {
                deliver(7);
                deliver(8);  // a second answer is ignored
            });
        },
        [&told] { ++told; });
    elsewhere.join();
    EXPECT_EQ(wait_for(answered), 7);
    EXPECT_EQ(answered.try_take().error(), BackgroundPoll::closed) << "taken once";
    EXPECT_EQ(told.load(), 1);

    std::optional<BackgroundDelivery<int>> held;
    auto dropped = BackgroundTask<int>::spawn_elsewhere(
        pool, [&](application::JobToken, BackgroundDelivery<int> deliver) { held = deliver; });
    EXPECT_EQ(dropped.try_take().error(), BackgroundPoll::empty);
    held.reset();  // the loop went with the work before it answered
    EXPECT_TRUE(dropped.completed());
    EXPECT_EQ(dropped.try_take().error(), BackgroundPoll::closed);
}

// An answer delivered after the owner let go is dropped on the pool, not on the thread that
// delivered it nor on the UI thread.
TEST(BackgroundTask, AnAnswerNobodyWantsIsDroppedOnThePool) {
    kui::TestApp test_app;
    auto& pool = test_app.app().background();
    std::optional<BackgroundDelivery<Tracked>> held;
    std::optional<BackgroundTask<Tracked>> task = BackgroundTask<Tracked>::spawn_elsewhere(
        pool, [&](application::JobToken, BackgroundDelivery<Tracked> deliver) { held = deliver; });
    const application::JobToken token = task->token();
    task.reset();
    EXPECT_TRUE(token.cancel_state());
    auto freed = std::make_shared<std::promise<std::thread::id>>();
    std::thread::id delivering;
    std::thread elsewhere([&] {
        delivering = std::this_thread::get_id();
        (*held)(Tracked(freed));
    });
    elsewhere.join();
    auto where = freed->get_future();
    ASSERT_EQ(where.wait_for(5s), std::future_status::ready);
    const std::thread::id freed_on = where.get();
    EXPECT_NE(freed_on, std::this_thread::get_id());
    EXPECT_NE(freed_on, delivering);
}

}  // namespace
}  // namespace kelvanor::desk
