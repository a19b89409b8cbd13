/*
 * Exercises the app's state model: globals, entities behind strong and weak handles, observers and
 * event subscriptions, notify counts, and the link from entities to windows. Each test builds its
 * own TestApp, so state does not carry over from one to the next. Most follow one path: create
 * entities, register handlers that write into locals captured by reference, then cause a notify or
 * an event. Outside an update, effects have run by the time the call returns, so results are
 * checked straight away; inside one they wait for the outermost update to end. Subscriptions are
 * held in named locals or members because dropping one ends it.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "support/test_app.hpp"
#include "ui-framework/entity_revisions.hpp"
#include "ui-framework/handler_calls.hpp"
#include "ui-framework/ui.hpp"

using namespace kui;

namespace {

// The plain value most tests put in an entity; it knows nothing of handles or notifications, so a
// change to it is seen by observers only when someone notifies.
struct Counter {
    int value = 0;
};

// Used purely as an event payload, a second event type beside int to show that delivery goes by
// type.
struct Renamed {
    std::string name;
};

struct Theme {
    float font_size = 14;
};

// Put in a global, this strong handle keeps its entity alive until the app itself ends.
struct HeldCounter {
    Entity<Counter> entity;
};

}  // namespace

TEST(Globals, InstallReadUpdateAndOptionalLookup) {
    TestApp t;
    App& app = t.app();
    // Neither lookup installs a default: before set_global one answers false and the other null,
    // while global() would end the program.
    EXPECT_FALSE(app.has_global<Theme>());
    EXPECT_EQ(app.try_global<Theme>(), nullptr);
    app.set_global(Theme{});
    EXPECT_EQ(app.global<Theme>().font_size, 14);
    app.update_global<Theme>([](Theme& theme, App&) { theme.font_size = 16; });
    EXPECT_EQ(app.global<Theme>().font_size, 16);
    // Writes in place through the returned reference, so the next lookup sees 18 without another
    // set_global.
    app.global_mut<Theme>().font_size = 18;
    EXPECT_EQ(app.try_global<Theme>()->font_size, 18);
}

TEST(GlobalsDeathTest, MissingGlobalStopsTheProgram) {
    // In this style the child process runs the test afresh instead of going on from a fork, which
    // matters when threads may exist. The app is built inside the death statement, so the parent
    // never makes one.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestApp t;
            (void)t.app().global<Theme>();
        },
        "no global of type .*Theme");
}

TEST(Entities, HaveDistinctIdsAndWeakHandlesSeeRelease) {
    TestApp t;
    App& app = t.app();
    auto a = app.new_entity_with(Counter{1});
    auto b = app.new_entity_with(Counter{2});
    EXPECT_NE(a.id(), b.id());
    EXPECT_EQ(a.read(app).value, 1);
    WeakEntity<Counter> weak = b.downgrade();
    EXPECT_EQ(weak.id(), b.id());
    ASSERT_TRUE(weak.upgrade());
    // An update through a weak handle can fail, so its result comes wrapped: b starts at 2, the
    // callback returns the incremented 3, and the wrapper holds that.
    auto r = app.update(weak, [](Counter& c, Context<Counter>&) { return ++c.value; });
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, 3);
    { auto drop = std::move(b); }
    // Moving b into a local that ends at once drops the last strong handle; weak does not keep the
    // value alive.
    EXPECT_TRUE(weak.is_released());
    auto gone = app.update(weak, [](Counter& c, Context<Counter>&) { return c.value; });
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().message, "entity released");
}

// Release hooks see the value once its last strong handle drops, in the order they were added,
// and run neither while other handles remain nor for entities the app drops as it ends.
TEST(Entities, ReleaseHooksSeeTheValueWhenTheLastHandleDrops) {
    // Declared outside the app's block so that it outlives the app: the hooks capture it by
    // reference, and it is read after the app has ended.
    std::vector<std::string> seen;
    {
        TestApp t;
        App& app = t.app();
        // The builder form hands out a context before the value exists, so hooks can be registered
        // first; they later receive the Counter{7} returned here.
        auto counter = app.new_entity<Counter>([&](Context<Counter>& cx) {
            cx.on_release(
                [&](Counter& c, App&) { seen.push_back("first " + std::to_string(c.value)); });
            cx.on_release(
                [&](Counter& c, App&) { seen.push_back("second " + std::to_string(c.value)); });
            return Counter{7};
        });
        auto copy = counter;
        // Reassigning counter gives up one of two strong handles, so the first entity lives on
        // through copy.
        counter = app.new_entity<Counter>([](Context<Counter>&) { return Counter{}; });
        EXPECT_TRUE(seen.empty()) << "another handle still holds it";
        // This overwrites the last handle to the first entity, and both hooks have run by the time
        // the assignment is done.
        copy = counter;
        EXPECT_EQ(seen, (std::vector<std::string>{"first 7", "second 7"}));

        // Held by a global alone: it goes with the app.
        app.set_global(HeldCounter{app.new_entity<Counter>([&](Context<Counter>& cx) {
            cx.on_release([&](Counter&, App&) { seen.push_back("late"); });
            return Counter{};
        })});
    }
    EXPECT_EQ(seen.size(), 2u) << "an entity the app drops as it ends runs no hook";
}

TEST(EntitiesDeathTest, ReentrantUpdateOfTheSameEntityAborts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            TestApp t;
            App& app = t.app();
            auto e = app.new_entity_with(Counter{});
            app.update(e, [&](Counter&, Context<Counter>& cx) {
                // cx.entity() is a handle to the very entity whose update is running, so this
                // nested call must abort before its callback increments anything.
                app.update(cx.entity(), [](Counter& c, Context<Counter>&) { ++c.value; });
            });
        },
        "cannot update .*Counter while it is already being updated");
}

TEST(Entities, UpdatingAnotherEntityInsideAnUpdateIsAllowed) {
    TestApp t;
    App& app = t.app();
    auto a = app.new_entity_with(Counter{});
    auto b = app.new_entity_with(Counter{});
    app.update(a, [&](Counter& ca, Context<Counter>&) {
        app.update(b, [&](Counter& cb, Context<Counter>&) { cb.value = 5; });
        // The inner update has finished, so b can be read while a is still being updated: 5 + 1
        // gives the 6 checked below.
        ca.value = b.read(app).value + 1;
    });
    EXPECT_EQ(a.read(app).value, 6);
}

TEST(Effects, RunInOrderOnlyAfterTheOutermostUpdate) {
    TestApp t;
    App& app = t.app();
    std::vector<std::string> log;
    auto a = app.new_entity_with(Counter{});
    auto b = app.new_entity_with(Counter{});
    auto obs_a = app.observe(a, [&](const Entity<Counter>& e, App& app) {
        log.push_back("observe a=" + std::to_string(e.read(app).value));
    });
    auto sub_b = app.subscribe<Renamed>(b, [&](const Entity<Counter>&, const Renamed& ev, App&) {
        log.push_back("event " + ev.name);
    });
    app.update(a, [&](Counter& ca, Context<Counter>& cx) {
        ca.value = 1;
        cx.notify();
        // This inner update ends here without flushing. If it did flush, the observer would log
        // a=1 ahead of "end of update".
        app.update(b, [&](Counter&, Context<Counter>& cb) { cb.emit(Renamed{"lap"}); });
        app.defer([&](App&) { log.push_back("deferred"); });
        log.push_back("end of update");
        ca.value = 2;  // observers see the value at flush time, after the update
    });
    EXPECT_EQ(log,
              (std::vector<std::string>{"end of update", "observe a=2", "event lap", "deferred"}));
}

TEST(Effects, EffectsCausedByHandlersRunInTheSameFlush) {
    TestApp t;
    App& app = t.app();
    std::vector<std::string> log;
    auto a = app.new_entity_with(Counter{});
    auto b = app.new_entity_with(Counter{});
    auto s1 = app.observe(a, [&](const Entity<Counter>&, App& app) {
        log.push_back("a");
        // Queues a second effect while the first is being delivered; the notify below returns only
        // after both have run.
        app.notify(b.id());
    });
    auto s2 = app.observe(b, [&](const Entity<Counter>&, App&) { log.push_back("b"); });
    app.notify(a.id());
    EXPECT_EQ(log, (std::vector<std::string>{"a", "b"}));
}

TEST(Subscriptions, EndWhenDroppedAndEventsAreTyped) {
    TestApp t;
    App& app = t.app();
    auto e = app.new_entity_with(Counter{});
    int counts = 0, renames = 0;
    {
        auto sub =
            app.subscribe<int>(e, [&](const Entity<Counter>&, const int& n, App&) { counts += n; });
        auto sub2 = app.subscribe<Renamed>(
            e, [&](const Entity<Counter>&, const Renamed&, App&) { ++renames; });
        // The two emits go to the same entity, but each handler hears only its own type: counts
        // gains 3 from the int and renames gains 1.
        app.emit(e.id(), 3);
        app.emit(e.id(), Renamed{"x"});
        EXPECT_EQ(counts, 3);
        EXPECT_EQ(renames, 1);
    }
    // Both subscriptions ended with the block above, so these emits leave the totals at 3 and 1.
    app.emit(e.id(), 3);
    app.emit(e.id(), Renamed{"y"});
    EXPECT_EQ(counts, 3);
    EXPECT_EQ(renames, 1);
}

TEST(Subscriptions, AHandlerMayDropAnotherDuringDelivery) {
    TestApp t;
    App& app = t.app();
    auto e = app.new_entity_with(Counter{});
    int second = 0;
    // Declared before the first observer because that observer's handler captures it by reference;
    // it is filled in afterwards so that its handler comes second in order.
    Subscription later;
    auto first = app.observe(e, [&](const Entity<Counter>&, App&) { later.reset(); });
    later = app.observe(e, [&](const Entity<Counter>&, App&) { ++second; });
    // The first handler drops the second while this notify is being delivered, so the second must
    // be skipped even though it was registered when delivery began.
    app.notify(e.id());
    EXPECT_EQ(second, 0);
    app.notify(e.id());
    EXPECT_EQ(second, 0);
}

TEST(Subscriptions, ContextSubscriptionsUpdateTheSubscriberAndStopWithIt) {
    TestApp t;
    App& app = t.app();
    struct Listener {
        int heard = 0;
        // The listener owns its own subscription, so releasing the entity destroys the
        // subscription too.
        Subscription sub;
    };
    auto source = app.new_entity_with(Counter{});
    auto listener = app.new_entity<Listener>([&](Context<Listener>& cx) {
        Listener l;
        // The handler gets the listener as self instead of capturing a handle to it; a strong
        // handle stored here would keep the listener alive through its own subscription.
        l.sub = cx.subscribe<int>(source, [](Listener& self, const Entity<Counter>&, const int& n,
                                             Context<Listener>&) { self.heard += n; });
        return l;
    });
    app.emit(source.id(), 2);
    EXPECT_EQ(listener.read(app).heard, 2);
    auto weak = listener.downgrade();
    { auto drop = std::move(listener); }
    EXPECT_TRUE(weak.is_released());
    app.emit(source.id(), 2);  // the subscription died with its owner: nothing runs
}

TEST(Subscriptions, EveryHandlerRunIsCountedAndDroppedOnesAreNot) {
    TestApp t;
    App& app = t.app();
    auto e = app.new_entity_with(Counter{});
    auto observer = app.observe(e, [](const Entity<Counter>&, App&) {});
    auto subscriber = app.subscribe<int>(e, [](const Entity<Counter>&, const int&, App&) {});
    struct Case {
        const char* change;
        std::function<void()> make;
        // How much the running handler count must grow during make, not its total.
        std::uint64_t handlers;
    };
    const Case cases[] = {
        {"a notify runs its observer", [&] { app.notify(e.id()); }, 1},
        {"an event runs its subscriber", [&] { app.emit(e.id(), 1); }, 1},
        {"an event of another type runs nothing", [&] { app.emit(e.id(), Renamed{"x"}); }, 0},
        {"deferred work runs once", [&] { app.defer([](App&) {}); }, 1},
        {"an update that changes nothing runs nothing",
         [&] { app.update(e, [](Counter&, Context<Counter>&) {}); }, 0},
        {"a dropped observer runs no more",
         [&] {
             // Must stay in the last case, since the cases share one observer and the first needs
             // it. The int subscriber is still live here, but a notify is not an event, so the
             // expected growth is 0.
             observer.reset();
             app.notify(e.id());
         },
         0},
    };
    for (const Case& c : cases) {
        // The count is only compared with itself, so handlers run earlier do not matter.
        const std::uint64_t before = handler_calls();
        c.make();
        EXPECT_EQ(handler_calls() - before, c.handlers) << c.change;
    }
}

TEST(EntityRevisions, EveryNotifyOfAnEntityCountsOnceItsCountWasAskedFor) {
    TestApp t;
    App& app = t.app();
    auto e = app.new_entity_with(Counter{});
    auto other = app.new_entity_with(Counter{});
    app.notify(e.id());  // before anyone asked: not counted
    // This first question starts the counting at 0; the cases below build on it.
    ASSERT_EQ(entity_revision(app, e.id()), 0U);
    struct Case {
        const char* change;
        std::function<void()> make;
        std::uint64_t revision;  // e's, after the change
    };
    // The revisions are cumulative, so the order of the cases matters: 1, 1, 2, 2, 3.
    const Case cases[] = {
        {"a notify from the entity's update",
         [&] { app.update(e, [](Counter&, Context<Counter>& cx) { cx.notify(); }); }, 1},
        {"an update that does not notify",
         [&] { app.update(e, [](Counter& c, Context<Counter>&) { ++c.value; }); }, 1},
        {"a notify by id", [&] { app.notify(e.id()); }, 2},
        {"a notify of another entity", [&] { app.notify(other.id()); }, 2},
        {"a notify inside another entity's update",
         [&] { app.update(other, [&](Counter&, Context<Counter>&) { app.notify(e.id()); }); }, 3},
    };
    for (const Case& c : cases) {
        c.make();
        EXPECT_EQ(entity_revision(app, e), c.revision) << c.change;
    }
}

TEST(Windows, UpdatingAClosedWindowFails) {
    TestApp t;
    struct Root {
        AnyElement render(Window&, Context<Root>&) { return into_any(div()); }
    };
    WindowHandle h =
        t.open_window<Root>({100, 100}, [](Window&, Context<Root>&) { return Root{}; });
    auto size = t.app().update_window(h, [](Window& w, App&) { return w.viewport_size(); });
    ASSERT_TRUE(size);
    auto root = t.app().update_window(h, [](Window& w, App&) { return w.root().downcast<Root>(); });
    ASSERT_TRUE(root && *root);
    // Asking for the wrong root type does not fail the window update: the outer result is good and
    // the handle inside it is empty.
    auto wrong =
        t.app().update_window(h, [](Window& w, App&) { return w.root().downcast<Counter>(); });
    ASSERT_TRUE(wrong);
    EXPECT_FALSE(*wrong);
    EXPECT_EQ(*size, (Size{100, 100}));
    t.app().close_window(h);
    auto after = t.app().update_window(h, [](Window& w, App&) { return w.viewport_size(); });
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error().message, "window not found");
    EXPECT_TRUE(t.app().windows().empty());
}

TEST(Windows, NotifyingAnEntityAsksWindowsForAFrame) {
    TestApp t;
    struct Root {
        Entity<Counter> counter;
        AnyElement render(Window&, Context<Root>& cx) {
            return into_any(div().child(std::to_string(counter.read(cx).value)));
        }
    };
    auto counter = t.app().new_entity_with(Counter{});
    WindowHandle h =
        t.open_window<Root>({100, 100}, [&](Window&, Context<Root>&) { return Root{counter}; });
    t.draw(h);
    // Sets the baseline: with the first frame drawn, the request seen after the update can come
    // only from the notify.
    EXPECT_FALSE(t.window(h).needs_draw());
    t.app().update(counter, [](Counter& c, Context<Counter>& cx) {
        c.value = 1;
        cx.notify();
    });
    EXPECT_TRUE(t.window(h).needs_draw());
}

// Counts asked about many short-lived entities (a page's rows, plots and widgets come and go)
// do not pile up, while a live entity's count goes on through every sweep.
TEST(EntityRevisions, TheCountsOfReleasedEntitiesAreForgotten) {
    TestApp t;
    App& app = t.app();
    auto kept = app.new_entity_with(Counter{});
    // Asking before the notify below is what makes that notify count.
    ASSERT_EQ(entity_revision(app, kept), 0U);
    app.notify(kept.id());
    for (int i = 0; i < 5000; ++i) {
        auto passing = app.new_entity_with(Counter{});
        (void)entity_revision(app, passing);
        // True for i = 0, 1000, 2000, 3000 and 4000: five notifies, which with the one before the
        // loop make the 6 expected below.
        if (i % 1000 == 0)
            app.notify(kept.id());
    }
    // A bound rather than an exact size: some released entries may remain, but far fewer than the
    // 5000 asked about.
    EXPECT_LT(app.global<detail::EntityRevisions>().counts->entries.size(), 1000U);
    EXPECT_EQ(entity_revision(app, kept), 6U);
    // A count asked for by id alone goes on as the handle's does.
    EXPECT_EQ(entity_revision(app, kept.id()), 6U);
    app.notify(kept.id());
    EXPECT_EQ(entity_revision(app, kept), 7U);
}
