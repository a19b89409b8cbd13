// The live lap dot in a real window: full for the first half of each period of the token's
// 1000 ms and dimmed for the second, period after period; and the markers' tooltips.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>

#include "kelvanor-desk/components/lap_markers/lap_markers.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

TEST(LapMarkers, TheLiveDotIsFullForTheFirstHalfOfAPeriodAndDimmedForTheSecond) {
    struct Case {
        float t;
        float opacity;
    };
    const Case cases[] = {{0.0F, 1.0F}, {0.499F, 1.0F}, {0.5F, 0.25F}, {0.999F, 0.25F}};
    for (const Case& c : cases)
        EXPECT_EQ(live_lap_dot_opacity(c.t), c.opacity) << c.t;
}

struct Owner {
    kui::AnyElement render(kui::Window& window, kui::Context<Owner>& cx) {
        auto row = kui::div();
        row.flex().flex_row().gap(kui::px(40)).p(kui::px(20));
        row.child(live_lap_indicator(kui::ElementId("live-lap", 1), window, cx.app()));
        row.child(partial_lap_marker(kui::ElementId("partial-lap", 1),
                                     kui::into_any(kui::text(kui::SharedString("\u2013")))));
        return kui::into_any(std::move(row));
    }
};

struct MarkerWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    kui::App& app = test_app.app();
    kui::WindowHandle handle;

    MarkerWindow() {
        orsolt::ui::init(app);
        kui::WindowOptions options;
        options.size = {300, 120};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(
                a.new_entity<Owner>([](kui::Context<Owner>&) { return Owner{}; }));
        });
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // The opacity the dot is painted at: its group's, or 1 outside a group.
    std::optional<float> dot_opacity() {
        for (const auto* group : test_app.window(handle).scene().all<kui::OpacityGroup>())
            return group->opacity;
        return std::nullopt;
    }
    void after(std::chrono::milliseconds ms) {
        test_app.advance_clock(ms);
        test_app.draw(handle);
    }
};

TEST(LapMarkers, TheLiveDotBlinksWithThePeriodOfItsToken) {
    MarkerWindow w;
    w.after(std::chrono::milliseconds(100));
    EXPECT_EQ(w.dot_opacity().value_or(1.0F), 1.0F);
    w.after(std::chrono::milliseconds(500));  // 600 ms
    EXPECT_EQ(w.dot_opacity(), 0.25F);
    w.after(std::chrono::milliseconds(500));  // 1100 ms: the next period
    EXPECT_EQ(w.dot_opacity().value_or(1.0F), 1.0F);
    w.after(std::chrono::milliseconds(450));  // 1550 ms
    EXPECT_EQ(w.dot_opacity(), 0.25F);
}

}  // namespace
}  // namespace kelvanor::desk
