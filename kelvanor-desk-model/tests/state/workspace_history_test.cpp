// The workspace history over the real state and store: changes noted through the workspace's
// change recorder, committed after 400 ms of quiet, stepped back and forth, and cleared when
// another workspace opens. The pages are a list of records the test holds, standing in for the
// main window's root view.
#include "kelvanor-desk-model/state/workspace_history.hpp"

#include <gtest/gtest.h>

#include "kelvanor-application/ipc/bounded_encoding.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/lap_details_preferences.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk-model/traces/history_checkpoint.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "support/workspace_probes.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using namespace std::chrono_literals;

struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

struct HistoryRun {
    testing::TemporaryFolder folder;
    PreferencesWriter writer{[this] { return folder.path() / "persistence"; }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::vector<Json> pages{Json{{"id", "a"}, {"name", "One"}}};
    std::size_t active = 0;
    bool dialog_open = false;
    kui::WindowHandle window{};

    HistoryRun() {
        init_app_globals(
            app, PersistentStorage::load_from({.own = folder.path() / "persistence"}, writer));
        register_state_areas(app);
        app.set_global(WorkspaceHooks{});
        open_last_workspace(app);
        window = test_app.open_window<Blank>(
            {100, 100}, [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
        History::install(app,
                         HistoryWindow{
                             .main_window = window,
                             .capture_pages = [this](const kui::App&) { return capture(); },
                             .restore_pages = [this](const HistoryPages& saved, kui::Window&,
                                                     kui::App&) { restore(saved); },
                             .takes_step = [this](kui::Window&, kui::App&) { return !dialog_open; },
                         });
        quiet();  // the state as it started is the base
    }
    ~HistoryRun() { EXPECT_TRUE(writer.flush_with_deadline(10s)); }

    std::optional<HistoryPages> capture() const {
        HistoryPages captured{.pages = {}, .active = active};
        for (const Json& page : pages)
            captured.pages.push_back(std::make_shared<const Json>(page));
        return captured;
    }
    void restore(const HistoryPages& saved) {
        pages.clear();
        for (const HistoryPage& page : saved.pages)
            pages.push_back(*page);
        active = saved.active;
        record_workspace_change(app);  // as the root view does when its layout changes
    }
    // A change as the program makes one: the state changes, then the workspace is told.
    void rename_first_page(const std::string& name) {
        pages[0]["name"] = name;
        record_workspace_change(app);
    }
    void add_page(const std::string& name) {
        pages.push_back(Json{{"id", name}, {"name", name}});
        record_workspace_change(app);
    }
    void set_units(UnitSet units) {
        app.update(
            app.global<AppSettingsEntity>().entity,
            [&](AppSettings& s, kui::Context<AppSettings>& cx) { set_unit_set(s, cx, units); });
    }
    void set_axis(CursorAxis axis) {
        app.update(app.global<CursorEntity>().entity, [&](CursorState& cursor, CursorContext& cx) {
            desk::set_axis(cursor, cx, axis);
        });
    }
    // Names the first lap details metric, as the metric editor does.
    void name_first_metric(std::string name) {
        SavedLapDetailsPreferences preferences = *lap_details_preferences(app);
        preferences.metrics.front().name = std::move(name);
        replace_lap_details_preferences(app, std::move(preferences));
    }
    std::optional<std::string> first_metric_name() const {
        return lap_details_preferences(app)->metrics.front().name;
    }
    // Long enough for any commit: each wait of the commit is a full 400 ms from when it began.
    void quiet() { test_app.advance_clock(2 * history_quiet_time); }
    void undo() { History::step(app, HistoryDirection::backward, window); }
    void redo() { History::step(app, HistoryDirection::forward, window); }
    std::string first_name() const { return pages[0]["name"].get<std::string>(); }
    UnitSet units() const { return read_app_settings(app).unit_set; }
    CursorAxis axis() const { return app.global<CursorEntity>().entity.read(app).axis; }
};

TEST(WorkspaceHistory, QuickEditsMakeOneStepThatUndoAndRedoTakeBackAndForth) {
    HistoryRun run;
    run.rename_first_page("Two");
    run.test_app.advance_clock(100ms);
    run.add_page("b");
    run.test_app.advance_clock(100ms);
    run.set_units(UnitSet::Imperial);
    run.quiet();
    EXPECT_EQ(testing::undo_steps(run.app), 1U) << "three edits within 400 ms are one step";

    run.undo();
    EXPECT_EQ(run.first_name(), "One");
    EXPECT_EQ(run.pages.size(), 1U);
    EXPECT_EQ(run.units(), UnitSet::Metric);
    EXPECT_EQ(testing::redo_steps(run.app), 1U);
    run.quiet();  // the restored state settles without becoming a step
    EXPECT_EQ(testing::undo_steps(run.app), 0U);

    run.redo();
    EXPECT_EQ(run.first_name(), "Two");
    EXPECT_EQ(run.pages.size(), 2U);
    EXPECT_EQ(run.units(), UnitSet::Imperial);
    EXPECT_EQ(testing::undo_steps(run.app), 1U);
    EXPECT_EQ(testing::redo_steps(run.app), 0U);
}

TEST(WorkspaceHistory, ALapDetailsChangeIsAStepUnlessThePreferencesPassTwoMebibytes) {
    HistoryRun run;
    const std::optional<std::string> started = run.first_metric_name();
    run.name_first_metric("Top speed");
    run.quiet();
    ASSERT_EQ(testing::undo_steps(run.app), 1U);
    run.undo();
    EXPECT_EQ(run.first_metric_name(), started);
    run.redo();
    EXPECT_EQ(run.first_metric_name(), "Top speed");
    run.quiet();  // the restored state settles without becoming a step

    // Written whole, these preferences are longer than 2 MiB: the change makes no step, and the
    // step before it still undoes to where it started.
    run.name_first_metric(std::string(lap_details_preferences_limit_bytes, 'x'));
    run.quiet();
    EXPECT_EQ(testing::undo_steps(run.app), 1U);
    const auto refused = lap_details_text(*lap_details_preferences(run.app));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, application::response_limit_message);
    run.name_first_metric("Vmax");
    run.quiet();
    EXPECT_EQ(testing::undo_steps(run.app), 2U) << "within the limit again, the change is a step";
    run.undo();
    EXPECT_EQ(run.first_metric_name(), "Top speed");
}

TEST(WorkspaceHistory, AnEditNotYetCommittedIsAStepBeforeUndoTakesIt) {
    HistoryRun run;
    run.set_axis(CursorAxis::time);
    run.undo();  // no quiet time has passed
    EXPECT_EQ(run.axis(), CursorAxis::track_distance);
    run.redo();
    EXPECT_EQ(run.axis(), CursorAxis::time);
}

TEST(WorkspaceHistory, AChangeMadeWhileAButtonIsHeldIsCommittedOnlyAfterTheRelease) {
    HistoryRun run;
    History::set_pointer_down(run.app, true);
    run.rename_first_page("Dragged");
    run.test_app.advance_clock(2s);
    EXPECT_EQ(testing::undo_steps(run.app), 0U);
    History::set_pointer_down(run.app, false);
    run.test_app.advance_clock(2s);
    EXPECT_EQ(testing::undo_steps(run.app), 1U);
}

// Each tick of the commit task: a noted change commits once it is 400 ms old and no button is
// held; with nothing noted the task ends at once.
TEST(WorkspaceHistory, ATickCommitsOnlyAQuietChangeAndEndsTheTaskWhenItDoes) {
    struct Case {
        bool pending;
        bool button_held;
        std::chrono::milliseconds age;
        bool done;
    };
    for (const Case c : {Case{true, false, 399ms, false}, Case{true, false, 400ms, true},
                         Case{true, true, 10s, false}, Case{false, false, 0ms, true}}) {
        HistoryRun run;
        if (c.pending)
            run.rename_first_page("Renamed");
        History& history = run.app.global_mut<History>();
        history.pending = c.pending;
        history.pointer_down = c.button_held;
        history.last_change = run.app.clock().now() - c.age;
        history.scheduled = true;
        SCOPED_TRACE(::testing::Message() << c.age.count() << " ms, held " << c.button_held);
        EXPECT_EQ(History::commit_when_quiet(run.app), c.done);
        const History& after = run.app.global<History>();
        EXPECT_EQ(after.scheduled, !c.done) << "the task ends exactly when the tick is done";
        EXPECT_EQ(after.pending, c.pending && !c.done);
        EXPECT_EQ(testing::undo_steps(run.app), c.pending && c.done ? 1U : 0U);
    }
}

// What is noted but leaves nothing a step restores changed makes no step.
TEST(WorkspaceHistory, ChangesThatLeaveTheStateAsItWasMakeNoStep) {
    HistoryRun run;
    run.active = 3;  // only another active page
    record_workspace_change(run.app);
    run.quiet();
    EXPECT_EQ(testing::undo_steps(run.app), 0U) << "switching the page is no step";

    run.rename_first_page("Other");
    run.rename_first_page("One");  // reverted before the commit
    run.quiet();
    EXPECT_EQ(testing::undo_steps(run.app), 0U) << "a reverted change is no step";
}

TEST(WorkspaceHistory, TheOldestStepGoesOnceThereAre200AndANewChangeClearsRedo) {
    HistoryRun run;
    for (int i = 1; i <= 201; ++i) {
        run.rename_first_page("Name " + std::to_string(i));
        run.quiet();
    }
    EXPECT_EQ(testing::undo_steps(run.app), 200U);
    for (int i = 0; i < 200; ++i)
        run.undo();
    EXPECT_EQ(run.first_name(), "Name 1") << "the step from the first name went";
    run.undo();
    EXPECT_EQ(run.first_name(), "Name 1");

    run.redo();
    run.redo();
    EXPECT_EQ(testing::redo_steps(run.app), 198U);
    run.quiet();
    run.rename_first_page("New");
    run.quiet();
    EXPECT_EQ(testing::redo_steps(run.app), 0U);
    EXPECT_EQ(testing::undo_steps(run.app), 3U);
}

TEST(WorkspaceHistory, AStepWaitsWhileADialogIsOpenOrAnotherWindowAsks) {
    HistoryRun run;
    run.rename_first_page("Two");
    run.quiet();
    run.dialog_open = true;
    run.undo();
    EXPECT_EQ(run.first_name(), "Two");
    EXPECT_EQ(testing::undo_steps(run.app), 1U) << "the step stays to be undone";
    run.dialog_open = false;
    History::step(run.app, HistoryDirection::backward, kui::WindowHandle{run.window.id + 100});
    EXPECT_EQ(run.first_name(), "Two");
    run.undo();
    EXPECT_EQ(run.first_name(), "One");
}

TEST(WorkspaceHistory, OpeningAnotherWorkspaceLeavesNothingToUndoUntilANewChange) {
    HistoryRun run;
    run.rename_first_page("Two");
    run.quiet();
    ASSERT_EQ(testing::undo_steps(run.app), 1U);
    Workspaces::create(run.app, "Race");
    run.test_app.run_until_parked();
    EXPECT_EQ(testing::undo_steps(run.app), 0U);
    const std::string before = run.first_name();
    run.undo();
    EXPECT_EQ(run.first_name(), before);
    run.quiet();
    run.set_units(UnitSet::Imperial);
    run.quiet();
    EXPECT_EQ(testing::undo_steps(run.app), 1U);
}

// The views' settings panels commit the pending checkpoint when their edit ends, so that the
// changes before the panel stand as their own step.
TEST(WorkspaceHistory, TheViewsCommitThePendingCheckpointThroughTheirHook) {
    HistoryRun run;
    run.rename_first_page("Before the panel");
    traces::commit_history_checkpoint(run.app);
    EXPECT_EQ(testing::undo_steps(run.app), 1U);
    run.set_units(UnitSet::Imperial);
    traces::commit_history_checkpoint(run.app);
    EXPECT_EQ(testing::undo_steps(run.app), 2U);
    run.undo();
    EXPECT_EQ(run.units(), UnitSet::Metric);
    EXPECT_EQ(run.first_name(), "Before the panel");
}

// A change the program makes by itself to a page (as its detectors following the script
// library) reaches every state the history holds: it is no step, not even beside a user's edit
// still waiting for its commit, and no Undo or Redo brings back the page as it was before it.
TEST(WorkspaceHistory, AChangeTheProgramMakesToAPageIsNoStepAndEveryStateTakesIt) {
    HistoryRun run;
    run.rename_first_page("Two");
    run.quiet();
    run.add_page("b");
    run.quiet();
    run.rename_first_page("Three");  // not yet committed when the program's change comes
    int rewritten = 0;
    const auto follow = [&](const Json& record) -> std::optional<Json> {
        if (record["id"] != "a")
            return std::nullopt;
        ++rewritten;
        Json followed = record;
        followed["followed"] = true;
        return followed;
    };
    run.pages[0]["followed"] = true;
    History::rewrite_pages(run.app, follow);
    record_workspace_change(run.app);
    run.quiet();
    ASSERT_EQ(testing::undo_steps(run.app), 3U) << "the two renames and the added page";
    EXPECT_EQ(rewritten, 2) << "page a as One and as Two, each once however many states share it";

    const std::vector<std::pair<std::string, std::size_t>> back = {
        {"Two", 2}, {"Two", 1}, {"One", 1}};
    for (const auto& [name, count] : back) {
        run.undo();
        EXPECT_EQ(run.first_name(), name);
        EXPECT_EQ(run.pages.size(), count);
        EXPECT_EQ(run.pages[0]["followed"], true) << name;
    }
    for (int i = 0; i < 3; ++i)
        run.redo();
    EXPECT_EQ(run.first_name(), "Three");
    EXPECT_EQ(run.pages[0]["followed"], true);
}

}  // namespace
}  // namespace kelvanor::desk
