// An assistant selects another page while a dialog of the window is open: the page changes
// behind the dialog, and the dialog's Cancel button and Escape still dismiss it.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "desk_bridge_window.hpp"
#include "kelvanor-application/features/workspace_feature.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk/dialogs/track_choice_dialog.hpp"
#include "orsolt-ui/root/root.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

using application::Json;

// Built as a plain object inside the test body instead of through a fixture macro, so one test can
// make a fresh window for each way of dismissing the dialog. The constructor leaves the starting
// page at index 0 and puts "Second" after it, which gives index 1 to select.
struct TwoPages : testing::DeskBridgeWindow {
    TwoPages() {
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            a.update(*root::root_of_window(handle, a), [&](root::Root& view,
                                                           kui::Context<root::Root>& cx) {
                PersistedTelemetryPage page;
                page.name = "Second";
                view.add_page(
                    application::write_value<application::Record<PersistedTelemetryPage>>(page),
                    window, cx);
                view.layout_changed(window, cx);
            });
        });
        settle();
    }
    std::string id_of(std::size_t index) { return root().pages().at(index).id.to_string(); }
    std::size_t dialogs() {
        // The result of the window update is discarded, so an update that does not run reads as
        // zero dialogs. The test therefore asserts a count of 1 before it relies on a count of 0.
        std::size_t count = 0;
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            count = orsolt::ui::Root::read(window, a).dialog_count();
        });
        return count;
    }
    bool pages_focused() {
        bool focused = false;
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            focused = root().page_has_focus(window, a);
        });
        return focused;
    }
    // Finds the button through the accessibility nodes and clicks it with the mouse, so the click
    // goes through hit testing at its real place. Nothing stops the search early: with several
    // buttons of the same label the last one listed is clicked. False means that no such button
    // was found.
    bool click_button(std::string_view label) {
        const kui::Window::AccessNode* found = nullptr;
        (void)app.update_window(handle, [&](kui::Window& window, kui::App&) {
            for (const kui::Window::AccessNode& node : window.access_nodes())
                if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                    found = &node;
        });
        if (found == nullptr)
            return false;
        // The middle of the bounds, so a button at x 10 that is 80 wide is pressed at x 50.
        const kui::Point centre{found->bounds.origin.x + found->bounds.size.width / 2,
                                found->bounds.origin.y + found->bounds.size.height / 2};
        test_app.simulate_mouse_down(handle, centre);
        test_app.simulate_mouse_up(handle, centre);
        settle();
        return true;
    }
};

// A data file that brings no track: the window asks how to import it.
void open_no_track_choice(TwoPages& w) {
    // Static, so the file is opened once and both runs of the loop share the result.
    static const telemetry::TelemetryFile file = *telemetry::open_telemetry_file(
        std::filesystem::path(KELVANOR_TESTDATA_DIR) / "ibt/amg.ibt");
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        open_track_choice(false, {{.distance_m = std::nullopt, .record = {.file = file}}}, {},
                          window, a);
    });
    w.settle();
}

// One way of closing the dialog. The function reports whether the input found its target, which is
// separate from whether the dialog went away.
struct Dismissal {
    const char* name;
    std::function<bool(TwoPages&)> dismiss;
};

TEST(APageChangeUnderADialog, LeavesTheDialogItsCancelAndEscape) {
    const std::vector<Dismissal> dismissals = {
        {"its Cancel button", [](TwoPages& w) { return w.click_button("Cancel"); }},
        {"Escape",
         [](TwoPages& w) {
             const bool handled = w.test_app.simulate_keystroke(w.handle, "escape");
             w.settle();
             return handled;
         }},
    };
    for (const Dismissal& way : dismissals) {
        // A new window for each way, since the first dismissal leaves no dialog for the second.
        TwoPages w;
        open_no_track_choice(w);
        ASSERT_EQ(w.dialogs(), 1U) << way.name;
        application::WorkspaceFeature feature;
        const auto selected = w.run(feature, "select_page", Json{{"target", w.id_of(1)}});
        ASSERT_TRUE(selected.ok()) << way.name << ": " << selected.message();
        ASSERT_EQ(w.root().active_page(), 1U) << way.name << ": the page behind it changed";
        // Checked before the dismissal: if the page change itself had closed the dialog, the count
        // of 0 below would prove nothing about Cancel or Escape.
        ASSERT_EQ(w.dialogs(), 1U) << way.name;

        ASSERT_TRUE(way.dismiss(w)) << way.name;
        EXPECT_EQ(w.dialogs(), 0U) << way.name;
        // The page shown now takes the keyboard once the dialog is gone.
        EXPECT_TRUE(w.pages_focused()) << way.name;
    }
}

}  // namespace
}  // namespace kelvanor::desk
