// A cloud option as its list row draws it, on a headless window at two root sizes.

#include "kelvanor-desk/orsolt_cloud/cloud_option_item.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/view.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace kelvanor::desk {
namespace {

struct OptionHost {
    CloudSelectOption option;
    kui::AnyElement render(kui::Window&, kui::Context<OptionHost>&) {
        return kui::into_any(kui::div().flex().child(render_cloud_option_item(option)));
    }
};

// The label stands 8 px after the avatar at the root size 14, and the gap grows with the root
// size as the avatar does.
TEST(CloudOptionItem, TheLabelStandsADesignGapAfterTheAvatar) {
    for (const float rem : {14.F, 28.F}) {
        SCOPED_TRACE(rem);
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        orsolt::ui::init(app);
        const CloudSelectOption option{
            .value = "ana",
            .label = "Ana Lima",
            .avatar = CloudAvatar{.text = "Ana Lima", .image_url = std::nullopt}};
        const kui::WindowHandle handle = test_app.open_window<OptionHost>(
            {400, 80}, [&](kui::Window&, kui::Context<OptionHost>&) { return OptionHost{option}; });
        test_app.window(handle).set_rem_size(rem);
        app.refresh_windows();
        test_app.draw(handle);
        const kui::Window& window = test_app.window(handle);
        const auto& nodes = window.access_nodes();
        const auto label = std::ranges::find_if(nodes, [](const kui::Window::AccessNode& node) {
            return node.info.role == kui::AccessRole::label && node.info.label == "Ana Lima";
        });
        ASSERT_NE(label, nodes.end());
        const kui::Hsla circle = orsolt::ui::design::design_color("secondary");
        const kui::QuadPrimitive* avatar = nullptr;
        for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
            if (quad->background == circle)
                avatar = quad;
        ASSERT_NE(avatar, nullptr);
        EXPECT_FLOAT_EQ(label->bounds.left() - avatar->bounds.right(), 8.F / 14 * rem);
    }
}

}  // namespace
}  // namespace kelvanor::desk
