// The page's insertion buttons and its widget headers take the kit's shared looks: "Add Widget" and
// "Add Row" carry the plus sign in the primary colour over the see-through floating fill, and a
// widget's title is one line of L1 text in the theme's text colour.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string_view>

#include "orsolt-ui/composition/composition.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/theme/theme.hpp"
#include "orsolt-ui/theme/theme_color_names.hpp"
#include "page/page_window.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace design = orsolt::ui::design;

std::optional<kui::Bounds> button_named(kui::Window& window, std::string_view label) {
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
            return node.bounds;
    return std::nullopt;
}

bool same_colour(kui::Hsla drawn, kui::Hsla wanted) {
    return std::abs(drawn.h - wanted.h) < 1e-3F && std::abs(drawn.s - wanted.s) < 1e-3F &&
           std::abs(drawn.l - wanted.l) < 1e-3F;
}

bool plus_drawn_inside(kui::Window& window, const kui::Bounds& button) {
    const auto icons = window.scene().all<kui::SvgPrimitive>();
    return std::any_of(icons.begin(), icons.end(), [&](const kui::SvgPrimitive* icon) {
        return icon->path.view() == "icons/figma-plus.svg" &&
               button.contains(icon->bounds.center()) &&
               same_colour(icon->color, design::design_color("primary"));
    });
}

bool floating_fill_inside(kui::Window& window, const kui::Bounds& button) {
    const kui::Hsla fill = design::design_color("floating");
    const float alpha = orsolt::ui::design_opacity_clamped("satellite_header");
    const auto quads = window.scene().all<kui::QuadPrimitive>();
    return std::any_of(quads.begin(), quads.end(), [&](const kui::QuadPrimitive* quad) {
        return quad->background && same_colour(*quad->background, fill) &&
               quad->background->a <= alpha + 1e-3F && quad->background->a > 0 &&
               button.contains(quad->bounds.center());
    });
}

TEST(PageKitLooks, TheInsertionButtonsCarryThePlusOverTheFloatingFill) {
    testing::PageWindow w(testing::page_record(1, 1));
    w.test_app.run_until_parked();
    w.draw();
    auto add_widget = button_named(w.window, "Add Widget");
    ASSERT_TRUE(add_widget);
    // Faint until the pointer is over its row; looked at in full, beside the button.
    w.test_app.simulate_mouse_move(w.handle, {add_widget->left() - 200, add_widget->center().y});
    w.draw();
    add_widget = button_named(w.window, "Add Widget");
    ASSERT_TRUE(add_widget);
    EXPECT_TRUE(plus_drawn_inside(w.window, *add_widget));
    EXPECT_TRUE(floating_fill_inside(w.window, *add_widget));

    // The page's own "Add Row" shows once the pointer nears the page's foot (here away from the
    // button, which would show its hover colours).
    const kui::Size size = w.window.viewport_size();
    w.test_app.simulate_mouse_move(w.handle, {40, size.height - 5});
    w.draw();
    const auto add_row = button_named(w.window, "Add Row");
    ASSERT_TRUE(add_row);
    EXPECT_TRUE(plus_drawn_inside(w.window, *add_row));
    EXPECT_TRUE(floating_fill_inside(w.window, *add_row));
}

TEST(PageKitLooks, AWidgetTitleIsOneLineInTheThemesTextColour) {
    testing::PageWindow w(testing::page_record(0, 1));
    const kui::TextPrimitive* title = nullptr;
    for (const auto* line : w.window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Value 1")
            title = line;
    ASSERT_NE(title, nullptr);
    ASSERT_FALSE(title->line.runs().empty());
    EXPECT_EQ(title->line.runs().front().color,
              orsolt::ui::theme_text(orsolt::ui::Theme::global(w.app)));
    const float l1_line_px = design::design_type_spec(design::TypeRole::L1).line_height_px *
                             w.window.rem_size() / design::design_px_per_rem;
    EXPECT_NEAR(title->line_height, l1_line_px, 0.5F);
}

// The frame is the panel card alone: only a track map framed in its lap's colour has a border,
// and the drag tile's ellipsis is a full icon glyph.
TEST(PageKitLooks, AWidgetFrameHasNoBorderAndItsDragEllipsisIsAnIconGlyph) {
    testing::PageWindow w(testing::page_record(0, 1));
    const kui::TextPrimitive* title = nullptr;
    for (const auto* line : w.window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == "Value 1")
            title = line;
    ASSERT_NE(title, nullptr);
    const kui::Point inside{title->origin.x, title->origin.y + title->line_height / 2};
    for (const kui::QuadPrimitive* quad : w.window.scene().all<kui::QuadPrimitive>())
        if (quad->bounds.contains(inside)) {
            EXPECT_FALSE(quad->border_widths.left > 0 &&
                         same_colour(quad->border_color, design::design_color("border")))
                << "a bordered box around the widget's title";
        }
    const float glyph = design::design_geometry("icon_glyph") * w.window.rem_size();
    ASSERT_GT(std::abs(glyph - design::design_geometry("compact_glyph") * w.window.rem_size()), 1);
    // The drag tile is the one the title follows in the header (the row's own handle is further
    // left).
    const float tile = design::design_geometry("icon_tile") * w.window.rem_size();
    int ellipses = 0;
    for (const kui::SvgPrimitive* icon : w.window.scene().all<kui::SvgPrimitive>())
        if (icon->path.view() == "icons/figma-ellipsis.svg" && icon->bounds.right() < inside.x &&
            icon->bounds.left() > inside.x - 1.5F * tile &&
            std::abs(icon->bounds.center().y - inside.y) < tile / 2) {
            ++ellipses;
            EXPECT_NEAR(icon->bounds.size.width, glyph, 0.5F);
            EXPECT_NEAR(icon->bounds.size.height, glyph, 0.5F);
        }
    EXPECT_EQ(ellipses, 1) << "the drag tile before the title";
}

}  // namespace
}  // namespace kelvanor::desk
