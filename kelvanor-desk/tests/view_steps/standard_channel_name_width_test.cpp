// The channel configuration's name column is as wide as the widest of the fifteen standard
// channel names as a window draws them in the body type.

#include "kelvanor-desk/files_panel/standard_channel_name_width.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "kelvanor-desk/files_panel/configure_channels.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

// Every standard channel name on a line of its own, in the body type.
struct StandardNames {
    kui::AnyElement render(kui::Window&, kui::Context<StandardNames>&) {
        auto column = kui::div();
        column.flex().flex_col().items_start();
        for (const PredefinedChannelRow& row : predefined_channel_rows()) {
            auto line = kui::div();
            orsolt::ui::design::apply_type_spec(std::move(line), orsolt::ui::design::TypeRole::T1);
            column.child(std::move(line).child(kui::text(row.label)));
        }
        return kui::into_any(std::move(column));
    }
};

TEST(StandardChannelNameWidth, IsTheWidestNameAsDrawnInTheBodyType) {
    for (const float rem : {14.0F, 18.0F}) {
        kui::TestApp test_app;
        kui::App& app = test_app.app();
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {600, 600};
        const kui::WindowHandle handle = *app.open_window(options, [](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity<StandardNames>(
                [](kui::Context<StandardNames>&) { return StandardNames{}; }));
        });
        kui::Window& window = test_app.window(handle);
        window.set_rem_size(rem);
        test_app.run_until_parked();
        test_app.draw(handle);
        float drawn = 0.0F;
        std::size_t lines = 0;
        for (const kui::TextPrimitive* text : window.scene().all<kui::TextPrimitive>()) {
            drawn = std::max(drawn, text->line.width());
            ++lines;
        }
        ASSERT_EQ(lines, predefined_channel_rows().size());
        EXPECT_FLOAT_EQ(widest_standard_channel_name(window, app), drawn) << rem;
    }
}

}  // namespace
}  // namespace kelvanor::desk
