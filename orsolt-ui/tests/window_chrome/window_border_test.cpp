// The window border: which edge a press grabs, and the frame, strips and cursors a client-drawn
// window gets on a real window, side by side with its tiling.

#include "orsolt-ui/window_chrome/window_border.hpp"
#include "support/chrome_window.hpp"

#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orsolt::ui {
namespace {

using testing::ChromeWindow;
using testing::pixel_is;
using testing::token_rgba;
using E = kui::ResizeEdge;

// Checks window borders at two levels. The ResizeEdge tests call resize_edge directly with an 800
// by 600 size and a 4-pixel grab, without opening a window. The WindowBorderFrame tests open
// windows through bordered, then compare drawn pixels, the cursor after a simulated mouse move,
// and the insets. Both levels expect the same rule: a tiled side cannot be resized, and a corner
// beside it falls back to its other side.
constexpr float W = 800, H = 600, e = 4;

// The grab distance is inclusive and measured from the border line: with e = 4, x = 4 still grabs
// the left edge and x = 5 does not, while x = -5 is too far outside. Where two lines are in reach
// the corner wins, unless tiling rules one of them out.
TEST(ResizeEdge, APressGrabsTheNearestEdgeThatMayMove) {
    struct Case {
        const char* name;
        kui::Point at;
        kui::Tiling tiling;
        std::optional<E> edge;
    };
    kui::Tiling none, bottom{.bottom = true}, left{.left = true}, all{true, true, true, true};
    // The last row matters because comparisons with NaN are false: code that only rejects points
    // that are too far away would let it through.
    const std::vector<Case> cases{
        {"left line at x = e", {e, 300}, none, E::left},
        {"one pixel further in", {e + 1, 300}, none, std::nullopt},
        {"the middle", {400, 300}, none, std::nullopt},
        {"right line", {W - 2, 300}, none, E::right},
        {"top line", {400, 0}, none, E::top},
        {"bottom line", {400, H - 1}, none, E::bottom},
        {"top-left square", {2, 2}, none, E::top_left},
        {"top-right square", {W - 2, 2}, none, E::top_right},
        {"bottom-left square", {2, H - 2}, none, E::bottom_left},
        {"bottom-right square", {W - 2, H - 2}, none, E::bottom_right},
        {"beyond the grab", {-e - 1, 300}, none, std::nullopt},
        {"tiled bottom: bottom line", {400, H - 1}, bottom, std::nullopt},
        {"tiled bottom: bottom-left is the left edge", {2, H - 2}, bottom, E::left},
        {"tiled bottom: top still grabs", {400, 1}, bottom, E::top},
        {"tiled left: left line", {2, 300}, left, std::nullopt},
        {"tiled left: top-left is the top edge", {2, 2}, left, E::top},
        {"tiled everywhere", {2, 2}, all, std::nullopt},
        {"not a number", {std::numeric_limits<float>::quiet_NaN(), 300}, none, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resize_edge(c.at, W, H, {}, c.tiling, e), c.edge) << c.name;
}

TEST(ResizeEdge, InsetsMoveTheBorderLines) {
    // The left line moves to x = 10, so x = 10 is a hit and x = 2, now 8 pixels away, is not. The
    // right and bottom lines move to 790 and 590 and meet in the corner tested last.
    kui::Edges<kui::Pixels> insets{10, 10, 10, 10};
    EXPECT_EQ(resize_edge({10, 300}, W, H, insets, {}, e), E::left);
    EXPECT_EQ(resize_edge({2, 300}, W, H, insets, {}, e), std::nullopt);
    EXPECT_EQ(resize_edge({W - 10, H - 10}, W, H, insets, {}, e), E::bottom_right);
}

// The content fills the border element in the app colour, so the tests can tell border from
// content by colour alone.
ChromeWindow bordered(kui::WindowDecorations decorations) {
    return ChromeWindow{{W, H},
                        [](kui::Div& view, kui::Window&, kui::App&) {
                            view.child(WindowBorder().child(
                                kui::div().size_full().bg(design::design_color("app"))));
                        },
                        decorations};
}

TEST(WindowBorderFrame, ClientDrawnWindowsGetBordersAndResizeCursorsWhereNotTiled) {
    struct Case {
        const char* name;
        kui::WindowDecorations decorations;
        kui::Tiling tiling;
        bool left_border, top_border;
        kui::CursorStyle at_left, at_top_left;
    };
    using C = kui::CursorStyle;
    using D = kui::WindowDecorations;
    // With the left side tiled, (1, 300) has no edge to offer, while (1, 1) drops from the
    // diagonal cursor to the vertical one because the top can still move.
    const std::vector<Case> cases{
        {"server-side", D::server, {}, false, false, C::arrow, C::arrow},
        {"client-side",
         D::client,
         {},
         true,
         true,
         C::resize_left_right,
         C::resize_up_left_down_right},
        {"client-side tiled left",
         D::client,
         {.left = true},
         false,
         true,
         C::arrow,
         C::resize_up_down},
        {"client-side tiled everywhere",
         D::client,
         {true, true, true, true},
         false,
         false,
         C::arrow,
         C::arrow},
    };
    for (const Case& c : cases) {
        // A new window for each case keeps tiling and cursor from carrying over. Tiling has to be
        // set before the frame is shot, since the expected pixels depend on it.
        ChromeWindow w = bordered(c.decorations);
        w.window().set_tiling(c.tiling);
        kui::FrameImage frame = w.shoot("window_border.png");
        EXPECT_EQ(pixel_is(frame, 0, 300, token_rgba("border")), c.left_border) << c.name;
        EXPECT_EQ(pixel_is(frame, 400, 0, token_rgba("border")), c.top_border) << c.name;
        EXPECT_TRUE(pixel_is(frame, 400, 300, token_rgba("app"))) << c.name;
        w.test_app.simulate_mouse_move(w.handle, {1, 300});
        // A window with no cursor requested counts as showing the arrow.
        EXPECT_EQ(w.window().cursor_style().value_or(C::arrow), c.at_left) << c.name;
        w.test_app.simulate_mouse_move(w.handle, {1, 1});
        EXPECT_EQ(w.window().cursor_style().value_or(C::arrow), c.at_top_left) << c.name;
    }
}

TEST(WindowBorderFrame, ClientInsetsAreZeroUnderTheManagersFrame) {
    ChromeWindow server = bordered(kui::WindowDecorations::server);
    EXPECT_EQ(client_insets(server.window()), (kui::Edges<kui::Pixels>{}));
    ChromeWindow client = bordered(kui::WindowDecorations::client);
    client.window().set_client_inset(6);
    client.window().set_tiling({.top = true});
    // Only the top is tiled, so its inset drops to 0 and the other three keep the 6.
    EXPECT_EQ(client_insets(client.window()), (kui::Edges<kui::Pixels>{0, 6, 6, 6}));
}

}  // namespace
}  // namespace orsolt::ui
