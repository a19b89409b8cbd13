// The math channel editor's preview commands over a preview service the test drives by hand:
// input refreshes and runs finish only when the test says so.

#include "kelvanor-desk/components/script_preview/preview_actions.hpp"

#include "orsolt-ui/init.hpp"

#include "ui-framework/scene.hpp"
#include "ui-framework/test_app.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::desk {
namespace {

// Drives the editor's preview commands through a fake service that queues every refresh callback
// and every run, so a test picks the moment each one completes. A test makes a ScriptPreview,
// calls run_script_preview with a pane toggle, lets the waiting run start with finish_refreshes,
// and then calls the stored done with a text or an error. What happened is read back from the
// preview entity, the toggle and the two queues. Ordinary previews reach the run queue only after
// their refresh, while aggregation previews reach it at once.
struct FakePreviewService final : PreviewService {
    bool is_available = true;
    std::vector<std::function<void(kui::App&)>> refreshes;
    struct Run {
        PreviewRunRequest request;
        PreviewRunDone done;
        // Weak, so recording a run here does not keep its request alive. It expires when the last
        // holder of the handle returned by start_run lets go, which the cancel test relies on.
        std::weak_ptr<void> pending;
    };
    // Runs are appended in start order and never removed, so the size counts all runs of a test,
    // across all its previews.
    std::vector<Run> runs;

    bool available() const override { return is_available; }
    void refresh_inputs(std::function<void(kui::App&)> ready, kui::App&) override {
        refreshes.push_back(std::move(ready));
    }
    PendingPreviewRequest start_run(const PreviewRunRequest& request, PreviewRunDone done,
                                    kui::App&) override {
        // The int carries no meaning; only the lifetime of the shared pointer matters.
        auto pending = std::make_shared<int>(0);
        runs.push_back({request, std::move(done), pending});
        return pending;
    }
};

struct PreviewTest : ::testing::Test {
    kui::TestApp test_app;
    // A reference into test_app, so test_app has to stay declared before it: members are
    // initialised in declaration order.
    kui::App& app = test_app.app();
    std::shared_ptr<FakePreviewService> service = std::make_shared<FakePreviewService>();
    PreviewPaneToggle pane;

    kui::Entity<ScriptPreview> preview(bool aggregation = false) {
        return ScriptPreview::create(service, aggregation, app);
    }
    void finish_refreshes() {
        // The queue is moved out before the calls because a callback may ask for another refresh,
        // and pushing into the vector being iterated would invalidate the loop. A refresh asked
        // for meanwhile waits for the next call.
        auto waiting = std::move(service->refreshes);
        service->refreshes.clear();
        for (auto& ready : waiting)
            ready(app);
        test_app.run_until_parked();
    }
};

TEST_F(PreviewTest, RunPreviewShowsTheHiddenPaneAndRunsTheScriptAfterTheRefresh) {
    auto p = preview();
    EXPECT_TRUE(run_script_preview("speed_delta.luau", false, pane, p, app));
    EXPECT_TRUE(pane.preview_visible);
    ASSERT_EQ(service->refreshes.size(), 1U) << "one refresh, however often it is asked for";
    // The wish to run is remembered while the inputs refresh; the end of the refresh turns it into
    // a run and clears it.
    EXPECT_TRUE(app.read(p).run_requested);
    EXPECT_TRUE(service->runs.empty());

    finish_refreshes();
    ASSERT_EQ(service->runs.size(), 1U);
    EXPECT_TRUE(app.read(p).running);
    EXPECT_FALSE(app.read(p).run_requested);

    service->runs[0].done(PreviewRunOutcome("Peak 212.4 km/h"), app);
    EXPECT_FALSE(app.read(p).running);
    EXPECT_EQ(app.read(p).summary, "Peak 212.4 km/h");
}

TEST_F(PreviewTest, ModulesAreNeverPreviewedAndBusyPreviewsStartNoSecondRun) {
    struct Case {
        const char* path;
        // Empty means that the path alone decides, by its "lib/" prefix. A value overrides the
        // path in both directions.
        std::optional<bool> registry_module;
        bool previewed;
    };
    const Case cases[] = {
        {"lib/filters.luau", std::nullopt, false},
        {"lib", std::nullopt, true},  // three letters are not the "lib/" prefix
        {"speed.luau", true, false},  // the library's entry decides
        {"lib/filters.luau", false, true},
    };
    for (const Case& c : cases) {
        // Each case gets its own pane and preview, so a pane shown or a run left in flight by one
        // case cannot affect the next.
        PreviewPaneToggle hidden;
        auto p = preview();
        run_script_preview(c.path, c.registry_module, hidden, p, app);
        EXPECT_EQ(hidden.preview_visible, c.previewed) << c.path;
        EXPECT_EQ(app.read(p).run_requested, c.previewed) << c.path;
        finish_refreshes();
    }

    // A hidden pane while a run is in flight: shown and refreshed, no second run.
    auto p = preview();
    pane.preview_visible = true;
    run_script_preview("speed.luau", false, pane, p, app);
    finish_refreshes();
    // Two of the four cases above were previewed and left one run each, and this preview adds the
    // third.
    ASSERT_EQ(service->runs.size(), 3U);
    pane.preview_visible = false;
    EXPECT_TRUE(run_script_preview("speed.luau", false, pane, p, app));
    // The earlier refreshes were taken out by finish_refreshes, so the one counted here comes from
    // showing the pane again.
    EXPECT_EQ(service->refreshes.size(), 1U);
    EXPECT_FALSE(app.read(p).run_requested);
    finish_refreshes();
    EXPECT_EQ(service->runs.size(), 3U);
}

TEST_F(PreviewTest, AnAggregationRunStartsAtOnceAndAnUnavailableServiceSaysSo) {
    auto p = preview(true);
    pane.preview_visible = true;
    run_script_preview("lap_means.luau", false, pane, p, app);
    // No finish_refreshes came before this, so the aggregation run did not wait for inputs.
    ASSERT_EQ(service->runs.size(), 1U);
    EXPECT_TRUE(service->runs[0].request.aggregation);
    EXPECT_FALSE(app.read(p).run_requested) << "no request is left behind";

    service->is_available = false;
    // A new preview, because the first still has its run in flight and would count as busy.
    auto q = preview(true);
    run_script_preview("lap_means.luau", false, pane, q, app);
    EXPECT_FALSE(app.read(q).running);
    EXPECT_EQ(app.read(q).message, preview_unavailable_text);
}

TEST_F(PreviewTest, CancelDropsTheRunItsLateResultAndReleasesItsRequest) {
    auto p = preview();
    pane.preview_visible = true;
    run_script_preview("speed.luau", false, pane, p, app);
    finish_refreshes();
    ASSERT_EQ(service->runs.size(), 1U);
    // Read while the run is in flight, to show below that each cancel adds exactly one.
    const std::uint64_t generation = app.read(p).run_generation;
    EXPECT_EQ(run_preview_button(app.read(p), ShortcutPlatform::other).label, "Cancel");
    EXPECT_TRUE(run_preview_button(app.read(p), ShortcutPlatform::other).cancels);

    cancel_script_preview(p, app);
    EXPECT_TRUE(service->runs[0].request.cancelled->load()) << "the run in flight is told";
    EXPECT_FALSE(app.read(p).running);
    EXPECT_EQ(app.read(p).run_generation, generation + 1);
    // Queued work runs first, so the check also holds if the request is released from a deferred
    // task.
    test_app.run_until_parked();
    EXPECT_TRUE(service->runs[0].pending.expired()) << "its worker request was released";

    // The fake still owns the callback after the cancel, so calling it plays a worker that
    // finishes too late.
    service->runs[0].done(PreviewRunOutcome(std::unexpected("Script error")), app);
    EXPECT_TRUE(app.read(p).message.empty()) << "a cancelled run's result is ignored";
    EXPECT_FALSE(app.read(p).retry);

    // With nothing running, cancel still withdraws a request and moves the generation on.
    app.update(p, [](ScriptPreview& s, kui::Context<ScriptPreview>&) { s.run_requested = true; });
    cancel_script_preview(p, app);
    EXPECT_FALSE(app.read(p).run_requested);
    // The second cancel found no run, yet the generation still moved: one step for each of the two
    // cancels.
    EXPECT_EQ(app.read(p).run_generation, generation + 2);
}

TEST_F(PreviewTest, AFailedRunAsksForARetryAndTheButtonSaysSo) {
    auto p = preview();
    pane.preview_visible = true;
    EXPECT_EQ(run_preview_button(app.read(p), ShortcutPlatform::other).label, "Run preview");
    run_script_preview("speed.luau", false, pane, p, app);
    finish_refreshes();
    service->runs[0].done(PreviewRunOutcome(std::unexpected("Line 3: attempt to index nil")), app);
    EXPECT_EQ(app.read(p).message, "Line 3: attempt to index nil");
    const RunPreviewButton button = run_preview_button(app.read(p), ShortcutPlatform::other);
    EXPECT_EQ(button.label, "Retry preview");
    EXPECT_EQ(button.tooltip, "Replay the script on the selected outing (F5)");
    EXPECT_FALSE(button.cancels);
    EXPECT_STREQ(preview_toggle_tooltip(pane), "Hide the preview");
}

// What the pane itself shows while a run is in flight and after it failed.
TEST_F(PreviewTest, ThePaneWaitsForTheRunAndThenShowsItsMessage) {
    orsolt::ui::init(app);
    auto p = preview();
    kui::WindowOptions options;
    options.size = {300, 120};
    auto handle =
        *app.open_window(options, [&](kui::Window&, kui::App&) { return kui::to_any_view(p); });
    // Settles and draws before reading the scene, so the lines belong to the current state.
    // Comparing the whole list also proves that the pane draws no other text.
    const auto drawn = [&] {
        test_app.run_until_parked();
        test_app.draw(handle);
        std::vector<std::string> lines;
        for (const kui::TextPrimitive* line :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            lines.emplace_back(line->line.text());
        return lines;
    };
    pane.preview_visible = true;
    run_script_preview("speed.luau", false, pane, p, app);
    finish_refreshes();
    EXPECT_EQ(drawn(), std::vector<std::string>{"Waiting for preview…"});
    service->runs[0].done(PreviewRunOutcome(std::unexpected("No outing is selected.")), app);
    EXPECT_EQ(drawn(), std::vector<std::string>{"No outing is selected."});
}

}  // namespace
}  // namespace kelvanor::desk
