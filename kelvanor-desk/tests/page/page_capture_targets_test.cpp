// A drawn page marks itself, each of its rows and each widget as a capture target: each crops to
// the box it was drawn in, inside the page's own box.

#include <gtest/gtest.h>

#include "kelvanor-desk/capture/capture_target_marks.hpp"
#include "page_window.hpp"

namespace kelvanor::desk {
namespace {

bool inside(const application::CropRectangle& inner, const application::CropRectangle& outer) {
    return inner.x >= outer.x && inner.y >= outer.y &&
           inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

TEST(PageCaptureTargets, ThePageItsRowsAndItsWidgetsCropToWhereTheyAreDrawn) {
    testing::PageWindow page(testing::page_record(1, 1), {800, 600});
    page.draw();
    const float scale = page.window.scale_factor();
    const auto width = static_cast<std::uint32_t>(std::ceil(800 * scale));
    const auto height = static_cast<std::uint32_t>(std::ceil(600 * scale));
    const auto crop = [&](const application::Uuid& id) {
        return target_crop(page.window, page.app, id, width, height);
    };

    const auto whole = crop(page.read().id);
    ASSERT_TRUE(whole) << whole.error();
    const auto& rows = page.read().rows;
    ASSERT_EQ(rows.size(), 2U);
    const auto plot = crop(rows[0].id);
    const auto widget_row = crop(rows[1].id);
    ASSERT_TRUE(plot) << plot.error();
    ASSERT_TRUE(widget_row) << widget_row.error();
    EXPECT_TRUE(inside(*plot, *whole));
    EXPECT_TRUE(inside(*widget_row, *whole));
    // The rows are stacked, the plot above the widgets.
    EXPECT_LE(plot->y + plot->height, widget_row->y + 1);

    const auto& widgets = rows[1].widgets->read(page.app).widgets;
    ASSERT_EQ(widgets.size(), 1U);
    const auto widget = crop(widgets[0].read(page.app).id());
    ASSERT_TRUE(widget) << widget.error();
    EXPECT_TRUE(inside(*widget, *widget_row));
    EXPECT_GT(widget->width, 0U);

    // An expanded plot fills the page and is still its row; the other row is not drawn.
    page.update([](TelemetryPage& p, auto& cx) {
        p.selected_item = p.rows[0].view_id();
        cx.notify();
    });
    page.draw();
    const auto expanded = crop(rows[0].id);
    ASSERT_TRUE(expanded) << expanded.error();
    EXPECT_GT(expanded->height, plot->height);
    const auto hidden = crop(rows[1].id);
    ASSERT_FALSE(hidden);
    EXPECT_EQ(hidden.error(), target_not_shown_text);
}

}  // namespace
}  // namespace kelvanor::desk
