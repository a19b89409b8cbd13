// The defaults and builder operations of the dialog and sheet records.

#include "orsolt-ui/dialog/dialog.hpp"
#include "orsolt-ui/sheet/sheet.hpp"

#include <gtest/gtest.h>

namespace orsolt::ui {
namespace {

TEST(DialogRecord, AFreshDialogHasItsDefaults) {
    Dialog d = Dialog::make();
    EXPECT_EQ(d.width_value, kui::rems(32));
    // 32 rems at a 14 px font size: 32 * 14 = 448, the panel width that the window tests measure
    // in pixels.
    EXPECT_EQ(d.width_value.to_pixels(14), 448);
    EXPECT_FALSE(d.max_width_value);
    EXPECT_FALSE(d.margin_top_value);
    EXPECT_TRUE(d.show_close_value);
    EXPECT_TRUE(d.overlay_value);
    EXPECT_TRUE(d.overlay_closable_value);
    EXPECT_FALSE(d.overlay_visible);
    EXPECT_TRUE(d.keyboard_value);
    EXPECT_FALSE(d.button_props_value.show_cancel);
    EXPECT_FALSE(d.trigger_value || d.title_value || d.header_value || d.footer_value);
    EXPECT_FALSE(d.content_builder);
    EXPECT_EQ(d.layer_index, 0u);
    // Each call to make creates its own focus handle, so two dialogs can be told apart by focus.
    EXPECT_NE(Dialog::make().focus_handle, d.focus_handle);
}

TEST(DialogRecord, ButtonPropsStartWithTheirLooksAndShareCallbacks) {
    DialogButtonProps props;
    EXPECT_EQ(props.ok_variant.kind, design::ButtonKind::primary);
    EXPECT_EQ(props.cancel_variant.kind, design::ButtonKind::icon);
    EXPECT_FALSE(props.ok_text || props.cancel_text);
    // Copies share their callbacks.
    DialogButtonProps copy = std::move(props).on_ok(
        [](const kui::ClickEvent& e, kui::Window&, kui::App&) { return !e.up && !e.down; });
    DialogButtonProps again = copy;
    EXPECT_EQ(again.ok_callback, copy.ok_callback);
}

TEST(DialogRecord, AnEmptyContentBuilderKeepsTheEarlierOne) {
    Dialog d = Dialog::make().content([](DialogContent c, kui::Window&, kui::App&) { return c; });
    auto first = d.content_builder;
    ASSERT_TRUE(first);
    // The builder operations consume the record, so d is moved in and assigned back. nullptr
    // arrives as an empty builder, which must not wipe the one set before.
    d = std::move(d).content(nullptr);
    EXPECT_EQ(d.content_builder, first);
}

TEST(DialogRecord, AFreshSheetHasItsDefaults) {
    Sheet s = Sheet::make();
    EXPECT_EQ(s.size_value, kui::DefiniteLength(kui::rems(25)));
    // 25 rems at 14 px are 350; the second argument is 0 and contributes nothing to a length given
    // in rems.
    EXPECT_EQ(s.size_value.resolve(14, 0), 350);
    EXPECT_EQ(s.placement_value, SheetPlacement::Right);
    EXPECT_TRUE(s.overlay_value);
    EXPECT_TRUE(s.overlay_closable_value);
    EXPECT_FALSE(s.title_value || s.footer_value);
    // Pins the numeric values of the enumerators, so reordering them fails here even though the
    // names still compile.
    EXPECT_EQ(static_cast<int>(SheetPlacement::Top), 0);
    EXPECT_EQ(static_cast<int>(SheetPlacement::Right), 3);
}

}  // namespace
}  // namespace orsolt::ui
