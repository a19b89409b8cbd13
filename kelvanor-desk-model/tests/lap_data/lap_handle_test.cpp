/*
 * Checks on which thread an optimal lap is destroyed once an entity lets go of it. Two laps with a
 * recording deleter pass through one entity: the second store displaces the first lap, and the end
 * of the inner scope gives up the entity with the second. Each deleter writes its thread id to a
 * shared atomic, which the test thread polls while it drives the app.
 */
#include "kelvanor-desk-model/lap_data/lap_handle.hpp"

#include "support/test_app.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace kelvanor::desk {
namespace {

// An optimal lap holds its source laps: the one a released entity held is freed off the UI
// thread, as is the one a newer computation replaced.
TEST(OptimalLapEntity, ItsLapsAreFreedOffTheUiThread) {
    kui::TestApp t;
    // The deleter shares ownership of the atomic, so the slot still exists if a lap is freed after
    // the test body has returned.
    const auto freed_on = [](std::shared_ptr<std::atomic<std::thread::id>> thread) {
        return std::shared_ptr<const telemetry::OptimalLap>(
            new telemetry::OptimalLap(), [thread](const telemetry::OptimalLap* lap) {
                thread->store(std::this_thread::get_id());
                delete lap;
            });
    };
    auto replaced = std::make_shared<std::atomic<std::thread::id>>();
    auto released = std::make_shared<std::atomic<std::thread::id>>();
    {
        auto entity = create_optimal_lap_entity(t.app());
        EXPECT_FALSE(t.app().read(entity).lap.has_value());
        store_optimal_lap(t.app(), entity, freed_on(replaced));
        store_optimal_lap(t.app(), entity, freed_on(released));
    }
    // A default thread::id stands for no thread and so marks a lap not yet freed. The loop ends
    // after 2000 rounds, so a lap that is never freed fails the assertion below instead of hanging
    // the test.
    for (int i = 0; i < 2000 && (replaced->load() == std::thread::id() ||
                                 released->load() == std::thread::id());
         ++i) {
        t.run_until_parked();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (const auto& thread : {replaced, released}) {
        ASSERT_NE(thread->load(), std::thread::id()) << "the lap was freed";
        EXPECT_NE(thread->load(), std::this_thread::get_id()) << "not on the UI thread";
    }
}

}  // namespace
}  // namespace kelvanor::desk
