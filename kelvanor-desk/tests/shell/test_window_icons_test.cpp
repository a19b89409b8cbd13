// The windows the tests open offscreen draw the kit's icons as the program does: the shared
// fixtures give the app the program's asset source, without which every icon is left empty.
#include <gtest/gtest.h>

#include "orsolt-ui/button/button.hpp"
#include "support/plot_page_window.hpp"
#include "support/root_window.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

struct IconHost {
    bool with_icon = true;
    kui::AnyElement render(kui::Window& window, kui::Context<IconHost>& cx) {
        auto button = orsolt::ui::Button("icon").tooltip("Add");
        if (with_icon)
            button = std::move(button).icon(kui::SharedString("icons/plus.svg"));
        return kui::into_any(
            kui::div().size_full().child(std::move(button).render(window, cx.app())));
    }
};

// The window's pixels with and without the button's icon.
std::pair<std::vector<std::uint8_t>, std::vector<std::uint8_t>> drawn_with_and_without(
    kui::TestApp& test_app) {
    std::vector<std::uint8_t> frames[2];
    for (const bool with_icon : {true, false}) {
        const kui::WindowHandle handle = test_app.open_window<IconHost>(
            {80, 60}, [with_icon](kui::Window&, auto&) { return IconHost{with_icon}; });
        test_app.draw(handle);
        frames[with_icon ? 0 : 1] = test_app.window(handle).capture_frame(test_app.app()).rgba;
    }
    return {frames[0], frames[1]};
}

TEST(TestWindowIcons, TheSharedFixturesDrawTheKitsIcons) {
    {
        kui::TestApp test_app;
        testing::install_plot_state(test_app.app());
        const auto [with_icon, without] = drawn_with_and_without(test_app);
        EXPECT_TRUE(with_icon != without) << "the plot state's windows draw the icon";
    }
    {
        testing::RootWindow root;
        const auto [with_icon, without] = drawn_with_and_without(root.test_app);
        EXPECT_TRUE(with_icon != without) << "the root window's app draws the icon";
    }
}

}  // namespace
}  // namespace kelvanor::desk
