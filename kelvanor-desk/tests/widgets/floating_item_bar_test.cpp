// The bar of header items drawn over a view's content, in a real window: its translucent
// background with no items, and its items as icon buttons in order, each in a square tile that
// takes the hover colour, each running its own handler.

#include "kelvanor-desk/widgets/floating_item_bar.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

// Keeps the items so that every render builds the bar from the same list; the padding holds it off
// the window's edges.
struct BarView {
    std::vector<HeaderAction> items;
    kui::AnyElement render(kui::Window& window, kui::Context<BarView>& cx) {
        return kui::into_any(
            kui::div().p(kui::px(10)).child(floating_item_bar(items, window, cx.app())));
    }
};

// The app reference is taken from the test app, so the test app must stay declared before it.
struct BarWindow {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    kui::WindowHandle handle;

    explicit BarWindow(std::vector<HeaderAction> items) {
        orsolt::ui::init(app);
        handle = test_app.open_window<BarView>(
            {400, 120}, [&](kui::Window&, kui::Context<BarView>&) { return BarView{items}; });
        settle();
    }
    // A draw can leave work whose result only shows in a later frame, so work and drawing
    // alternate three times before anything is read.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    kui::Window& window() { return test_app.window(handle); }
    // Colours are compared exactly, alpha included, and quads without a background are skipped.
    std::vector<kui::Bounds> quads_of(const kui::Hsla& color) {
        std::vector<kui::Bounds> found;
        for (const auto* quad : window().scene().all<kui::QuadPrimitive>())
            if (quad->background && *quad->background == color)
                found.push_back(quad->bounds);
        return found;
    }
    // Sorting by left edge makes index 0 the leftmost button, whatever order the nodes are stored
    // in. The pointers refer to the window's current nodes, so use them before the next draw.
    std::vector<const kui::Window::AccessNode*> buttons() {
        std::vector<const kui::Window::AccessNode*> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button)
                found.push_back(&node);
        std::ranges::sort(found, {}, [](const auto* node) { return node->bounds.left(); });
        return found;
    }
    // The pointer moves there first, as a real one would, and settling lets the handler's effects
    // show before this returns.
    void click(kui::Point at) {
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
};

kui::Hsla floating_background() {
    return design::design_color("floating")
        .with_alpha(orsolt::ui::design_opacity_clamped("satellite_header"));
}

// The counter is held by reference and must outlive the window, so tests declare it before the
// window.
HeaderAction counting_item(const char* label, const char* icon, int& clicks) {
    return {.label = label,
            .icon = icon,
            .on_click = [&clicks](const kui::ClickEvent&, kui::Window&, kui::App&) { ++clicks; }};
}

TEST(FloatingItemBar, WithoutItemsItIsAnEmptyBarThatStillShowsItsBackground) {
    BarWindow w({});
    EXPECT_EQ(w.quads_of(floating_background()).size(), 1u);
    EXPECT_TRUE(w.buttons().empty());
}

TEST(FloatingItemBar, ItemsAreIconButtonsInOrderInSquareTilesEachRunningItsOwnHandler) {
    int settings = 0;
    int removed = 0;
    BarWindow w({counting_item("Settings", "icons/figma-settings.svg", settings),
                 counting_item("Remove", "icons/figma-close.svg", removed)});
    const auto bar = w.quads_of(floating_background());
    ASSERT_EQ(bar.size(), 1u);
    const auto buttons = w.buttons();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_EQ(buttons[0]->info.label.view(), "Settings");
    EXPECT_EQ(buttons[1]->info.label.view(), "Remove");
    // The tile is 32 px at a root size of 14 px and grows in step with the root size.
    const float tile = 32.0F / 14.0F * w.window().rem_size();
    for (const auto* button : buttons) {
        EXPECT_NEAR(button->bounds.size.width, tile, 0.5F) << "the button fills its tile";
        EXPECT_NEAR(button->bounds.size.height, tile, 0.5F);
        EXPECT_TRUE(bar[0].contains(button->bounds.center()));
    }

    // The centre is copied now because the draws that follow may replace the nodes.
    const kui::Point second = buttons[1]->bounds.center();
    w.test_app.simulate_mouse_move(w.handle, second);
    w.settle();
    const auto hovered = w.quads_of(design::design_color("hover"));
    // The quad must be one tile wide as well as lie under the pointer, so a highlight across the
    // whole bar would not pass.
    EXPECT_TRUE(std::ranges::any_of(hovered, [&](const kui::Bounds& b) {
        return b.contains(second) && std::abs(b.size.width - tile) < 0.5F;
    })) << "the tile under the pointer takes the hover colour";

    w.click(second);
    // One click raises only the second counter, so the two handlers are not mixed up or run
    // together.
    EXPECT_EQ(removed, 1);
    EXPECT_EQ(settings, 0);
}

}  // namespace
}  // namespace kelvanor::desk
