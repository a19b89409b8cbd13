/*
 * Drives the stepwise building of a page's event settings controls, from the start of a background
 * job to the finished entry. A test makes a PreparationWindow for a page record, may publish a
 * script library, starts a preparation, waits for its job, and calls step until it answers true;
 * finish then hands over the controls. The other tests disturb that path: they step early, drop
 * the preparation, hold pool threads, exceed the limits, or change the page or library between
 * steps. The job runs on the app's pool, while the steps are called on the test's thread with the
 * window and app.
 */
#include "kelvanor-desk/settings/event_settings_preparation.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk/bridge/application_bridge.hpp"
#include "page/page_window.hpp"

namespace kelvanor::desk {
namespace {

namespace ss = application::records::script_settings;
using application::records::widgets::EventFilter;
using Scripts = std::vector<std::shared_ptr<const LibraryScript>>;

// The kind is set twice, on the script and in its meta, and both say Events. The declared name is
// what the chooser shows as label; the file name is what a detector refers to.
std::shared_ptr<const LibraryScript> event_script(std::string file, std::string declared) {
    auto script = std::make_shared<LibraryScript>();
    script->file_name = std::move(file);
    auto meta = std::make_shared<telemetry::scripting::ScriptMeta>();
    meta->kind = telemetry::scripting::ScriptKind::Events;
    meta->name = std::move(declared);
    script->meta = std::move(meta);
    script->kind = ScriptKind::Events;
    return script;
}

ss::SavedDetector detector_of(std::string script) {
    ss::SavedDetector detector;
    detector.script_name = std::move(script);
    detector.enabled = true;
    return detector;
}

// The registry entity is created from window.app, so window must be declared before registry.
struct PreparationWindow {
    explicit PreparationWindow(PersistedTelemetryPage record)
        : window(std::move(record)), registry(window.app.new_entity_with(MathChannelRegistry{})) {
        window.app.set_global(MathChannelRegistryEntity{.entity = registry});
    }
    // Each call puts a newly allocated list in the registry, even for equal scripts, and notifies.
    // That lets a test republish the same library and still count as a change.
    void publish(Scripts scripts) {
        window.app.update(registry, [&](MathChannelRegistry& held, auto& cx) {
            held.scripts = std::make_shared<const Scripts>(std::move(scripts));
            cx.notify();
        });
    }
    // For tests where starting must succeed: a refusal is recorded by the EXPECT, but the result
    // is dereferenced all the same.
    EventSettingsPreparation start() {
        auto started = EventSettingsPreparation::start(window.page, window.app);
        EXPECT_TRUE(started) << started.error().message;
        return std::move(*started);
    }
    // Waits for the job, so that every step after it does work.
    static void wait_for_job(const EventSettingsPreparation& preparation) {
        // Polls at most 2000 times with a sleep of at least 1 ms, so a stuck job fails after some
        // two seconds or more instead of hanging the test.
        for (int i = 0; i < 2000 && preparation.job_running(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // An ASSERT in a helper returns from the helper only; the calling test carries on after a
        // failure here.
        ASSERT_FALSE(preparation.job_running());
    }
    // The first refusal of a preparation run to its end.
    std::string refusal() {
        // A refusal may come from start itself or from any later step, and both are returned as
        // plain text. An empty string means that the preparation finished.
        auto started = EventSettingsPreparation::start(window.page, window.app);
        if (!started)
            return started.error().message;
        // Without this wait the first step could answer busy, which would be taken for the
        // refusal.
        wait_for_job(*started);
        // The bound turns a preparation that never completes into a readable mismatch, "never
        // finished", rather than an endless loop.
        for (int i = 0; i < 1000; ++i) {
            auto step = started->step(window.window, window.app);
            if (!step)
                return step.error().message;
            if (*step)
                return "";
        }
        return "never finished";
    }

    testing::PageWindow window;
    kui::Entity<MathChannelRegistry> registry;
};

PersistedTelemetryPage page_with(std::vector<ss::SavedDetector> detectors,
                                 std::vector<EventFilter> filters = {}) {
    PersistedTelemetryPage record = testing::page_record(1);
    record.events.detectors = std::move(detectors);
    record.events.marker_filter = std::move(filters);
    return record;
}

std::string input_text(const std::optional<kui::Entity<orsolt::ui::InputState>>& input,
                       const kui::App& app) {
    return input ? input->read(app).text() : std::string("none");
}

// The selection holds a row number, which is looked up in the card's own script rows. A card
// without a combobox and a combobox without a selection give different texts, so a failure tells
// which it was.
std::string chosen_label(const DetectorScriptField& field, const kui::App& app) {
    if (!field.combobox)
        return "no chooser";
    const auto& selected = field.combobox->state.read(app).selected;
    return selected.empty() ? "none" : (*field.combobox->scripts)[selected.front().item].label;
}

// Two alternatives and three detectors: one step takes the job's output, one makes the container,
// seven build each rule (taken, its type box, four inputs, the rule), one makes the detector
// list, one adds each card's chooser and the last completes the controls. The controls are those
// the dialog shows: the rules' editor bound to the page's events, each rule with its editors,
// and each card's chooser with the detector's script chosen.
TEST(EventSettingsPreparation, BuildsTheControlsOnePiecePerStep) {
    PreparationWindow w(page_with(
        {detector_of("lift.luau"), detector_of("gone.luau"), detector_of("brake.luau")},
        {EventFilter{.types = {"lift"}, .text = "", .min_value = 1.5, .max_value = {}},
         EventFilter{.types = {}, .text = "late", .min_value = {}, .max_value = 20, .unit = "m"}}));
    w.publish({event_script("lift.luau", "Lift and coast"), event_script("brake.luau", "Braking")});
    EventSettingsPreparation preparation = w.start();
    PreparationWindow::wait_for_job(preparation);
    // The count is 1 + 1 + 2 × 7 + 1 + 3 = 20 steps that answer false; the 21st is the first to
    // answer true. A change in how the work is divided changes this number.
    for (int step = 1; step <= 20; ++step) {
        auto answer = preparation.step(w.window.window, w.window.app);
        ASSERT_TRUE(answer) << answer.error().message;
        EXPECT_FALSE(*answer) << "step " << step;
    }
    // Comparing with true also fails on an error, since only a result that holds a value can equal
    // it.
    EXPECT_EQ(preparation.step(w.window.window, w.window.app), true);
    // Asking again after completion is allowed and still answers true.
    EXPECT_EQ(preparation.step(w.window.window, w.window.app), true);

    const SharedPageEventsEntry controls = preparation.finish();
    ASSERT_TRUE(controls);
    const kui::App& app = w.window.app;
    // The controls must belong to this page and share its events state, not a copy made for the
    // dialog.
    EXPECT_EQ(controls->page.id(), w.window.page.id());
    EXPECT_EQ(controls->events, w.window.read().events_state);
    const auto& rules = controls->rules.read(app).rules;
    ASSERT_EQ(rules.size(), 2U);
    const FilterRule& first = rules[0].read(app);
    EXPECT_EQ(first.edited(app).types, std::vector<std::string>{"lift"});
    EXPECT_EQ(input_text(first.minimum, app), "1.5");
    EXPECT_EQ(input_text(first.maximum, app), "0") << "an absent bound reads 0, as in any rule";
    const FilterRule& second = rules[1].read(app);
    EXPECT_EQ(input_text(second.maximum, app), "20");
    EXPECT_EQ(input_text(second.message, app), "late");
    EXPECT_EQ(input_text(second.unit, app), "m");
    using application::records::widgets::EventFilters;
    // Both sides are compared in written form. The first rule's maximum box shows 0 while the page
    // holds no maximum, so this also checks that the shown 0 does not come back as a different
    // filter.
    EXPECT_EQ(EventFilters::write(controls->rules.read(app).filters(app)),
              EventFilters::write(w.window.read().events.marker_filter))
        << "the rules read back as the page holds them";
    ASSERT_TRUE(controls->detector_scripts);
    const auto& cards = *controls->detector_scripts;
    ASSERT_EQ(cards.size(), 3U);
    EXPECT_EQ(chosen_label(cards[0], app), "Lift and coast");
    EXPECT_EQ(chosen_label(cards[1], app), "gone.luau");  // kept, though the library lost it
    EXPECT_EQ(chosen_label(cards[2], app), "Braking");
    // Offered in label order.
    EXPECT_EQ((*cards[0].combobox->scripts)[0].label, "Braking");
    // Made for the detectors' scripts as they are, so the first drawing keeps them.
    std::vector<std::optional<std::string>> scripts;
    // Collects the names from the page as it stands now, in detector order and with gone.luau
    // included, because the keys must match position by position.
    for (const auto& detector : w.window.read().events.detectors)
        scripts.push_back(detector.script_name);
    EXPECT_EQ(controls->detector_script_keys, scripts);
}

// Rows sort by label byte-wise (upper case first), equal labels by name; a script the library
// lacks is named by the detector's copy only when the copy is of that very file.
TEST(DetectorCardChoices, RowsSortByLabelThenNameAndAMissingScriptIsNamedByItsOwnCopy) {
    // Given out of order on purpose of the sort: "Alpha" comes first because 'A' is 65 and 'a' is
    // 97, then the two "alpha" rows fall to a.luau before b.luau.
    const auto library = std::make_shared<const Scripts>(Scripts{event_script("b.luau", "alpha"),
                                                                 event_script("a.luau", "alpha"),
                                                                 event_script("c.luau", "Alpha")});
    const auto labels_and_names = [](const DetectorScriptChoices& choices) {
        std::vector<std::string> rows;
        for (const ScriptChoice& row : choices.scripts)
            rows.push_back(row.label + "|" + row.script_name);
        return rows;
    };
    const auto plain = prepare_detector_card(ss::SavedDetector{}, library);
    EXPECT_EQ(labels_and_names(plain),
              (std::vector<std::string>{"Alpha|c.luau", "alpha|a.luau", "alpha|b.luau"}));
    // A detector that names no script has nothing chosen, and no extra row is added for it.
    EXPECT_FALSE(plain.chosen);

    struct Case {
        const char* copy_file;
        const char* label;
    };
    // The detector wants gone.luau, which the library lacks. A copy from gone.luau lends its name,
    // "Gone copy"; a copy from other.luau does not, and the row is labelled with the file name
    // instead.
    for (const Case& c : {Case{"gone.luau", "Gone copy"}, Case{"other.luau", "gone.luau"}}) {
        ss::SavedDetector detector = detector_of("gone.luau");
        telemetry::scripting::ScriptedMathChannel copy;
        copy.name = std::make_shared<const std::string>("Gone copy");
        copy.file_name = std::make_shared<const std::string>(c.copy_file);
        detector.script = copy;
        const auto choices = prepare_detector_card(detector, library);
        // The choice is an index into the rows and may be empty, so it is checked before it is
        // used below.
        ASSERT_TRUE(choices.chosen) << c.copy_file;
        EXPECT_EQ(choices.scripts[*choices.chosen].label, c.label) << c.copy_file;
        EXPECT_EQ(choices.scripts[*choices.chosen].script_name, "gone.luau");
    }
}

TEST(EventSettingsPreparation, ABusyJobAnswersBusyAndALaterStepGoesOn) {
    PreparationWindow w(page_with({detector_of("lift.luau")}));
    EventSettingsPreparation preparation = w.start();
    // Asked before the job can have delivered, or just after: busy or the first step's answer.
    auto first = preparation.step(w.window.window, w.window.app);
    // Either outcome is valid, as the job may have answered by now. If it has, this call already
    // did the first step and the loop below needs one fewer.
    if (!first) {
        EXPECT_EQ(first.error().code, application::ErrorCode::busy);
        EXPECT_EQ(first.error().message, "Page controls are still being prepared.");
        EXPECT_EQ(first.error().retry_after_ms, 250U);
    }
    PreparationWindow::wait_for_job(preparation);
    bool done = false;
    // Ten is ample: with no alternatives and one detector the steps are the output, the container,
    // the list, one card and the completion, five at most.
    for (int i = 0; i < 10 && !done; ++i) {
        auto step = preparation.step(w.window.window, w.window.app);
        ASSERT_TRUE(step) << step.error().message;
        done = *step;
    }
    EXPECT_TRUE(done);
}

// The job counts in the bridge's running background work from its start to its answer, and a
// preparation given up before the answer counts out all the same.
TEST(EventSettingsPreparation, TheJobCountsAsRunningBackgroundWorkUntilItEnds) {
    PreparationWindow w(page_with({detector_of("lift.luau"), detector_of("brake.luau")}));
    // Set before the preparation starts, so that the job finds the bridge whose counter is read
    // here.
    w.window.app.set_global(ApplicationBridge{});
    // Keeps hold of the counter itself, so later loads see the job's changes to it.
    const auto running = w.window.app.global<ApplicationBridge>().running_background_work;
    // Polls for zero rather than reading once, because the job runs on another thread and may
    // count out a moment later.
    const auto counted_out = [&] {
        for (int i = 0; i < 2000 && running->load() != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return running->load() == 0;
    };
    {
        EventSettingsPreparation preparation = w.start();
        if (preparation.job_running()) {
            EXPECT_EQ(running->load(), 1U) << "counted while it has not answered";
        }
        PreparationWindow::wait_for_job(preparation);
        EXPECT_TRUE(counted_out());
        auto step = preparation.step(w.window.window, w.window.app);
        ASSERT_TRUE(step) << step.error().message;
    }
    {
        // Never stepped: it is destroyed at the closing brace, perhaps while its job is still
        // queued or running.
        EventSettingsPreparation given_up = w.start();
        // Zero is allowed as well as one, since the job may have ended before this line.
        EXPECT_LE(running->load(), 1U);
    }
    EXPECT_TRUE(counted_out()) << "a cancelled job ends too";
}

// A pool job that waits until it is let go, holding its thread meanwhile.
struct HeldThread {
    std::mutex mutex;
    std::condition_variable changed;
    bool holding = false;
    bool released = false;

    // Returns only when the pool job is running and has its thread, so after two calls on two
    // objects both threads of the pool are known to be taken.
    void hold(kui::BackgroundExecutor& pool) {
        pool.run([this] {
            std::unique_lock lock(mutex);
            holding = true;
            changed.notify_all();
            // The predicate covers a release that comes before the wait as well as spurious
            // wakeups.
            changed.wait(lock, [&] { return released; });
        });
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return holding; });
    }
    // May be called more than once: released stays true and a further notification has no effect.
    void release() {
        std::lock_guard lock(mutex);
        released = true;
        changed.notify_all();
    }
};

// The job hands the pool back after every card, so that background work queued behind it runs
// before it has made them all. The test app's pool has two threads: with one held, the job's
// runs and the work queued after them take turns on the other, in the order queued.
TEST(EventSettingsPreparation, OtherBackgroundWorkRunsBetweenTheJobsCards) {
    HeldThread first;
    HeldThread second;
    PreparationWindow w(
        page_with({detector_of("lift.luau"), detector_of("brake.luau"), detector_of("gone.luau")}));
    w.publish({event_script("lift.luau", "Lift and coast"), event_script("brake.luau", "Braking")});
    w.window.app.set_global(ApplicationBridge{});
    const auto running = w.window.app.global<ApplicationBridge>().running_background_work;
    kui::BackgroundExecutor& pool = w.window.app.background();
    // Releases both threads when the test is left, also through a failed ASSERT. A shared_ptr runs
    // its deleter even for a null pointer, which a unique_ptr would not. It is declared after the
    // window and the held threads, so it goes before they do.
    const auto let_go = std::shared_ptr<void>(nullptr, [&](void*) {
        first.release();
        second.release();
    });
    // Both threads must be taken before the preparation starts; otherwise a free one could run the
    // job to its end before the probe is queued.
    first.hold(pool);
    second.hold(pool);

    EventSettingsPreparation preparation = w.start();
    // -1 means that the probe has not run yet; the counter itself is never below zero.
    std::atomic<int> counted_meanwhile{-1};
    // Queued behind the job's first run. If the job made all three cards in one run, it would have
    // ended by now and the probe would read 0 instead of 1.
    pool.run([&] { counted_meanwhile = static_cast<int>(running->load()); });
    // Frees just one thread, so the job and the probe cannot run side by side. The first stays
    // held until the probe has reported.
    second.release();
    for (int i = 0; i < 2000 && counted_meanwhile.load() < 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(counted_meanwhile.load(), 1) << "the job had not answered yet";

    first.release();
    PreparationWindow::wait_for_job(preparation);
    bool done = false;
    // Three detectors without alternatives need about seven steps, output, container, list, three
    // cards and completion, so 20 leaves room.
    for (int i = 0; i < 20 && !done; ++i) {
        auto step = preparation.step(w.window.window, w.window.app);
        ASSERT_TRUE(step) << step.error().message;
        done = *step;
    }
    ASSERT_TRUE(done);
    EXPECT_EQ(preparation.finish()->detector_scripts->size(), 3U) << "every card, in the end";
}

// What the assistant's work may not exceed, each refused with the text that sends the user to
// the program, and a marker filter that cannot be kept.
TEST(EventSettingsPreparation, RefusesWhatIsTooLargeForTheAssistant) {
    const std::string long_names =
        "Open Page settings in Kelvanor for unusually long script names.";
    const std::string too_many =
        "Open Page settings in Kelvanor for more than 16 detectors or 256 library scripts.";
    // All copies name the same script, so the refusal at 17 shows that the limit counts detectors
    // and not distinct scripts.
    const auto detectors = [](std::size_t count) {
        return std::vector<ss::SavedDetector>(count, detector_of("lift.luau"));
    };
    // The file names differ, s0.luau, s1.luau and so on, while the declared name is the same for
    // all.
    const auto library = [](std::size_t count) {
        Scripts scripts;
        for (std::size_t i = 0; i < count; ++i)
            scripts.push_back(event_script("s" + std::to_string(i) + ".luau", "S"));
        return scripts;
    };
    struct Case {
        const char* what;
        PersistedTelemetryPage page;
        Scripts scripts;
        // Empty for a page that must be prepared to its end; see refusal().
        std::string refusal;
    };
    // The limits are tried on both sides: 16 detectors with 256 scripts and a name of 1024 bytes
    // pass, while 17, 257 and 1025 are refused. An overlong path is refused in the library and
    // also in a detector whose library is empty. The last case has no detectors, so only its
    // filter, 3 to 2, can be at fault.
    const std::vector<Case> cases = {
        {"16 detectors and 256 scripts", page_with(detectors(16)), library(256), ""},
        {"17 detectors", page_with(detectors(17)), library(1), too_many},
        {"257 scripts", page_with(detectors(1)), library(257), too_many},
        {"a declared name of 1024 bytes",
         page_with(detectors(1)),
         {event_script("a.luau", std::string(1024, 'n'))},
         ""},
        {"a declared name of 1025 bytes",
         page_with(detectors(1)),
         {event_script("a.luau", std::string(1025, 'n'))},
         long_names},
        {"a library path of 4097 bytes",
         page_with(detectors(1)),
         {event_script(std::string(4097, 'p'), "P")},
         long_names},
        {"a detector's path of 4097 bytes",
         page_with({detector_of(std::string(4097, 'p'))}),
         {},
         long_names},
        {"a minimum above the maximum",
         page_with({}, {EventFilter{.types = {}, .text = "", .min_value = 3, .max_value = 2}}),
         {},
         "The minimum event value cannot exceed the maximum."},
    };
    for (const Case& c : cases) {
        PreparationWindow w(c.page);
        w.publish(c.scripts);
        EXPECT_EQ(w.refusal(), c.refusal) << c.what;
    }
}

TEST(EventSettingsPreparation, MoreThanSixteenLoadedOutingsStartNothing) {
    PreparationWindow w(page_with({detector_of("lift.luau")}));
    // The hook below shares this list and returns its contents at each call, so removing an outing
    // later is seen without setting the global again.
    auto outings = std::make_shared<std::vector<kui::Entity<LoadedOuting>>>();
    for (int i = 0; i < 17; ++i)
        outings->push_back(w.window.app.new_entity_with(LoadedOuting{}));
    w.window.app.set_global(
        WorkspaceHooks{.loaded_outings = [outings](const kui::App&) { return *outings; }});
    auto started = EventSettingsPreparation::start(w.window.page, w.window.app);
    // The refusal comes from start, so there is no preparation to step or to wait for.
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code, application::ErrorCode::busy);
    EXPECT_EQ(started.error().message,
              "Open Page settings in Kelvanor when more than 16 outings are loaded.");
    // Leaves 16 outings, which is still allowed: only more than 16 are refused.
    outings->pop_back();
    EXPECT_TRUE(EventSettingsPreparation::start(w.window.page, w.window.app));
}

// A change of the library (even to the same scripts) or of the page's event settings between two
// steps fails the next one.
TEST(EventSettingsPreparation, AChangeBetweenStepsFailsTheNextOne) {
    const std::string changed = "Page settings or the script library changed during preparation.";
    const Scripts scripts = {event_script("lift.luau", "Lift")};
    struct Case {
        const char* what;
        // Applied after one successful step, so the preparation has already begun from the earlier
        // page and library.
        std::function<void(PreparationWindow&)> change;
    };
    const std::vector<Case> cases = {
        {"the library republished as it was", [&](PreparationWindow& w) { w.publish(scripts); }},
        {"a detector switched off",
         [](PreparationWindow& w) {
             w.window.update(
                 [](TelemetryPage& page, auto&) { page.events.detectors.at(0).enabled = false; });
         }},
    };
    for (const Case& c : cases) {
        PreparationWindow w(page_with({detector_of("lift.luau")}));
        w.publish(scripts);
        EventSettingsPreparation preparation = w.start();
        PreparationWindow::wait_for_job(preparation);
        // The first step must succeed before the change; otherwise the failure below could have
        // another cause.
        ASSERT_EQ(preparation.step(w.window.window, w.window.app), false) << c.what;
        c.change(w);
        auto next = preparation.step(w.window.window, w.window.app);
        ASSERT_FALSE(next) << c.what;
        // The code is conflict and not busy, which is the answer while the job is still running.
        EXPECT_EQ(next.error().code, application::ErrorCode::conflict) << c.what;
        EXPECT_EQ(next.error().message, changed) << c.what;
    }
}

TEST(EventSettingsPreparation, APageRemovedBetweenStepsFailsTheNextOne) {
    PreparationWindow w(page_with({}));
    // A second page, held only through this optional so that the test can drop its handle; the
    // window's own page stays.
    std::optional<kui::Entity<TelemetryPage>> other =
        w.window.app.new_entity_with(TelemetryPage::with_rows("Other", {}));
    auto started = EventSettingsPreparation::start(*other, w.window.app);
    ASSERT_TRUE(started);
    PreparationWindow::wait_for_job(*started);
    ASSERT_EQ(started->step(w.window.window, w.window.app), false);
    // Gives up the test's handle. The refusal that follows shows that the preparation does not
    // keep the page alive itself, and so must check for it at each step.
    other.reset();
    auto next = started->step(w.window.window, w.window.app);
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(next.error().message, "The Settings page was removed.");
}

}  // namespace
}  // namespace kelvanor::desk
