#include "kelvanor-desk/bridge/workspace_commit.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/navigation_feature.hpp"
#include "kelvanor-application/features/workspace_feature.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;
using testing::DeskBridgeWindow;

// The main window with three pages: "Basic Telemetry", "Second" and "Third", the first active.
struct ThreePages : DeskBridgeWindow {
    ThreePages() {
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            a.update(*root::root_of_window(handle, a), [&](root::Root& view,
                                                           kui::Context<root::Root>& cx) {
                for (const char* name : {"Second", "Third"}) {
                    PersistedTelemetryPage page;
                    page.name = name;
                    view.add_page(
                        application::write_value<application::Record<PersistedTelemetryPage>>(page),
                        window, cx);
                }
                view.layout_changed(window, cx);
            });
        });
        settle();
    }
    std::string id(std::size_t index) { return root().pages().at(index).id.to_string(); }
    std::string active_name() { return page_names().at(root().active_page()); }
};

// Writing a workspace publication also publishes the walk of its pages' library scripts under
// the same workspace revision, so a usage query or delete prompt is answered for it.
TEST(WorkspacePublication, EachWrittenPublicationPublishesItsScriptUsages) {
    ThreePages w;
    std::optional<std::uint64_t> written;
    while (auto job = w.jobs->try_pop()) {
        if (job->feature != workspace_area)
            continue;
        auto document = job->write();
        ASSERT_TRUE(document) << document.error();
        written = (*document)["revision"].get<std::uint64_t>();
    }
    ASSERT_TRUE(written) << "a workspace publication was scheduled";
    const auto index = w.script_usages->load();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->workspace_revision, *written);
    EXPECT_TRUE(index->complete);
    const auto answer =
        application::script_usage_query_result(*written, *w.script_usages, "math/missing.luau");
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["count"], 0);
}

// A page that notifies without a change of anything the workspace publication holds (a pointer
// over it, a gutter measured again) asks for no publication; a change it holds does.
TEST(WorkspacePublication, APageRedrawnUnchangedAsksForNoPublication) {
    ThreePages w;
    // Every request for a workspace publication, as the scheduler would take it.
    auto asked = std::make_shared<std::size_t>(0);
    w.app.set_global(PublicationRequests{
        .is_pending = [](std::string_view) { return false; },
        .publish = [asked](std::string_view area) { *asked += area == workspace_area ? 1 : 0; }});
    const kui::Entity<TelemetryPage> page = w.page(1);
    w.app.update(page, [](TelemetryPage&, kui::Context<TelemetryPage>& cx) { cx.notify(); });
    w.settle();
    EXPECT_EQ(*asked, 0U) << "nothing the publication holds changed";
    w.app.update(page, [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.renaming = true;
        p.commit_rename("Renamed", cx);
    });
    w.settle();
    EXPECT_GE(*asked, 1U) << "the name is published";
    EXPECT_EQ(w.document(workspace_area)["pages"][1]["name"], "Renamed");
}

// Every page command lands in the window, and the assistant's undo and redo (the recorded
// inverse and forward, prepared again from what is published then) bring back exactly what
// the window showed before and after.
TEST(WorkspaceCommit, PageCommandsChangeTheWindowAndUndoRestoresIt) {
    struct Case {
        const char* name;
        std::string operation;
        std::function<Json(ThreePages&)> arguments;
        std::vector<std::string> names_after;
        std::string active_after;
        std::function<bool(ThreePages&)> also{};
    };
    const std::vector<std::string> start = {"Basic Telemetry", "Second", "Third"};
    const std::vector<Case> cases = {
        {"select", "select_page",
         [](ThreePages& w) {
             return Json{{"target", w.id(2)}};
         },
         start, "Third"},
        {"rename",
         "rename_page",
         [](ThreePages& w) {
             return Json{{"target", w.id(1)}, {"name", " Corners "}};
         },
         {"Basic Telemetry", " Corners ", "Third"},
         "Basic Telemetry"},
        {"reorder",
         "reorder_pages",
         [](ThreePages& w) {
             return Json{{"order", {w.id(2), w.id(0), w.id(1)}}};
         },
         {"Third", "Basic Telemetry", "Second"},
         "Basic Telemetry"},
        {"configure", "configure_page",
         [](ThreePages& w) {
             return Json{{"target", w.id(0)},
                         {"settings", {{"show_sectors", false}, {"files_collapsed", true}}}};
         },
         start, "Basic Telemetry",
         [](ThreePages& w) {
             const TelemetryPage& page = w.page(0).read(w.app);
             return !page.show_sectors && page.layout.files_collapsed;
         }},
        {"batch",
         "batch",
         [](ThreePages& w) {
             return Json{{"actions",
                          {{{"operation", "rename_page"}, {"target", w.id(2)}, {"name", "Laps"}},
                           {{"operation", "select_page"}, {"target", w.id(2)}}}}};
         },
         {"Basic Telemetry", "Second", "Laps"},
         "Laps"},
    };
    for (const Case& c : cases) {
        ThreePages w;
        application::WorkspaceFeature feature;
        const std::uint64_t revision_before = workspace_revision_now(w.app);
        const auto done = w.run(feature, c.operation, c.arguments(w));
        ASSERT_TRUE(done.ok()) << c.name << ": " << done.message();
        EXPECT_TRUE(done.result->changed) << c.name;
        EXPECT_EQ(w.page_names(), c.names_after) << c.name;
        EXPECT_EQ(w.active_name(), c.active_after) << c.name;
        if (c.also) {
            EXPECT_TRUE(c.also(w)) << c.name;
        }
        EXPECT_GT(done.result->revision, revision_before) << c.name;
        EXPECT_EQ(done.result->revision, workspace_revision_now(w.app)) << c.name;

        const auto undone = w.replay(feature, c.operation, done.summary["inverse"]);
        ASSERT_TRUE(undone.ok()) << c.name << ": " << undone.message();
        EXPECT_EQ(w.page_names(), start) << c.name;
        EXPECT_EQ(w.active_name(), "Basic Telemetry") << c.name;
        EXPECT_TRUE(w.page(0).read(w.app).show_sectors) << c.name;

        const auto redone = w.replay(feature, c.operation, done.summary["forward"]);
        ASSERT_TRUE(redone.ok()) << c.name << ": " << redone.message();
        EXPECT_EQ(w.page_names(), c.names_after) << c.name;
        EXPECT_EQ(w.active_name(), c.active_after) << c.name;
    }
}

// A command prepared before the user changed the pages is refused and changes nothing; a
// rename while the user types a page's name waits for them.
TEST(WorkspaceCommit, AStaleCommandIsRefusedAndAUserRenameGoesFirst) {
    ThreePages w;
    application::WorkspaceFeature feature;
    const Json published = w.document("workspace");
    auto staged = feature.mutate_publication(
        published,
        {.feature = "workspace",
         .operation = "rename_page",
         .arguments = {
             {"expected_revision", published["revision"]}, {"target", w.id(1)}, {"name", "Late"}}});
    ASSERT_TRUE(staged);
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.update(*root::root_of_window(w.handle, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.move_page(view.pages()[2].sequence, 0, window, cx);
                 });
    });
    w.settle();
    const auto names = w.page_names();
    const auto refused = w.commit({.feature = "workspace",
                                   .operation = "rename_page",
                                   .expected_revision = published["revision"].get<std::uint64_t>(),
                                   .prepared = *staged});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "The object changed; inspect it before retrying.");
    EXPECT_EQ(w.page_names(), names);

    w.app.update(w.page(1), [](TelemetryPage& page, auto& cx) {
        page.renaming = true;
        cx.notify();
    });
    const Json now = w.document("workspace");
    auto waiting = feature.mutate_publication(
        now,
        {.feature = "workspace",
         .operation = "rename_page",
         .arguments = {
             {"expected_revision", now["revision"]}, {"target", w.id(1)}, {"name", "Waiting"}}});
    ASSERT_TRUE(waiting);
    application::UiCommitRequest request{.feature = "workspace",
                                         .operation = "rename_page",
                                         .expected_revision = now["revision"].get<std::uint64_t>(),
                                         .prepared = *waiting};
    auto reply = request.reply;
    ASSERT_EQ(w.requests->try_push(request), application::PushResult::pushed);
    w.loop->wake();
    for (int i = 0; i < 10; ++i) {
        w.test_app.run_until_parked();
        w.test_app.advance_clock(std::chrono::milliseconds(25));
    }
    EXPECT_FALSE(reply->try_pop()) << "committed while the user was renaming";
    w.app.update(w.page(1), [](TelemetryPage& page, auto& cx) {
        page.renaming = false;
        cx.notify();
    });
    std::optional<application::UiCommitResult> answer;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!answer && std::chrono::steady_clock::now() < give_up) {
        w.test_app.run_until_parked();
        answer = reply->try_pop();
        w.test_app.advance_clock(std::chrono::milliseconds(25));
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(answer);
    ASSERT_TRUE(*answer) << answer->error().message;
    EXPECT_EQ(w.page_names().at(1), "Waiting");
}

// Expanding a plot selects its page and shows the plot over the page; collapsing restores the
// page's layout; undo brings back the page and the view the user had.
TEST(NavigationCommit, ExpandAndCollapseChangeTheViewAndUndoRestoresIt) {
    ThreePages w;
    application::NavigationFeature feature;
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.update(*root::root_of_window(w.handle, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.select_page(view.pages()[1].sequence, window, cx);
                 });
    });
    w.settle();
    const TelemetryPage& first = w.page(0).read(w.app);
    ASSERT_FALSE(first.rows.empty());
    const std::string plot = first.rows.front().id.to_string();

    const auto expanded = w.run(feature, "expand", {{"target", plot}});
    ASSERT_TRUE(expanded.ok()) << expanded.message();
    EXPECT_EQ(w.active_name(), "Basic Telemetry");
    EXPECT_EQ(first.find_item_by_entity(w.app), first.rows.front().id);

    const auto collapsed = w.run(feature, "collapse", {{"target", w.id(0)}});
    ASSERT_TRUE(collapsed.ok()) << collapsed.message();
    EXPECT_FALSE(first.find_item_by_entity(w.app).has_value());

    const auto undo_collapse = w.replay(feature, "collapse", collapsed.summary["inverse"]);
    ASSERT_TRUE(undo_collapse.ok()) << undo_collapse.message();
    EXPECT_EQ(first.find_item_by_entity(w.app), first.rows.front().id);
    const auto undo_expand = w.replay(feature, "expand", expanded.summary["inverse"]);
    ASSERT_TRUE(undo_expand.ok()) << undo_expand.message();
    EXPECT_FALSE(first.find_item_by_entity(w.app).has_value());
    EXPECT_EQ(w.active_name(), "Second");

    // Once the view moved on, the recorded step no longer applies.
    const auto stale = w.replay(feature, "collapse", collapsed.summary["inverse"]);
    ASSERT_FALSE(stale.ok());
    EXPECT_EQ(stale.message(),
              "The current view changed after this action; recovery was not applied.");
}

}  // namespace
}  // namespace kelvanor::desk
