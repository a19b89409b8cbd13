// An argument field's availability: only the newest request's answers are kept, each request
// clears what was shown, answers come no sooner than the delay, and a state dropped meanwhile
// takes nothing. The text says for how many selected sources the argument has no value.

#include "kelvanor-desk/components/math_args/argument_availability.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;

AvailabilityComputation answers(AvailabilityEntries entries, std::atomic<int>* runs = nullptr) {
    return [entries = std::move(entries), runs] {
        if (runs != nullptr)
            ++*runs;
        return entries;
    };
}

struct Notifications {
    int count = 0;
};

TEST(ArgumentAvailability, OnlyTheNewestRequestIsKept) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    auto state = app.new_entity_with(Availability{});
    Notifications seen;
    auto watch = app.observe(state, [&](const auto&, kui::App&) { ++seen.count; });
    std::atomic<int> runs{0};
    const AvailabilityEntries first = {{.available = false, .error = "first"}};
    const AvailabilityEntries second = {{.available = true}};

    request_availability(state, 1, answers(first, &runs), app);
    EXPECT_TRUE(state.read(app).pending);
    test_app.advance_clock(50ms);
    test_app.run_until_parked();
    request_availability(state, 2, answers(second, &runs), app);
    test_app.advance_clock(149ms);
    test_app.run_until_parked();
    EXPECT_FALSE(state.read(app).entries) << "no answers before the delay";
    test_app.advance_clock(60ms);
    test_app.run_until_parked();
    EXPECT_EQ(runs.load(), 2) << "the older request runs to its end too";
    ASSERT_TRUE(state.read(app).entries);
    EXPECT_EQ(*state.read(app).entries, second);
    EXPECT_EQ(state.read(app).generation, 2U);
    EXPECT_FALSE(state.read(app).pending);
    EXPECT_EQ(seen.count, 1) << "notified once, for the kept answers";

    // A new request drops the kept answers at once and brings new ones after the delay.
    request_availability(state, 3, answers(first), app);
    EXPECT_FALSE(state.read(app).entries);
    test_app.advance_clock(200ms);
    test_app.run_until_parked();
    ASSERT_TRUE(state.read(app).entries);
    EXPECT_EQ(*state.read(app).entries, first);
}

TEST(ArgumentAvailability, AStateDroppedMeanwhileTakesNothing) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::atomic<int> runs{0};
    {
        auto state = app.new_entity_with(Availability{});
        request_availability(state, 1, answers({{.available = true}}, &runs), app);
    }
    test_app.advance_clock(250ms);
    test_app.run_until_parked();
    EXPECT_EQ(runs.load(), 1);
}

// What the computation holds (the sources' files among it) is let go by the time its answers are
// taken, so the last hold of a file is never dropped on the interface's thread.
TEST(ArgumentAvailability, TheComputationsHoldingsAreGoneWhenItsAnswersArrive) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    auto state = app.new_entity_with(Availability{});
    auto held = std::make_shared<int>(1);
    const std::weak_ptr<int> watched = held;
    std::optional<bool> released_at_answer;
    auto watch =
        app.observe(state, [&](const auto&, kui::App&) { released_at_answer = watched.expired(); });
    request_availability(
        state, 1,
        [held = std::move(held)] { return AvailabilityEntries{{.available = *held == 1}}; }, app);
    test_app.advance_clock(250ms);
    test_app.run_until_parked();
    ASSERT_TRUE(state.read(app).entries);
    ASSERT_TRUE(released_at_answer);
    EXPECT_TRUE(*released_at_answer);
}

TEST(ArgumentAvailability, TheTextCountsTheSourcesWithoutAValue) {
    struct Case {
        const char* name;
        AvailabilityEntries entries;
        std::optional<std::string> text;
    };
    const std::vector<Case> cases = {
        {"no sources", {}, std::nullopt},
        {"every source has one", {{.available = true}, {.available = true}}, std::nullopt},
        {"one of three, without a reason",
         {{.available = true}, {.available = false}, {.available = true}},
         "Unavailable for 1/3 selected sources: Unavailable"},
        {"the first reason given",
         {{.available = false},
          {.available = false, .error = "channel Speed is not recorded"},
          {.available = false, .error = "later"}},
         "Unavailable for 3/3 selected sources: channel Speed is not recorded"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(unavailable_sources_text(c.entries), c.text) << c.name;
}

}  // namespace
}  // namespace kelvanor::desk
