// The action column of a collection row: a running download's bar and Cancel, and Import, which
// only a local copy keeps while the cloud cannot be used.

#include "kelvanor-desk/orsolt_cloud/cloud_resource_action.hpp"
#include "kelvanor-desk/orsolt_cloud/cloud_runtime_reports.hpp"

#include "browser_fixture.hpp"
#include "support/screenshot.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/view.hpp"

#include <gtest/gtest.h>

namespace kelvanor::desk {
namespace {

// The id serves as the name and the single cell too, so a row is fully told by one short string
// and a test can match what is shown against the id it passed.
CloudResourceRow lap_row(std::string id) {
    return {.kind = ManagedResourceKind::Lap, .id = id, .name = id, .cells = {id}};
}

// The action cells of the given rows, one under the other.
struct ActionsView {
    // Both members are read again at each render: the rows are fixed when the view is made, while
    // the cloud's state comes from the entity, so a change to that state shows in the cells
    // without a new view.
    OrsoltCloudEntity cloud;
    std::vector<CloudResourceRow> rows;
    kui::AnyElement render(kui::Window& window, kui::Context<ActionsView>& cx) {
        auto column = kui::div().flex().flex_col().gap(kui::px(8)).p(kui::px(8));
        // The state is read once for the whole column, so both rows are drawn from the same state.
        const OrsoltCloud& state = cloud.read(cx.app());
        for (const CloudResourceRow& row : rows)
            column.child(render_cloud_resource_action(cloud, state, "lap", row, window, cx.app()));
        return kui::into_any(std::move(column));
    }
};

// Two rows make the contrast these tests need: "held" has a managed copy in the store and
// "cloud-only" has none. Their order matters, since the tests find the buttons by index: 0 is the
// local copy's, 1 the cloud's.
struct ActionCell : testing::BrowserFixture {
    // The base fixture is constructed before this member, so its cloud entity is there to be
    // handed to the view.
    kui::Entity<ActionsView> view =
        w.app.new_entity_with(ActionsView{cloud, {lap_row("held"), lap_row("cloud-only")}});
    ActionCell() {
        add(key(ManagedResourceKind::Lap, "held"));
        orsolt::ui::Root::update(
            w.window, w.app,
            [&](orsolt::ui::Root& root, kui::Window& win, kui::Context<orsolt::ui::Root>& cx) {
                // The builder reaches the view through the fixture, so the fixture has to live as
                // long as the dialog stays open.
                root.open_dialog(
                    [this](orsolt::ui::Dialog d, kui::Window&, kui::App&) {
                        d.children.push_back(kui::into_any(
                            kui::div().w(kui::px(300)).child(kui::to_any_view(view))));
                        return d;
                    },
                    win, cx);
            });
    }
    // Settles the window before it looks, so the nodes tell of the latest change. The pointers go
    // into the window's own list; after a click or a state change a test asks again instead of
    // keeping the old ones. An empty label matches any node of the role.
    std::vector<const kui::Window::AccessNode*> nodes(kui::AccessRole role,
                                                      std::string_view label = {}) {
        w.settle();
        std::vector<const kui::Window::AccessNode*> found;
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == role && (label.empty() || node.info.label.view() == label))
                found.push_back(&node);
        return found;
    }
    // Starts a download of `id` as the browser does, with `done` of `total` bytes fetched.
    std::uint64_t downloading(std::string id, std::uint64_t done, std::uint64_t total) {
        // The import gives the new operation's number as last_upload_id, and that number is the
        // key of its entry in running_downloads. The lookup with at() throws if the import started
        // no download, so a wrong set-up fails here and not in a later check.
        std::uint64_t operation = 0;
        run([&](OrsoltCloud& c, auto& cx) {
            c.import_cloud_resource(lap_row(id), cx);
            operation = c.last_upload_id;
            RunningDownload& running = c.running_downloads.at(operation);
            // The progress is written straight into the state, which lets a test choose byte
            // counts that need not make sense, such as 300 of 200.
            running.stage = "Downloading\u2026";
            running.done_bytes = done;
            running.total_bytes = total;
        });
        return operation;
    }
};

// The percentage is done over total: 50 of 200 gives 25, and 300 of 200 would give 150 but is held
// at 100. A total of 0 gives 0 rather than a division by nothing.
TEST_F(ActionCell, ARunningDownloadsBarShowsItsShareClampedAndNothingWhileTheTotalIsUnknown) {
    struct Case {
        const char* name;
        std::uint64_t done;
        std::uint64_t total;
        double percent;
    };
    for (const Case& c : {Case{"total unknown", 500, 0, 0}, Case{"a quarter", 50, 200, 25},
                          Case{"past the total", 300, 200, 100}}) {
        const std::uint64_t operation = downloading("cloud-only", c.done, c.total);
        const auto bars = nodes(kui::AccessRole::progress_bar);
        ASSERT_EQ(bars.size(), 1U) << c.name;
        EXPECT_EQ(bars[0]->info.numeric_value, c.percent) << c.name;
        EXPECT_EQ(nodes(kui::AccessRole::label, "Downloading\u2026").size(), 1U) << c.name;
        // The download is ended by hand. Its number is a key in both maps, so both entries go, or
        // the next case would find two bars instead of one.
        change([&](OrsoltCloud& s) {
            s.running_downloads.erase(operation);
            s.running_uploads.erase(operation);
        });
        // The store keeps marks of its own for a download in progress; they go as well, so the
        // next case can import the same lap from a fresh start.
        w.app.update(store, [](ManagedDownloads& s, kui::Context<ManagedDownloads>&) {
            s.in_progress.clear();
            s.in_progress_status.clear();
        });
    }
}

TEST_F(ActionCell, CancelIsOffOnceCancellingHasBeenAsked) {
    const std::uint64_t operation = downloading("cloud-only", 10, 100);
    auto cancel = nodes(kui::AccessRole::button, "Cancel");
    ASSERT_EQ(cancel.size(), 1U);
    EXPECT_FALSE(cancel[0]->info.state.disabled);
    EXPECT_TRUE(testing::save_screenshot(w.window, w.app, "cloud_download_cell.png"));
    ASSERT_TRUE(w.click("Cancel"));
    // Downloads share running_uploads with the uploads: the entry is the job's cancel flag, and
    // the click sets it.
    EXPECT_TRUE(state().running_uploads.at(operation)->load()) << "the job is told to stop";
    cancel = nodes(kui::AccessRole::button, "Cancel");
    ASSERT_EQ(cancel.size(), 1U);
    EXPECT_TRUE(cancel[0]->info.state.disabled);
    EXPECT_EQ(nodes(kui::AccessRole::label, "Cancelling\u2026").size(), 1U);

    // The runtime's progress reported after the cancel changes nothing the row shows.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        // This late report says 90 of 100 bytes. Were it applied, the bar would jump from 10 to 90
        // and the stage would read "Downloading" again.
        apply_runtime_report(c,
                             CloudJobEvent(JobProgress{.operation = operation,
                                                       .text = "Downloading\u2026",
                                                       .per_mille = 900,
                                                       .done_bytes = 90,
                                                       .total_bytes = 100}),
                             cx);
    });
    EXPECT_EQ(nodes(kui::AccessRole::label, "Cancelling\u2026").size(), 1U);
    EXPECT_TRUE(nodes(kui::AccessRole::label, "Downloading\u2026").empty());
    const auto bars = nodes(kui::AccessRole::progress_bar);
    ASSERT_EQ(bars.size(), 1U);
    EXPECT_EQ(bars[0]->info.numeric_value, 10.0);
}

// While the cloud cannot be used only the local copy can be imported, signed in or not.
TEST_F(ActionCell, OfflineOnlyTheLocalCopyKeepsItsImport) {
    struct Case {
        const char* name;
        std::function<void(ActionCell&)> set;
    };
    const Case cases[] = {
        {"a command failed while signed in",
         [](ActionCell& f) { f.change([](OrsoltCloud& c) { c.offline = true; }); }},
        {"the session was not restored",
         [](ActionCell& f) {
             f.add_scope("team-1", "2026-12-01T00:00:00Z");
             f.go_offline();
         }},
    };
    for (const Case& c : cases) {
        auto imports = nodes(kui::AccessRole::button, "Import");
        ASSERT_EQ(imports.size(), 2U) << "online";
        // Both rows can be imported at first, which shows that the case set below is what turns
        // the second button off.
        EXPECT_FALSE(imports[0]->info.state.disabled || imports[1]->info.state.disabled);
        c.set(*this);
        imports = nodes(kui::AccessRole::button, "Import");
        ASSERT_EQ(imports.size(), 2U) << c.name;
        EXPECT_FALSE(imports[0]->info.state.disabled) << c.name << ": the local copy";
        EXPECT_TRUE(imports[1]->info.state.disabled) << c.name << ": the cloud's only";
        // Undoes the case for the next round: the sign-in brings the session back, and the offline
        // mark is cleared by itself because a failed command sets it without ending the session.
        sign_in(testing::teams(3), "team-1");
        change([](OrsoltCloud& s) { s.offline = false; });
    }
}

}  // namespace
}  // namespace kelvanor::desk
