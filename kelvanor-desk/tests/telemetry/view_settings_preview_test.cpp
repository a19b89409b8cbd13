// The preview of the view settings panel shows the edited view under a cover: a plot's or a
// chart's preview takes no pointer input at all, a list's takes only the wheel so that it
// scrolls, and a stint's takes everything, so that it is moved about as on its page.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "kelvanor-desk/telemetry/view_settings.hpp"
#include "kelvanor-desk/telemetry/view_settings_dialog.hpp"
#include "support/root_window.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {
namespace {

// The settings panel opens on a target, so this one answers with fixed ids and a square aspect
// ratio. The panel's split test lists an aspect of 1 on a 1920 x 1080 window as laid out with the
// preview beside the settings.
struct PreviewTarget : DynamicSettingsView {
    ViewIdentity identity() const override { return {9}; }
    kui::EntityId entity_id() const override { return 4343; }
    float aspect_ratio() const override { return 1; }
    void settings_closed(kui::App&) override {}
};

struct Editor {
    kui::AnyElement render(kui::Window&, kui::Context<Editor>&) {
        return kui::into_any(kui::div());
    }
};

// Counts what gets through the cover to the preview. The handlers and the test share one instance,
// because the handlers move into the dialog with the content while the test still has to read the
// counts.
struct Reached {
    int presses = 0;
    int wheels = 0;
};

TEST(ViewSettingsPreview, TheCoverPassesWhatTheKindOfPreviewTakes) {
    struct Case {
        const char* name;
        PreviewPointer pointer;
        int presses;
        int wheels;
    };
    // Each case sends the same single press and single wheel event, so an expected count is 1
    // where the cover lets that kind through and 0 where it holds it back.
    for (const Case& c : {Case{"plot or chart", PreviewPointer::blocked, 0, 0},
                          Case{"events or table", PreviewPointer::wheel_only, 0, 1},
                          Case{"stint", PreviewPointer::passes, 1, 1}}) {
        SCOPED_TRACE(c.name);
        testing::RootWindow w{{1920, 1080}};
        // A new counter for each case, so that counts never carry over from the case before.
        auto reached = std::make_shared<Reached>();
        ViewSettingsContent content{
            .title = [](const kui::App&) { return std::string("Preview"); },
            .editor = kui::to_any_view(w.app.new_entity_with(Editor{})),
            .preview =
                [reached](kui::Window&, kui::App&) {
                    // The probe fills the preview, so its centre is a point of the preview itself.
                    // The role and label are what the lookup below finds it by.
                    return kui::into_any(
                        kui::div()
                            .id("preview-probe")
                            .role(kui::AccessRole::group)
                            .aria_label("preview probe")
                            .size_full()
                            .on_mouse_down(kui::MouseButton::left,
                                           [reached](const kui::MouseDownEvent&, kui::Window&,
                                                     kui::App&) { ++reached->presses; })
                            .on_scroll_wheel([reached](const kui::ScrollWheelEvent&, kui::Window&,
                                                       kui::App&) { ++reached->wheels; }));
                },
            .commit = {},
            .preview_pointer = c.pointer,
        };
        open_view_settings_dialog({std::make_shared<PreviewTarget>()}, {}, w.window, w.app,
                                  std::move(content));
        w.settle();
        // The probe has to be found even when the cover blocks everything. Without that check,
        // counts of 0 would also pass for a preview that was never shown.
        const auto* probe = w.node(kui::AccessRole::group, "preview probe");
        ASSERT_NE(probe, nullptr);
        const kui::Point at = probe->bounds.center();
        w.test_app.simulate_mouse_move(w.handle, at);
        // Only the button going down is counted, so this down and up make one press, not two.
        w.test_app.simulate_mouse_down(w.handle, at);
        w.test_app.simulate_mouse_up(w.handle, at);
        w.window.dispatch_scroll_wheel(
            {.position = at, .delta = kui::ScrollDelta::pixels({0, -40}), .modifiers = {}});
        w.settle();
        EXPECT_EQ(reached->presses, c.presses);
        EXPECT_EQ(reached->wheels, c.wheels);
        EXPECT_EQ(w.dialog_count(), 1U) << "a press on the preview leaves the panel open";
    }
}

}  // namespace
}  // namespace kelvanor::desk
