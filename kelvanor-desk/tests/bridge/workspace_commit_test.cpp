#include "kelvanor-desk/bridge/workspace_commit.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <thread>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/navigation_feature.hpp"
#include "kelvanor-application/features/workspace_feature.hpp"
#include "kelvanor-application/records/pages/page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/workspace/page_edits.hpp"
#include "kelvanor-application/scripts/scripts_feature.hpp"
#include "kelvanor-desk-model/lap_data/selected_laps.hpp"
#include "kelvanor-desk-model/state/publication_requests.hpp"
#include "kelvanor-desk-model/state/workspace_changes.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/bridge/workspace_areas.hpp"
#include "kelvanor-desk/page/page_layout_items.hpp"
#include "support/lap_fixture.hpp"
#include "ui-framework/subscription.hpp"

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

// The pages' library scripts are walked a second after the workspace last changed, under the
// revision the workspace is published with: until then a usage query is told to retry, after it
// the query is answered for that revision.
TEST(WorkspacePublication, ScriptUsagesArePublishedASecondAfterTheWorkspaceSettles) {
    ThreePages w;
    const auto query = [&] {
        return application::script_usage_query_result(workspace_revision_now(w.app),
                                                      *w.script_usages, "math/missing.luau");
    };
    ASSERT_FALSE(query());
    EXPECT_EQ(query().error().code, application::ErrorCode::busy);

    w.test_app.advance_clock(script_usage_delay);
    w.settle();
    const auto index = w.script_usages->load();
    ASSERT_TRUE(index);
    EXPECT_EQ(index->workspace_revision, workspace_revision_now(w.app));
    EXPECT_EQ(index->workspace_revision, workspace_document_now(w.app)["revision"]);
    EXPECT_TRUE(index->complete);
    const auto answer = query();
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["count"], 0);
}

// The pages the window opened with are walked at once, not a second later: a usage query is
// answered for the first revision without waiting for the workspace to settle.
TEST(WorkspacePublication, ThePagesTheWindowOpensWithAreWalkedAtOnce) {
    DeskBridgeWindow w;
    const auto index = w.script_usages->load();
    ASSERT_TRUE(index) << "no walk before the quiet second";
    EXPECT_EQ(index->workspace_revision, workspace_revision_now(w.app));
    EXPECT_TRUE(application::script_usage_query_result(workspace_revision_now(w.app),
                                                       *w.script_usages, "math/missing.luau"));
}

// Edits of a page in quick succession are walked once, a second after the last of them; a plot
// singled out on a page changes the workspace and layout revisions, so the usages are being
// updated until a walk for that revision has run, for the assistant's usage query too; a change
// of the page's content made without its change event is walked as well.
TEST(WorkspacePublication, ABurstOfPageEditsIsWalkedOnceAfterTheLast) {
    ThreePages w;
    w.test_app.advance_clock(script_usage_delay);
    w.settle();
    const auto settled = w.script_usages->load();
    ASSERT_TRUE(settled);
    const auto rename = [&](const char* name) {
        w.app.update(w.page(1), [&](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
            p.renaming = true;
            p.commit_rename(name, cx);
            p.renaming = false;
        });
        w.settle();
    };
    const auto query = [&] {
        return application::script_usage_query_result(workspace_revision_now(w.app),
                                                      *w.script_usages, "math/missing.luau");
    };
    const std::uint64_t layout_before = w.root().layout_revision();
    rename("Edited once");
    EXPECT_EQ(w.root().layout_revision(), layout_before + 1) << "an edit changes the layout";
    w.test_app.advance_clock(std::chrono::milliseconds(500));
    w.settle();
    rename("Edited twice");
    ASSERT_FALSE(query());
    EXPECT_EQ(query().error().message,
              "The workspace changed; its script usage metadata is being updated.");
    w.test_app.advance_clock(std::chrono::milliseconds(900));
    w.settle();
    EXPECT_EQ(w.script_usages->load(), settled) << "the first edit's walk was dropped";
    w.test_app.advance_clock(std::chrono::milliseconds(100));
    w.settle();
    const auto walked = w.script_usages->load();
    ASSERT_NE(walked, settled);
    EXPECT_EQ(walked->workspace_revision, workspace_revision_now(w.app));
    ASSERT_TRUE(query()) << query().error().message;

    EXPECT_EQ(w.root().layout_revision(), layout_before + 2);
    const std::uint64_t before = workspace_revision_now(w.app);
    ASSERT_FALSE(w.page(0).read(w.app).rows.empty());
    w.app.update(w.page(0), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.selected_item = p.rows.front().view_id();
        cx.emit(PageChanged{.target_changed = true});
        cx.notify();
    });
    w.settle();
    EXPECT_GT(workspace_revision_now(w.app), before);
    EXPECT_EQ(w.root().layout_revision(), layout_before + 3) << "a plot singled out is counted";
    const application::ScriptsFeature scripts({.library_root = w.folder.path(),
                                               .tracker = w.tracker,
                                               .request_library_refresh = {},
                                               .analysis = std::nullopt,
                                               .usages = w.script_usages});
    const auto asked = [&] {
        const auto snapshot = std::make_shared<const application::PublishedSnapshot>(w.published());
        return scripts.read_published("usages", Json(), snapshot, {{"path", "math/missing.luau"}});
    };
    for (const auto& answer : {query(), asked()}) {
        ASSERT_FALSE(answer) << "answered from the walk of an older revision";
        EXPECT_EQ(answer.error().code, application::ErrorCode::busy);
        EXPECT_EQ(answer.error().message,
                  "The workspace changed; its script usage metadata is being updated.");
    }
    w.test_app.advance_clock(script_usage_delay);
    w.settle();
    ASSERT_NE(w.script_usages->load(), walked);
    EXPECT_EQ(w.script_usages->load()->workspace_revision, workspace_revision_now(w.app));
    EXPECT_TRUE(query()) << query().error().message;
    const auto answer = asked();
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_EQ((*answer)["workspace_revision"], workspace_revision_now(w.app));

    // A command's change of a page comes without the page's change event, and is walked too.
    w.app.update(w.page(1), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.name = "Renamed by a command";
        cx.notify();
    });
    w.settle();
    ASSERT_FALSE(query());
    w.test_app.advance_clock(script_usage_delay);
    w.settle();
    ASSERT_TRUE(query()) << query().error().message;
    EXPECT_EQ(w.script_usages->load()->workspace_revision, workspace_revision_now(w.app));
}

// Each page's entry in the root view holds the page as it last changed: an edit replaces its
// summary and its saved form, singling out a plot replaces only its summary, and the other
// pages' entries keep theirs. A page the root no longer lists changes nothing, and the walk of
// the library scripts reads the pages from the entries, a page added to the list with them.
TEST(WorkspacePublication, TheRootsEntriesHoldEachPageAsItLastChanged) {
    ThreePages w;
    const auto entry = [&](std::size_t index) -> const root::PageEntry& {
        return w.root().pages().at(index);
    };
    for (std::size_t index = 0; index < 3; ++index) {
        ASSERT_TRUE(entry(index).page_snapshot && entry(index).gated_data);
        EXPECT_EQ(entry(index).page_snapshot->id, entry(index).id);
        EXPECT_EQ(entry(index).gated_data->whole()["id"], w.id(index));
    }
    EXPECT_EQ(entry(1).gated_data->whole()["name"], "Second");
    const auto notified = std::make_shared<int>(0);
    w.app
        .observe(*root::root_of_window(w.handle, w.app),
                 [notified](const kui::Entity<root::Root>&, kui::App&) { ++*notified; })
        .detach();

    // The handles alone: a copy of an entry would keep its page's token alive.
    const auto first_snapshot = entry(0).page_snapshot;
    const auto first_data = entry(0).gated_data;
    const auto third_snapshot = entry(2).page_snapshot;
    const std::uint64_t third_sequence = entry(2).sequence;
    const auto second_data = entry(1).gated_data;
    w.app.update(w.page(1), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.renaming = true;
        p.commit_rename("Renamed", cx);
    });
    w.settle();
    EXPECT_GE(*notified, 1);
    EXPECT_NE(entry(1).gated_data, second_data);
    EXPECT_EQ(entry(1).gated_data->whole()["name"], "Renamed");
    EXPECT_EQ(entry(1).page_snapshot->name, "Renamed");
    EXPECT_EQ(second_data->whole()["name"], "Second") << "a replaced form is never changed";
    EXPECT_EQ(entry(0).gated_data, first_data);
    EXPECT_EQ(entry(2).page_snapshot, third_snapshot);

    // Singled out by the page's change event alone, with no redraw of the page.
    ASSERT_FALSE(w.page(0).read(w.app).rows.empty());
    ASSERT_FALSE(first_snapshot->expanded);
    w.app.update(w.page(0), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.selected_item = p.rows.front().view_id();
        cx.emit(PageChanged{.target_changed = true});
    });
    w.settle();
    EXPECT_NE(entry(0).page_snapshot, first_snapshot);
    EXPECT_TRUE(entry(0).page_snapshot->expanded);
    EXPECT_EQ(entry(0).gated_data, first_data);

    const kui::Entity<TelemetryPage> gone = w.page(2);
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.update(*root::root_of_window(w.handle, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.remove_page(third_sequence, window, cx);
                 });
    });
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 2U);
    w.test_app.advance_clock(script_usage_delay);
    w.settle();
    const auto query = [&](const char* script) {
        return application::script_usage_query_result(workspace_revision_now(w.app),
                                                      *w.script_usages, script);
    };
    ASSERT_TRUE(query("events/first.luau")) << query("events/first.luau").error().message;
    *notified = 0;
    const std::uint64_t layout = w.root().layout_revision();
    w.app.update(gone, [](TelemetryPage&, kui::Context<TelemetryPage>& cx) {
        cx.emit(PageChanged{.target_changed = false});
    });
    w.settle();
    EXPECT_EQ(*notified, 0);
    EXPECT_EQ(w.root().layout_revision(), layout);
    EXPECT_TRUE(query("events/first.luau")) << "nothing waits for a walk";
    // Singling out another item is counted and published even for a page no longer listed; the
    // pages' content is unchanged, so their library scripts are not walked again.
    ASSERT_FALSE(w.scheduler->is_pending(workspace_area));
    w.app.update(gone, [](TelemetryPage&, kui::Context<TelemetryPage>& cx) {
        cx.emit(PageChanged{.target_changed = true});
    });
    EXPECT_TRUE(w.scheduler->is_pending(workspace_area)) << "the workspace is published";
    w.settle();
    EXPECT_GE(*notified, 1);
    EXPECT_EQ(w.root().layout_revision(), layout + 1);
    ASSERT_EQ(w.root().pages().size(), 2U);
    EXPECT_TRUE(query("events/first.luau")) << "nothing waits for a walk";

    // A page added with a detector that names its library file is walked from its entry.
    Json detectors_page = application::write_value<application::Record<PersistedTelemetryPage>>(
        w.page(0).read(w.app).to_persisted(w.app));
    detectors_page["name"] = "Detectors";
    detectors_page["events"]["detectors"].push_back(
        {{"id", application::Uuid::random_v4().to_string()},
         {"script_name", "events/first.luau"},
         {"arguments", Json::object()},
         {"script",
          {{"name", "first"},
           {"description", ""},
           {"unit", "None"},
           {"source", "return {}"},
           {"file_name", "events/first.luau"},
           {"args", Json::object()}}},
         {"enabled", true}});
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.update(*root::root_of_window(w.handle, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.add_page(detectors_page, window, cx);
                     view.layout_changed(window, cx);
                 });
    });
    w.settle();
    ASSERT_EQ(w.root().pages().size(), 3U);
    ASSERT_TRUE(entry(2).gated_data);
    EXPECT_FALSE(entry(2).gated_data->whole()["events"]["detectors"].empty());
    w.test_app.advance_clock(script_usage_delay);
    w.settle();
    const auto found = query("events/first.luau");
    ASSERT_TRUE(found) << found.error().message;
    EXPECT_EQ((*found)["count"], 1) << *found;
}

// The configuration index is written with the publication, away from the UI thread: the
// revision the UI thread reads is the published one, and the published index finds the same
// objects as the document the UI thread's commands read.
TEST(WorkspacePublication, TheConfigurationIndexIsWrittenWithThePublication) {
    ThreePages w;
    while (w.jobs->try_pop()) {
    }
    // A publication taken of the workspace as it stands now; the pump yields after each step.
    request_workspace_areas(w.app);
    for (int turn = 0; turn < 100 && w.scheduler->is_pending(workspace_area); ++turn) {
        (void)w.scheduler->run_pump();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::optional<PreparedPublication> workspace;
    while (auto job = w.jobs->try_pop())
        if (job->feature == workspace_area)
            workspace = std::move(*job);
    ASSERT_TRUE(workspace) << "a workspace publication was scheduled";
    const Json now = workspace_document_now(w.app);
    application::PublicationUpdate published;
    std::thread service([&] { published = finish_publication(std::move(*workspace)); });
    service.join();
    ASSERT_TRUE(published.document.contains("configuration_index"));
    EXPECT_FALSE(published.document["configuration_index"].empty());
    EXPECT_EQ(published.document["configuration_index"], now["configuration_index"]);
    EXPECT_EQ(published.document["revision"], workspace_revision_now(w.app));
    EXPECT_EQ(published.document["revision"], now["revision"]);
}

// With the assistant's access off no publication walks the pages, yet the program's own delete
// prompt is answered for the workspace as it is now, its usages counted.
TEST(WorkspacePublication, TheDeletePromptCountsUsagesWithoutTheAssistantsPublications) {
    ThreePages w;
    w.tracker->set_assistant_access(false);
    w.app.update(w.page(1), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.renaming = true;
        p.commit_rename("Renamed", cx);
    });
    w.settle();
    // The walk runs on the background executor; its answer comes back to this thread.
    auto asking = script_delete_confirmation(w.app, "math/missing.luau", "abc");
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!asking.is_ready() && std::chrono::steady_clock::now() < give_up)
        w.test_app.run_until_parked();
    ASSERT_TRUE(asking.is_ready());
    const auto* prompt = &asking.result();
    ASSERT_TRUE(*prompt) << prompt->error().message;
    EXPECT_NE((*prompt)->find("No usages in the open workspace."), std::string::npos) << **prompt;
    EXPECT_NE((*prompt)->find("Open-workspace revision: " +
                              std::to_string(workspace_revision_now(w.app))),
              std::string::npos)
        << **prompt;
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

// The record lists the revision, then the pages, the active page, the versions and the index;
// each page only its summary's members (its saved record is no part of the record); the
// revision stays while a page only notifies (its saved form made again, the same), and rises by
// one with a change of a page.
TEST(WorkspacePublication, TheRevisionRisesOnlyWithTheContent) {
    ThreePages w;
    const Json first = w.document(workspace_area);
    std::vector<std::string> keys;
    for (const auto& member : first.items())
        keys.push_back(member.key());
    EXPECT_EQ(keys,
              (std::vector<std::string>{"revision", "pages", "active_page", "contract_version",
                                        "skill_version", "configuration_index"}));
    EXPECT_EQ(first["active_page"], w.id(0));
    EXPECT_EQ(first["contract_version"], 1);
    EXPECT_EQ(first["skill_version"], "1.4.0");
    for (const Json& page : first["pages"]) {
        keys.clear();
        for (const auto& member : page.items())
            keys.push_back(member.key());
        EXPECT_EQ(keys,
                  (std::vector<std::string>{"id", "name", "rows", "settings", "items",
                                            "configurations", "empty_configuration", "expanded"}));
    }
    EXPECT_EQ(first["pages"][1]["name"], "Second");

    w.app.update(w.page(1), [](TelemetryPage&, kui::Context<TelemetryPage>& cx) { cx.notify(); });
    w.settle();
    EXPECT_EQ(w.document(workspace_area)["revision"], first["revision"]) << "nothing changed";
    EXPECT_EQ(workspace_revision_now(w.app), first["revision"]);

    w.app.update(w.page(1), [](TelemetryPage& p, kui::Context<TelemetryPage>& cx) {
        p.renaming = true;
        p.commit_rename("Renamed", cx);
        p.renaming = false;
    });
    w.settle();
    EXPECT_EQ(workspace_revision_now(w.app), first["revision"].get<std::uint64_t>() + 1);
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

// A command prepared before the user changed the pages is refused and changes nothing, and so
// is a rename while the user types the page's name.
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
                     view.duplicate_page(view.pages()[2].sequence, window, cx);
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
    auto typing = feature.mutate_publication(
        now,
        {.feature = "workspace",
         .operation = "rename_page",
         .arguments = {
             {"expected_revision", now["revision"]}, {"target", w.id(1)}, {"name", "Typing"}}});
    ASSERT_TRUE(typing);
    const auto while_typing = w.commit({.feature = "workspace",
                                        .operation = "rename_page",
                                        .expected_revision = now["revision"].get<std::uint64_t>(),
                                        .prepared = *typing});
    ASSERT_FALSE(while_typing) << "renamed while the user was typing its name";
    EXPECT_EQ(while_typing.error().code, application::ErrorCode::conflict);
    EXPECT_EQ(while_typing.error().message,
              "A page changed or is being edited. Inspect it before retrying.");
    EXPECT_EQ(w.page_names(), names);
    EXPECT_TRUE(w.page(1).read(w.app).renaming) << "the user's rename goes on";
}

// A batch of edits the pages take without moving (a recorded patch of a setting to the value it
// holds) still counts as one change: the revision rises by one, and a page redrawn after it
// keeps that revision.
TEST(WorkspaceCommit, ABatchThatMovesNothingStillRaisesTheRevisionByOne) {
    namespace ws = application::records::workspace;
    ThreePages w;
    const application::WorkspaceFeature feature;
    const std::uint64_t before = w.document(workspace_area)["revision"].get<std::uint64_t>();
    ASSERT_TRUE(w.page(1).read(w.app).show_sectors);
    const ws::PageSettingsPatch shown{.show_sectors = true};
    const ws::PageEdit same{ws::ConfigureEdit{
        .target = *application::parse_uuid(w.id(1)), .before = shown, .after = shown}};
    const auto done = w.replay(feature, "configure_page", ws::PageEdits::write({same}));
    ASSERT_TRUE(done.ok()) << done.message();
    EXPECT_TRUE(done.result->changed);
    EXPECT_EQ(done.result->revision, before + 1);
    EXPECT_TRUE(w.page(1).read(w.app).show_sectors);
    EXPECT_EQ(w.document(workspace_area)["revision"], before + 1);

    w.app.update(w.page(1), [](TelemetryPage&, kui::Context<TelemetryPage>& cx) { cx.notify(); });
    w.settle();
    EXPECT_EQ(workspace_revision_now(w.app), before + 1) << "a redraw is no change";
}

// An analysis link moves the window to its page and shows its plot expanded; what it names that
// is gone, or that a link cannot name, is refused and nothing moves.
TEST(AnalysisLink, OpensItsPageAndPlotAndRefusesWhatIsGone) {
    namespace cl = application::records::context_links;
    ThreePages w;
    const auto open = [&](const cl::ViewLink& link) {
        std::optional<std::expected<bool, application::ApplicationError>> outcome;
        (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
            outcome = open_analysis_link(link, window, a);
        });
        w.settle();
        return *outcome;
    };
    const auto first = *application::parse_uuid(w.id(0));
    std::optional<application::Uuid> axis;
    const auto items = page_layout_items(w.page(0).read(w.app), w.app);
    ASSERT_TRUE(items);
    for (const LayoutItem& item : *items)
        if (item.kind == application::records::layout::LayoutKind::axis)
            axis = item.id;
    ASSERT_TRUE(axis);
    const std::string missing_text =
        "The outings required by this link are no longer loaded. Load the outings and create a "
        "new link.";
    const application::Uuid source = application::Uuid::random_v4();
    struct Case {
        const char* name;
        cl::ViewLink link;
        std::string message;
    };
    const std::vector<Case> refusals = {
        {"nil page",
         {.sources = {}, .page = {}, .target = std::nullopt},
         "Invalid analysis link. Use a link created by Kelvanor for an existing page, plot or "
         "widget."},
        {"gone page",
         {.sources = {}, .page = application::Uuid::random_v4(), .target = std::nullopt},
         "This analysis page is no longer in the workspace."},
        {"an axis",
         {.sources = {}, .page = first, .target = axis},
         "The linked plot or widget is no longer in this page."},
        {"outing not loaded",
         {.sources = {source}, .page = first, .target = std::nullopt},
         missing_text},
    };
    for (const Case& c : refusals) {
        const auto refused = open(c.link);
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
        EXPECT_EQ(w.active_name(), "Basic Telemetry") << c.name;
    }
    const auto missing = open({.sources = {source}, .page = first, .target = std::nullopt});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().details.at("missing_sources"), Json::array({source.to_string()}));

    const auto to_third =
        open({.sources = {}, .page = *application::parse_uuid(w.id(2)), .target = std::nullopt});
    ASSERT_TRUE(to_third) << to_third.error().message;
    EXPECT_TRUE(*to_third);
    EXPECT_EQ(w.active_name(), "Third");
    const TelemetryPage& page = w.page(0).read(w.app);
    const application::Uuid plot = page.rows.front().id;
    const auto to_plot = open({.sources = {}, .page = first, .target = plot});
    ASSERT_TRUE(to_plot) << to_plot.error().message;
    EXPECT_EQ(w.active_name(), "Basic Telemetry");
    EXPECT_EQ(page.find_item_by_entity(w.app), plot);
}

// The view's commands keep their own undo: the page they show is no step of the workspace's
// history and no reason to save it, and a lap's video shown full screen stays so, also when the
// command changes nothing.
TEST(NavigationCommit, ShowingAPageForAViewMakesNoWorkspaceStepAndKeepsAFullScreenVideo) {
    ThreePages w;
    application::NavigationFeature feature;
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.update(*root::root_of_window(w.handle, a),
                 [&](root::Root& view, kui::Context<root::Root>& cx) {
                     view.select_page(view.pages()[1].sequence, window, cx);
                 });
    });
    w.settle();
    int recorded = 0;
    w.app.set_global(WorkspaceChangeRecorder{[&](kui::App&) { ++recorded; }});
    auto selection = w.app.global<SelectedLapsEntity>().entity;
    const testing::FixtureOuting outing = testing::make_outing(w.app, "amg", {11, 12});
    w.app.update(selection, [&](SelectedLaps& laps, SelectionContext& cx) {
        select_lap(laps, cx, outing.handle(1), ChangeOrigin{0});
        set_fullscreen_lap(laps, cx, outing.handle(1));
    });
    w.settle();
    const std::string plot = w.page(0).read(w.app).rows.front().id.to_string();
    const std::uint64_t revision = workspace_revision_now(w.app);

    const auto expanded = w.run(feature, "expand", {{"target", plot}});
    ASSERT_TRUE(expanded.ok()) << expanded.message();
    EXPECT_EQ(w.active_name(), "Basic Telemetry");
    EXPECT_TRUE(expanded.result->changed);
    EXPECT_GT(expanded.result->revision, revision);
    EXPECT_EQ(recorded, 0) << "a step of the workspace history";
    EXPECT_TRUE(selection.read(w.app).fullscreen);

    const auto again = w.run(feature, "expand", {{"target", plot}});
    ASSERT_TRUE(again.ok()) << again.message();
    EXPECT_FALSE(again.result->changed);
    EXPECT_EQ(again.result->revision, expanded.result->revision);
    EXPECT_EQ(recorded, 0);
    EXPECT_TRUE(selection.read(w.app).fullscreen) << "nothing changed, yet full screen ended";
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

    // A text field elsewhere holds the keyboard; the expanded view takes it to the pages.
    const kui::FocusHandle field;
    auto focus_field = [&] {
        (void)w.app.update_window(w.handle,
                                  [&](kui::Window& window, kui::App&) { window.focus(field); });
    };
    auto pages_focused = [&] {
        bool focused = false;
        (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App&) {
            focused = w.root().page_has_focus(window, w.app);
        });
        return focused;
    };
    focus_field();
    const auto expanded = w.run(feature, "expand", {{"target", plot}});
    ASSERT_TRUE(expanded.ok()) << expanded.message();
    EXPECT_EQ(w.active_name(), "Basic Telemetry");
    EXPECT_EQ(first.find_item_by_entity(w.app), first.rows.front().id);
    EXPECT_TRUE(pages_focused());
    // Expanding the view already expanded changes nothing, redraws nothing and leaves the
    // keyboard where it is.
    focus_field();
    int page_redraws = 0;
    {
        kui::Subscription watching = w.app.observe(
            w.page(0), [&](const kui::Entity<TelemetryPage>&, kui::App&) { ++page_redraws; });
        const auto again = w.run(feature, "expand", {{"target", plot}});
        ASSERT_TRUE(again.ok()) << again.message();
    }
    EXPECT_EQ(page_redraws, 0);
    EXPECT_FALSE(pages_focused());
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

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Uuid;
namespace pg = application::records::pages;

// The main window with "Basic Telemetry" (which has rows) and an empty page "Empty", the first
// active.
struct EmptyPageWindow : DeskBridgeWindow {
    EmptyPageWindow() {
        add_page_change_adapter(app);
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            a.update(*root::root_of_window(handle, a), [&](root::Root& view,
                                                           kui::Context<root::Root>& cx) {
                PersistedTelemetryPage page;
                page.name = "Empty";
                view.add_page(
                    application::write_value<application::Record<PersistedTelemetryPage>>(page),
                    window, cx);
                view.layout_changed(window, cx);
            });
        });
        settle();
    }

    std::vector<Uuid> order() {
        std::vector<Uuid> ids;
        for (const root::PageEntry& entry : root().pages())
            ids.push_back(entry.id);
        return ids;
    }
    // The removal of the empty page, as the command would record it now.
    pg::PageChange removal() {
        const TelemetryPage& empty = page(1).read(app);
        return {.page = {.id = empty.id, .name = empty.name, .settings = {}},
                .insert = false,
                .before_order = order(),
                .after_order = {order().front()},
                .before_active = order().front(),
                .after_active = order().front()};
    }
    // A new empty page put first and selected.
    pg::PageChange first_page_insert() {
        pg::PageChange change{.page = {.id = Uuid::random_v4(), .name = "New", .settings = {}},
                              .insert = true,
                              .before_order = order(),
                              .after_order = order(),
                              .before_active = order().front(),
                              .after_active = std::nullopt};
        change.after_order.insert(change.after_order.begin(), change.page.id);
        change.after_active = change.page.id;
        return change;
    }
    application::UiCommitResult commit_change(std::optional<pg::PageChange> change,
                                              std::uint64_t revision) {
        application::StagedChange staged{.summary = Json::object(), .attached = {}};
        if (change)
            staged.attached =
                application::Payload::of(std::make_shared<const pg::PageChange>(*change));
        return commit({.feature = "pages",
                       .operation = change && change->insert ? "create" : "remove_empty",
                       .expected_revision = revision,
                       .prepared = std::move(staged)});
    }
};

// A page creation or removal lands when the list is as it read it; each thing that moved since
// gets its own refusal, and a refused change leaves the pages as they were.
TEST(PageChangeCommit, EachFailedCheckHasItsOwnRefusalAndChangesNothing) {
    struct Case {
        const char* name;
        std::function<std::optional<pg::PageChange>(EmptyPageWindow&)> change;
        ErrorCode code;
        std::string message;
        std::function<void(EmptyPageWindow&)> before_commit{};
        std::int64_t revision_offset = 0;
    };
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"stale revision",
         [](auto& w) { return w.removal(); },
         ErrorCode::conflict,
         "The object changed; inspect it before retrying.",
         {},
         -1},
        // Refused before its revision is looked at: it was read from no published page list.
        {"no preparation", [](auto&) { return std::nullopt; }, ErrorCode::unavailable,
         "A coherent page configuration has not been published yet."},
        {"no preparation at a stale revision",
         [](auto&) { return std::nullopt; },
         ErrorCode::unavailable,
         "A coherent page configuration has not been published yet.",
         {},
         -1},
        {"order moved",
         [](auto& w) {
             auto change = w.removal();
             std::swap(change.before_order[0], change.before_order[1]);
             return change;
         },
         ErrorCode::conflict, "Page order or selection changed."},
        {"page missing from the order",
         [](auto& w) {
             auto change = w.first_page_insert();
             change.before_order.pop_back();
             return change;
         },
         ErrorCode::conflict, "Page order or selection changed."},
        {"selection moved",
         [](auto& w) {
             auto change = w.removal();
             change.before_active = change.before_order[1];
             return change;
         },
         ErrorCode::conflict, "Page order or selection changed."},
        {"insert of a listed page",
         [](auto& w) {
             auto change = w.first_page_insert();
             change.page.id = change.before_order[1];
             return change;
         },
         ErrorCode::conflict, "The page cannot be inserted into this workspace."},
        {"removal of a gone page",
         [](auto& w) {
             auto change = w.removal();
             change.page.id = Uuid::random_v4();
             return change;
         },
         ErrorCode::not_found, "Page no longer exists."},
        {"removal of a renamed page",
         [](auto& w) {
             auto change = w.removal();
             change.page.name = "Earlier";
             return change;
         },
         ErrorCode::conflict, "The page contains new content or changed settings."},
        {"removal of a page with rows",
         [](auto& w) {
             auto change = w.removal();
             change.page.id = change.before_order[0];
             change.page.name = w.page(0).read(w.app).name;
             change.after_order = {change.before_order[1]};
             return change;
         },
         ErrorCode::conflict, "The page contains new content or changed settings."},
        {"removal of a page whose width is not a number", [](auto& w) { return w.removal(); },
         ErrorCode::conflict, "The page contains new content or changed settings.",
         [nan](auto& w) {
             w.app.update(w.page(1), [nan](TelemetryPage& page, auto&) {
                 page.layout.column_widths_rems[1] = nan;
             });
         }},
        {"removal of a page being renamed", [](auto& w) { return w.removal(); },
         ErrorCode::conflict, "The page contains new content or changed settings.",
         [](auto& w) {
             w.app.update(w.page(1), [](TelemetryPage& page, auto&) { page.renaming = true; });
         }},
    };
    for (const Case& c : cases) {
        EmptyPageWindow w;
        auto change = c.change(w);
        if (c.before_commit)
            c.before_commit(w);
        const auto names = w.page_names();
        const auto revision = workspace_revision_now(w.app);
        const auto refused = w.commit_change(
            change,
            static_cast<std::uint64_t>(static_cast<std::int64_t>(revision) + c.revision_offset));
        ASSERT_FALSE(refused) << c.name;
        EXPECT_EQ(refused.error().code, c.code) << c.name;
        EXPECT_EQ(refused.error().message, c.message) << c.name;
        EXPECT_EQ(w.page_names(), names) << c.name;
        EXPECT_EQ(workspace_revision_now(w.app), revision) << c.name;
    }
}

// A new page whose place in the new order is 0 becomes the first tab and the selected one; an
// empty page as the removal recorded it is taken away.
TEST(PageChangeCommit, AnInsertTakesItsPlaceInTheOrderAndARemovalOfAnEmptyPageLands) {
    EmptyPageWindow w;
    const auto inserted = w.commit_change(w.first_page_insert(), workspace_revision_now(w.app));
    ASSERT_TRUE(inserted) << inserted.error().message;
    EXPECT_EQ(w.page_names(), (std::vector<std::string>{"New", "Basic Telemetry", "Empty"}));
    EXPECT_EQ(w.root().active_page(), 0U);

    EmptyPageWindow other;
    const auto removed = other.commit_change(other.removal(), workspace_revision_now(other.app));
    ASSERT_TRUE(removed) << removed.error().message;
    EXPECT_EQ(other.page_names(), (std::vector<std::string>{"Basic Telemetry"}));
}

}  // namespace
}  // namespace kelvanor::desk
