// The simple colour picker: the colour its button shows for every choice, and in a real window
// the palette behind the button, a pick that reaches the owner and closes it, and a picker that
// only shows its colour.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "kelvanor-desk/components/form_fields/color_picker_field.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

const kui::Hsla red{0, 1, 0.5F, 1};
const kui::Hsla blue{0.66F, 1, 0.5F, 1};

struct Picks {
    std::vector<std::size_t> positions;
};

struct Owner {
    std::shared_ptr<Picks> picks;
    bool interactive = true;
    bool with_handler = true;
    kui::AnyElement render(kui::Window& window, kui::Context<Owner>& cx) {
        ColorChoices choices{.colors = {red, blue}, .selected = 1, .on_choose = nullptr};
        if (with_handler)
            choices.on_choose = [picks = picks](std::size_t position, kui::Window&, kui::App&) {
                picks->positions.push_back(position);
            };
        return kui::into_any(kui::div()
                                 .p(kui::px(20))
                                 .child(color_picker_field(std::move(choices), "test-color",
                                                           interactive, window, cx.app())));
    }
};

struct PickerWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    std::shared_ptr<Picks> picks = std::make_shared<Picks>();
    kui::WindowHandle handle;

    PickerWindow(bool interactive, bool with_handler) {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {300, 200};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity<Owner>([&](kui::Context<Owner>&) {
                return Owner{
                    .picks = picks, .interactive = interactive, .with_handler = with_handler};
            }));
        });
        settle();
    }
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    std::vector<kui::Bounds> buttons(std::string_view label) {
        std::vector<kui::Bounds> found;
        for (const auto& node : test_app.window(handle).access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                found.push_back(node.bounds);
        return found;
    }
    void click(const kui::Bounds& b) {
        const kui::Point at{b.left() + b.size.width / 2, b.top() + b.size.height / 2};
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
};

TEST(SimpleColorPicker, TheButtonShowsTheChosenColourOrSecondaryOutsideThePalette) {
    PickerWindow w(true, true);  // the kit's tokens are read from the app
    const kui::Hsla secondary = orsolt::ui::design::design_color("secondary");
    struct Case {
        const char* name;
        std::vector<kui::Hsla> colors;
        std::size_t selected;
        kui::Hsla shown;
    };
    const Case cases[] = {
        {"a position inside", {red, blue}, 1, blue},
        {"the first", {red, blue}, 0, red},
        {"past the end", {red, blue}, 2, secondary},
        {"an empty palette", {}, 0, secondary},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shown_color({.colors = c.colors, .selected = c.selected, .on_choose = nullptr}),
                  c.shown)
            << c.name;
}

TEST(SimpleColorPicker, APickReachesTheOwnerAndClosesThePalette) {
    PickerWindow w(true, true);
    EXPECT_TRUE(w.buttons("Color 1").empty());
    w.click(w.buttons("Choose color").at(0));
    ASSERT_EQ(w.buttons("Color 2").size(), 1u);
    w.click(w.buttons("Color 2").at(0));
    EXPECT_EQ(w.picks->positions, std::vector<std::size_t>{1});
    EXPECT_TRUE(w.buttons("Color 2").empty());
}

TEST(SimpleColorPicker, WithoutAHandlerATileChangesNothingAndAShownColourOpensNothing) {
    PickerWindow no_handler(true, false);
    no_handler.click(no_handler.buttons("Choose color").at(0));
    no_handler.click(no_handler.buttons("Color 1").at(0));
    EXPECT_TRUE(no_handler.picks->positions.empty());

    PickerWindow shown(false, true);
    ASSERT_EQ(shown.buttons("Choose color").size(), 1u);
    shown.click(shown.buttons("Choose color").at(0));
    EXPECT_TRUE(shown.buttons("Color 1").empty());
}

// The button and the palette are sized in design pixels, so a larger text size enlarges them;
// the tiles sit straight inside the popover's own padding.
TEST(SimpleColorPicker, TheButtonAndThePaletteFollowTheTextSize) {
    for (const float rem : {14.0F, 21.0F}) {
        SCOPED_TRACE(rem);
        PickerWindow w(true, true);
        (void)w.app.update_window(
            w.handle, [&](kui::Window& window, kui::App&) { window.set_rem_size(rem); });
        w.settle();
        const float design_px = rem / 14;
        const kui::Bounds button = w.buttons("Choose color").at(0);
        EXPECT_NEAR(button.size.width, 20 * design_px, 0.5F);
        w.click(button);
        ASSERT_EQ(w.buttons("Color 1").size(), 1u);
        const kui::Bounds first = w.buttons("Color 1").at(0);
        const kui::Bounds second = w.buttons("Color 2").at(0);
        EXPECT_NEAR(first.size.width, 20 * design_px, 0.5F);
        EXPECT_NEAR(second.left() - first.right(), 4 * design_px, 0.5F) << "the gap";
        // The popover's surface is the box whose shadow holds the tiles.
        std::optional<kui::Bounds> surface;
        for (const kui::ShadowPrimitive* shadow :
             w.test_app.window(w.handle).scene().all<kui::ShadowPrimitive>())
            if (shadow->bounds.contains(first.center()))
                surface = shadow->bounds;
        ASSERT_TRUE(surface);
        EXPECT_LT(first.left() - surface->left(), 16 * design_px - 0.5F)
            << "no padding of the row's own inside the popover's";
    }
}

}  // namespace
}  // namespace kelvanor::desk
