// The workspace manager as the files panel's toolbar opens it, in the "Workspaces" dialog: the
// rows in name order, the open workspace's delete button disabled, the name dialog's checks and
// the delete confirmation, each opened over the manager's dialog.
#include "kelvanor-desk/files_panel/workspace_manager.hpp"

#include <gtest/gtest.h>

#include "files_panel/panel_fixture.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/script_argument_units.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspaces.hpp"
#include "kelvanor-desk/files_panel/files_toolbar.hpp"
#include "kelvanor-desk/root/error_notification.hpp"

namespace kelvanor::desk {
namespace {

using testing::PanelWindow;

// Three workspaces in memory (no store folder), "Alpha" open.
void install_workspaces(kui::App& app) {
    Workspaces workspaces{
        .entries = {{"a", "beta"}, {"b", "Alpha"}, {"c", "alpha"}, {"d", "Default"}},
        .active = "b"};
    app.set_global(WorkspacesEntity{app.new_entity_with(std::move(workspaces))});
}

std::vector<std::string> names(const kui::App& app) {
    std::vector<std::string> listed;
    for (const auto& entry : app.global<WorkspacesEntity>().entity.read(app).entries)
        listed.push_back(entry.name);
    return listed;
}

// The position of the row whose delete button is kept from the open workspace.
std::size_t kept_row(PanelWindow& w) {
    (void)w.texts();  // a fresh frame
    std::vector<std::string> deletes;
    for (const auto& node : w.window.access_nodes())
        if (node.info.role == kui::AccessRole::button &&
            (node.info.label == "Delete" ||
             node.info.label == "The open workspace can't be deleted"))
            deletes.emplace_back(node.info.label);
    return static_cast<std::size_t>(
        std::ranges::find(deletes, "The open workspace can't be deleted") - deletes.begin());
}

// Wide enough for the dialog.
struct ManagerWindow {
    PanelWindow w{kui::Size{720, 900}};
    ManagerWindow() {
        install_workspaces(w.app);
        w.settle();
        const auto* trigger = w.node(kui::AccessRole::button, "Workspaces");
        EXPECT_NE(trigger, nullptr);
        if (trigger != nullptr)
            w.click(*trigger);
        w.settle();
        EXPECT_EQ(w.dialog_count(), 1u) << "the \"Workspaces\" dialog";
    }
};

TEST(WorkspaceManager, ListsTheWorkspacesByNameAndKeepsTheOpenOneFromDeletion) {
    ManagerWindow m;
    std::vector<std::string> rows;
    const auto texts = m.w.texts();
    // After the toolbar's header, which shows the open workspace's name.
    const auto header = std::find(texts.begin(), texts.end(), "Alpha");
    ASSERT_NE(header, texts.end());
    for (const std::string& text : std::vector<std::string>(header + 1, texts.end()))
        if (text == "Alpha" || text == "alpha" || text == "beta" || text == "Default")
            rows.push_back(text);
    EXPECT_EQ(rows, (std::vector<std::string>{"Alpha", "alpha", "beta", "Default"}));
    const auto* kept = m.w.node(kui::AccessRole::button, "The open workspace can't be deleted");
    ASSERT_NE(kept, nullptr);
    m.w.click(*kept);
    m.w.settle();
    EXPECT_EQ(m.w.dialog_count(), 1u) << "no confirmation over the manager";
    EXPECT_EQ(files_toolbar_state(m.w.app).workspace_name, "Alpha");
}

TEST(WorkspaceManager, DeletingAsksFirstWithTheNameInQuotes) {
    ManagerWindow m;
    const auto* remove = m.w.node(kui::AccessRole::button, "Delete");
    ASSERT_NE(remove, nullptr);
    m.w.click(*remove);  // the first deletable row: "alpha"
    m.w.settle();
    ASSERT_EQ(m.w.dialog_count(), 2u) << "the confirmation over the manager";
    const auto texts = m.w.texts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Delete “alpha”? This cannot be undone."),
              texts.end());
    EXPECT_EQ(names(m.w.app).size(), 4u) << "nothing is deleted before the confirmation";

    // The confirmation is drawn over the manager: its "Delete" comes last.
    ASSERT_NE(m.w.node(kui::AccessRole::button, "Cancel"), nullptr);
    const kui::Window::AccessNode* confirm = nullptr;
    for (const auto& n : m.w.window.access_nodes())
        if (n.info.role == kui::AccessRole::button && n.info.label.view() == "Delete")
            confirm = &n;
    ASSERT_NE(confirm, nullptr);
    m.w.click(*confirm);
    m.w.settle();
    EXPECT_EQ(m.w.dialog_count(), 1u) << "the confirmation closed, the manager stays";
    EXPECT_EQ(names(m.w.app).size(), 3u);
}

TEST(WorkspaceManager, TheNameDialogRefusesEmptyAndTakenNames) {
    ManagerWindow m;
    kui::App& app = m.w.app;
    EXPECT_EQ(submit_workspace_name(std::nullopt, "   ", app), "Enter a name.");
    EXPECT_EQ(submit_workspace_name(std::nullopt, "default", app),
              "Another workspace has this name.");
    const WorkspaceEntry beta{"a", "beta"};
    EXPECT_EQ(submit_workspace_name(beta, "  My   laps ", app), std::nullopt);
    EXPECT_EQ(submit_workspace_name(beta, "ALPHA", app), "Another workspace has this name.");
    // Its own name in another letter case is accepted.
    EXPECT_EQ(submit_workspace_name(WorkspaceEntry{"d", "Default"}, "DEFAULT", app), std::nullopt);
    EXPECT_EQ(names(app), (std::vector<std::string>{"My laps", "Alpha", "alpha", "DEFAULT"}));
    const auto* create = m.w.node(kui::AccessRole::button, "New");
    ASSERT_NE(create, nullptr);
    m.w.click(*create);
    m.w.settle();
    EXPECT_EQ(m.w.dialog_count(), 2u);
    // Cancel closes the name dialog and adds nothing; the manager stays.
    const auto* cancel = m.w.node(kui::AccessRole::button, "Cancel");
    ASSERT_NE(cancel, nullptr);
    m.w.click(*cancel);
    m.w.settle();
    EXPECT_EQ(m.w.dialog_count(), 1u);
    EXPECT_EQ(names(app).size(), 4u);
}

// The name dialog's footer holds its two buttons in a plain container: "Cancel" starts at the
// dialog's content edge, under the field, and "Create" follows it with no gap.
TEST(WorkspaceManager, TheNameDialogsButtonsStandInAPlainFooter) {
    ManagerWindow m;
    const auto* create = m.w.node(kui::AccessRole::button, "New");
    ASSERT_NE(create, nullptr);
    m.w.click(*create);
    m.w.settle();
    ASSERT_EQ(m.w.dialog_count(), 2u);
    const kui::Window::AccessNode* field = nullptr;
    for (const auto& node : m.w.window.access_nodes())
        if (node.info.role == kui::AccessRole::text_input && field == nullptr)
            field = &node;
    const auto* cancel = m.w.node(kui::AccessRole::button, "Cancel");
    const auto* confirm = m.w.node(kui::AccessRole::button, "Create");
    ASSERT_NE(field, nullptr);
    ASSERT_NE(cancel, nullptr);
    ASSERT_NE(confirm, nullptr);
    EXPECT_FLOAT_EQ(cancel->bounds.left(), field->bounds.left());
    EXPECT_FLOAT_EQ(confirm->bounds.left(), cancel->bounds.right());
    EXPECT_FLOAT_EQ(confirm->bounds.top(), cancel->bounds.top()) << "side by side";
}

// The name dialog opens with its field taking the keys: the name is edited at once and Enter
// renames the workspace, leaving the manager open.
TEST(WorkspaceManager, TheNameIsTypedStraightIntoTheDialog) {
    ManagerWindow m;
    const auto* rename = m.w.node(kui::AccessRole::button, "Rename");
    ASSERT_NE(rename, nullptr);
    m.w.click(*rename);  // the first row: "Alpha"
    m.w.settle();
    ASSERT_EQ(m.w.dialog_count(), 2u);
    for (const char* key : {"backspace", "backspace", "backspace", "backspace", "backspace",
                            "shift-l", "a", "p", "s", "enter"})
        m.w.test_app.simulate_keystroke(m.w.handle, key);
    m.w.settle();
    EXPECT_EQ(names(m.w.app), (std::vector<std::string>{"beta", "Laps", "alpha", "Default"}));
    EXPECT_EQ(m.w.dialog_count(), 1u) << "the name dialog closed, the manager stays";
}

// Choosing another workspace only opens it: the manager stays over the window and shows the
// opened row as the open one, and the window's notifications stay.
TEST(WorkspaceManager, OpeningAnotherWorkspaceKeepsTheManagerAndTheNotifications) {
    ManagerWindow m;
    m.w.app.set_global(AppSettingsEntity{m.w.app.new_entity_with(AppSettings{})});
    install_script_settings(m.w.app, {});
    install_script_argument_units(m.w.app, {});
    // "beta" was opened before in this run, so it opens from memory.
    m.w.app.update(m.w.app.global<WorkspacesEntity>().entity, [&](Workspaces& w, auto&) {
        w.documents["a"] =
            std::make_shared<const WorkspaceDocument>(new_workspace_document(m.w.app, "beta"));
    });
    root::show_error_notification(m.w.handle, m.w.app, "from the workspace before");
    m.w.settle();
    ASSERT_EQ(m.w.notifications(), std::vector<std::string>{"from the workspace before"});
    ASSERT_EQ(kept_row(m.w), 0U) << "Alpha is open";

    const auto* other = m.w.node(kui::AccessRole::button, "beta");
    ASSERT_NE(other, nullptr);
    m.w.click(*other);
    m.w.settle();
    EXPECT_EQ(Workspaces::sorted_entries(m.w.app).second, "a");
    EXPECT_EQ(files_toolbar_state(m.w.app).workspace_name, "beta");
    EXPECT_EQ(m.w.dialog_count(), 1u) << "the manager stays open";
    EXPECT_EQ(m.w.notifications(), std::vector<std::string>{"from the workspace before"});
    // The rows read Alpha, alpha, beta, Default: the opened row's delete button is now the
    // one that cannot be pressed.
    EXPECT_EQ(kept_row(m.w), 2U);
}

}  // namespace
}  // namespace kelvanor::desk
