/*
 * Drives an upload selector through scope changes and load results without a real service. The
 * fake loader records each request and then only waits on the test clock, so it never delivers a
 * result; the tests hand results in themselves through apply_choice_result. The selector's
 * generation number ties the two together: a scope change raises it, a request carries it, and a
 * result must bring the current one back to be applied. Each test builds its own Picker, so
 * generations start afresh.
 */
#include "kelvanor-desk/orsolt_cloud/upload_selector.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// A loader whose loads wait a second of the test clock and then count themselves finished.
struct Loads {
    // Filled as soon as the loader is called, so it also holds requests whose load is cancelled
    // later.
    std::vector<UploadChoiceRequest> asked;
    // Counted only after the wait, so a load whose task is dropped before then never shows up
    // here.
    int finished = 0;
};

UploadChoiceLoader waiting_loader(std::shared_ptr<Loads> loads) {
    return [loads](UploadChoiceRequest request, kui::WeakEntity<UploadSelector>,
                   kui::App& app) -> kui::Task<void> {
        loads->asked.push_back(request);
        return app.foreground().spawn([loads, &app]() -> kui::Task<void> {
            // Cancelling the task while it is suspended here keeps the count below from being
            // reached.
            co_await app.foreground().timer(std::chrono::seconds(1));
            ++loads->finished;
        });
    };
}

// The member order matters: the selector's initializer uses both app and loads, so they must be
// declared before it.
struct Picker {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::shared_ptr<Loads> loads = std::make_shared<Loads>();
    kui::Entity<UploadSelector> selector;

    explicit Picker(std::string kind = "event")
        : selector(app.new_entity_with(UploadSelector{
              .kind = std::move(kind), .label = "Event", .loader = waiting_loader(loads)})) {}

    const UploadSelector& state() { return selector.read(app); }
    void set_scope(UploadScope scope) {
        app.update(selector, [&](UploadSelector& s, kui::Context<UploadSelector>& cx) {
            s.set_scope(std::move(scope), cx);
        });
        // Lets the work queued by the scope change run, so the tests see its effects at once.
        test_app.run_until_parked();
    }
    void apply(UploadChoiceResult result) {
        app.update(selector, [&](UploadSelector& s, kui::Context<UploadSelector>& cx) {
            s.apply_choice_result(std::move(result), cx);
        });
    }
};

TEST(UploadSelector, AScopeChangeForgetsTheOldScopeAndLoadsOnlyWithAnOwner) {
    Picker p;
    // Gives each field something to lose, so the checks after the scope change cannot pass on
    // default values.
    p.app.update(p.selector, [](UploadSelector& s, auto&) {
        s.items = {{.id = "1", .name = "Old"}};
        s.selected = s.items[0];
        s.query = "ol";
        s.cursors = {std::nullopt, "page2"};
        s.error = "stale";
    });
    p.set_scope({});
    EXPECT_EQ(p.state().generation, 1u) << "no owner: no load, one step";
    EXPECT_TRUE(p.loads->asked.empty());
    EXPECT_TRUE(p.state().items.empty());
    EXPECT_FALSE(p.state().selected);
    EXPECT_TRUE(p.state().query.empty());
    // The one cursor left stands for the first page, as the empty cursor in the later request
    // shows.
    EXPECT_EQ(p.state().cursors.size(), 1u);
    EXPECT_FALSE(p.state().error);
    EXPECT_FALSE(p.state().loading);
    const auto first_drop_down = p.state().drop_down->id();

    // Setting an equal scope again still starts over. The generation goes 1, 3, 5, and a second
    // request is made.
    p.set_scope({.owner = "team"});
    p.set_scope({.owner = "team"});
    EXPECT_EQ(p.state().generation, 5u) << "two steps for each scope with an owner";
    ASSERT_EQ(p.loads->asked.size(), 2u);
    EXPECT_EQ(p.loads->asked[1].generation, 5u);
    EXPECT_EQ(p.loads->asked[1].cursor, std::nullopt);
    EXPECT_TRUE(p.state().loading);
    EXPECT_NE(p.state().drop_down->id(), first_drop_down);
    // Two seconds outlast both one-second waits, so a first load that was still alive would bring
    // the count to 2.
    p.test_app.advance_clock(std::chrono::seconds(2));
    EXPECT_EQ(p.loads->finished, 1) << "the load of the replaced scope was cancelled";
}

TEST(UploadSelector, OnlyTheTwoExactKindsAreListedKinds) {
    for (const auto& [kind, listed] : std::vector<std::pair<std::string, bool>>{
             {"event", true}, {"track_definition", true}, {"events", false}, {"Event", false}}) {
        Picker p(kind);
        // The kind is judged even without an owner, so no load is needed here.
        p.set_scope({});
        EXPECT_EQ(p.state().listed_kind, listed) << kind;
    }
}

TEST(UploadSelector, AResultAppliesOnlyForTheNewestRequestAndTheSameSession) {
    Picker p;
    p.set_scope({.owner = "team"});
    // This is 2 for a new selector after one scope with an owner, so the result below carries 1
    // and counts as old.
    const std::uint64_t current = p.state().generation;
    p.apply({.generation = current - 1,
             .session = 0,
             .outcome =
                 UploadSelectorPage{.choices = {{.id = "x", .name = "X"}}, .returned_text = ""}});
    EXPECT_TRUE(p.state().items.empty()) << "an older request's result is dropped";
    EXPECT_TRUE(p.state().loading);

    // An empty page uses up the pending first selection, so it does not carry over to a later
    // page.
    p.app.update(p.selector, [](UploadSelector& s, auto&) { s.select_first_pending = true; });
    p.apply({.generation = current,
             .session = 0,
             .outcome = UploadSelectorPage{.choices = {}, .returned_text = "none"}});
    EXPECT_FALSE(p.state().loading);
    EXPECT_FALSE(p.state().selected) << "an empty list selects nothing";
    EXPECT_FALSE(p.state().select_first_pending);

    struct Case {
        const char* name;
        std::uint64_t session;
        UploadChoiceFailure failure;
        std::string message;
    };
    // Session 0 matches the test app's session and 9 does not. On a mismatch the result's own
    // "Forbidden." gives way to the expired-session message.
    for (const Case& c : std::vector<Case>{
             {"with a message", 0, {.message = "Forbidden."}, "Forbidden."},
             {"without one", 0, {.message = std::nullopt}, upload_choices_failed_message},
             {"another session", 9, {.message = "Forbidden."}, upload_session_expired_message}}) {
        // Selects again before each case, so the last check can tell a kept selection from a
        // dropped one: only the other session clears it.
        p.app.update(p.selector, [](UploadSelector& s, auto&) { s.selected = UploadChoice{}; });
        p.apply({.generation = p.state().generation, .session = c.session, .outcome = c.failure});
        EXPECT_EQ(p.state().error, c.message) << c.name;
        EXPECT_EQ(p.state().selected.has_value(), c.session == 0) << c.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
