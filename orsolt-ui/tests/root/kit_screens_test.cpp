#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/root/root.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "support/kit_screen.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window_options.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

// A panel of the kit: a heading and a form row with an input.
struct FormPanel {
    kui::AnyElement render(kui::Window& window, kui::Context<FormPanel>& cx) {
        auto panel = kui::div();
        panel.flex()
            .flex_col()
            .items_start()
            .gap(kui::rems(design::design_geometry("field_gap")))
            .p(kui::rems(design::design_geometry("form_padding")))
            .w(kui::rems(300.f / 14))
            .h(kui::rems(120.f / 14))
            .bg(design::design_color("panel"))
            .text_color(design::design_color("foreground"));
        panel.child(
            design::apply_type_spec(kui::div().child(kui::text("Heading")), design::TypeRole::H2));
        panel.child(kui::div()
                        .w(kui::rems(160.f / 14))
                        .h(kui::rems(design::design_geometry("control")))
                        .bg(design::design_color("input_fill")));
        // The window's view appends the root's layers.
        auto view = kui::div();
        view.relative_position().size_full().child(std::move(panel));
        Root::append_layers(view, window, cx.app());
        return kui::into_any(std::move(view));
    }
};

struct KitScreens : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;

    void SetUp() override {
        init(app);
        kui::WindowOptions options;
        options.size = {600, 300};
        handle = *app.open_window(options, [](kui::Window& w, kui::App& a) {
            return kui::to_any_view(
                Root::make(kui::to_any_view(a.new_entity_with(FormPanel{})), w, a));
        });
    }
    kui::Window& window() { return test_app.window(handle); }
    kui::FrameImage shoot(const char* name) {
        test_app.draw(handle);
        EXPECT_TRUE(testing::save_screenshot(window(), app, name));
        return window().capture_frame(app);
    }
};

void expect_color(const kui::FrameImage& frame, int x, int y, const char* hex) {
    kui::Rgba got = frame.pixel(x, y);
    kui::Rgba want = kui::to_rgba(design::parse_design_color(hex).value());
    EXPECT_NEAR(got.r, want.r, 0.02) << x << "," << y << " " << hex;
    EXPECT_NEAR(got.g, want.g, 0.02) << x << "," << y << " " << hex;
    EXPECT_NEAR(got.b, want.b, 0.02) << x << "," << y << " " << hex;
}

TEST_F(KitScreens, PanelWithHeadingAndFormRow) {
    kui::FrameImage frame = shoot("panel_form_row.png");
    EXPECT_EQ(window().rem_size(), 14.f);
    // Panel 300 px wide at 14 px per rem; padding 16 px; the input below the 16 px heading.
    expect_color(frame, 4, 4, "#181818");
    expect_color(frame, 295, 100, "#181818");
    expect_color(frame, 305, 100, "#000000");
    expect_color(frame, 20, 16 + 16 + 8 + 4, "#2F2F2F");
    expect_color(frame, 16 + 158, 16 + 16 + 8 + 4, "#2F2F2F");
    expect_color(frame, 16 + 162, 16 + 16 + 8 + 4, "#181818");
}

TEST_F(KitScreens, NotificationStackAtTheRightEdge) {
    kui::Window& w = window();
    Root::update(w, app, [](Root& root, kui::Window& win, kui::Context<Root>& cx) {
        root.push_notification(
            Notification::make().with_kind(NotificationKind::Error).with_title("Failed"), win, cx);
        root.push_notification(Notification::make().with_title("Second"), win, cx);
    });
    // The cards slide in over their first 150 ms.
    test_app.draw(handle);
    test_app.advance_clock(notification_slide_out);
    kui::FrameImage frame = shoot("notification_stack.png");
    // Cards 448 px wide, 16 px from the right edge, from 66 px down, on the `app` colour with a
    // 1 px `border` frame.
    expect_color(frame, 600 - 16 - 448, 66 + 24, "#484848");
    expect_color(frame, 600 - 16 - 1, 66 + 24, "#484848");
    expect_color(frame, 600 - 16 - 200, 66 + 4, "#000000");
    expect_color(frame, 600 - 8, 66 + 4, "#000000");
}

TEST_F(KitScreens, DialogPanelFollowsTheRootSizeOfEighteenPixels) {
    Theme::global_mut(app).font_size = 18;
    Theme::sync_design_tokens(app);
    Root::update(window(), app, [](Root& root, kui::Window& win, kui::Context<Root>& cx) {
        root.open_dialog([](Dialog d, kui::Window&, kui::App&) { return d; }, win, cx);
    });
    kui::FrameImage frame = shoot("dialog_at_18px.png");
    EXPECT_EQ(window().rem_size(), 18.f);
    // 32 rem is 576 px: the panel's border line runs 12 px from the window's left edge, from a
    // tenth of its height, and its body is the `app` colour.
    expect_color(frame, 12, 30 + 10, "#484848");
    expect_color(frame, 300, 30 + 10, "#000000");
}

}  // namespace
}  // namespace orsolt::ui
