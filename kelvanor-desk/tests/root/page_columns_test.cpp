// The measures of the window's body: the files column's width for the track's sectors and the
// text size, the side panel sizes a divider drag reports, and the page widths it leaves.

#include "kelvanor-desk/root/page_columns.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "kelvanor-desk/root/side_panel_resize.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk::root {
namespace {

TEST(FilesColumnWidth, FollowsTheSectorsOfTheTrackAndTheTextSize) {
    struct Case {
        bool collapsed;
        std::size_t sectors;
        float rem;
        float width;
    };
    const std::vector<Case> cases{
        {.collapsed = false, .sectors = 0, .rem = 14, .width = 307},
        {.collapsed = false, .sectors = 3, .rem = 14, .width = 307},
        {.collapsed = false, .sectors = 8, .rem = 14, .width = 308},
        {.collapsed = false, .sectors = 30, .rem = 14, .width = 528},
        {.collapsed = true, .sectors = 30, .rem = 14, .width = 67},
        {.collapsed = true, .sectors = 0, .rem = 16, .width = 67.0F * 16 / 14},
        {.collapsed = false, .sectors = 0, .rem = 16, .width = 307.0F * 16 / 14},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(files_column_width_px(c.collapsed, c.sectors, c.rem), c.width, 1e-3)
            << c.sectors << " sectors, collapsed " << c.collapsed << ", rem " << c.rem;
}

TEST(SidePanelSizes, TheResizablePartOfTheFirstPanelInRemNeverUnderItsFloor) {
    const SidePanelResize at_14 = SidePanelResize::for_rem(std::nullopt, 315, 14);
    const SidePanelResize at_16 = SidePanelResize::for_rem(std::nullopt, 150, 16);
    struct Case {
        const SidePanelResize* resize;
        std::vector<float> widths;
        std::optional<SidePanelSizes> sizes;
    };
    const std::vector<Case> cases{
        {&at_14, {915, 300}, SidePanelSizes{600.0F / 14, 300.0F / 14}},
        // Narrower than 200 px beside the files column: the floor is kept.
        {&at_14, {400, 815}, SidePanelSizes{200.0F / 14, 815.0F / 14}},
        {&at_14, {515, 700}, SidePanelSizes{200.0F / 14, 700.0F / 14}},
        {&at_16, {600, 320}, SidePanelSizes{28.125F, 20.0F}},
        {&at_14, {915}, std::nullopt},
        {&at_14, {600, 300, 100}, std::nullopt},
        {&at_14, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto sizes = side_panel_sizes(*c.resize, c.widths);
        ASSERT_EQ(sizes.has_value(), c.sizes.has_value()) << c.widths.size() << " widths";
        if (sizes) {
            EXPECT_FLOAT_EQ(sizes->first_rems, c.sizes->first_rems);
            EXPECT_FLOAT_EQ(sizes->second_rems, c.sizes->second_rems);
        }
    }
}

// The handler stores the sizes in the layout state and tells its observers once per change;
// a group that does not report two widths leaves it untouched.
TEST(SidePanelResizeHandler, StoresChangedSizesOnceAndIgnoresOtherGroups) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    auto layout = app.new_entity_with(LayoutState{.video_panel_popped_out = true});
    std::size_t notices = 0;
    auto observing = app.observe(layout, [&](const auto&, kui::App&) { ++notices; });
    const SidePanelResize resize = SidePanelResize::for_rem(layout.downgrade(), 150, 16);
    auto group = app.new_entity_with(orsolt::ui::ResizableState{});
    const auto report = [&](std::vector<float> widths) {
        app.update(group, [&](orsolt::ui::ResizableState& s, auto&) { s.sizes = widths; });
        const auto sizes = on_side_panel_resize(resize, group, app);
        test_app.run_until_parked();
        return sizes;
    };

    EXPECT_FALSE(report({600}));
    EXPECT_FALSE(report({600, 320, 10}));
    EXPECT_FALSE(layout.read(app).side_panel_sizes_rems);
    EXPECT_EQ(notices, 0U);

    ASSERT_TRUE(report({600, 320}));
    EXPECT_EQ(layout.read(app).side_panel_sizes_rems, (std::array<float, 2>{28.125F, 20.0F}));
    EXPECT_TRUE(layout.read(app).video_panel_popped_out) << "the saved flag is left as it was";
    EXPECT_EQ(notices, 1U);
    ASSERT_TRUE(report({600, 320}));
    EXPECT_EQ(notices, 1U) << "equal sizes change nothing";
}

TEST(DraggedColumnWidths, KeepTheFilesEntryAndChangeOnlyWhenTheDragMovedSomething) {
    const std::array<float, 3> stored{21.928572F, 42.857143F, 21.428572F};
    EXPECT_FALSE(dragged_column_widths(stored, {42.857143F, 21.428572F}));
    EXPECT_EQ(dragged_column_widths(stored, {40.0F, 24.0F}),
              (std::array<float, 3>{21.928572F, 40.0F, 24.0F}));
    // A files entry that is no number is replaced, even when nothing else moved: the page
    // refuses a patch holding one.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(dragged_column_widths({nan, 40.0F, 24.0F}, {40.0F, 24.0F}),
              (std::array<float, 3>{21.928572F, 40.0F, 24.0F}));
}

}  // namespace
}  // namespace kelvanor::desk::root
