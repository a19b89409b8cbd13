#include "orsolt-ui/list/virtual_list.hpp"

#include "support/chrome_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace orsolt::ui::testing {
namespace {

const kui::Hsla row_colour = kui::rgb(0x12ab34);

// A list of `count` rows of 20 px in a 200 px box that the test styles.
struct RowsBox {
    std::size_t count;
    std::function<void(VirtualList&)> style;
    std::shared_ptr<const std::vector<kui::Size>> sizes =
        std::make_shared<const std::vector<kui::Size>>(count, kui::Size{100, 20});
};

// The tops of the rows drawn, in drawing order.
std::vector<float> row_tops(const RowsBox& box) {
    ChromeWindow w{
        {300, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            auto list = vertical_virtual_list(
                "rows", box.sizes,
                [](std::size_t first, std::size_t last, kui::Window&, kui::App&) {
                    ElementRows rows;
                    for (std::size_t i = first; i < last; ++i)
                        rows.push_back(kui::into_any(kui::div().size_full().bg(row_colour)));
                    return rows;
                });
            box.style(list);
            view.child(kui::div()
                           .w(kui::px(200))
                           .h(kui::px(200))
                           .text_size(kui::px(16))
                           .child(std::move(list)));
        }};
    w.settle();
    std::vector<float> tops;
    for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
        if (quad->background == row_colour)
            tops.push_back(quad->bounds.origin.y);
    return tops;
}

// Rows follow one another with the box's row gap between them, inside its border and padding.
TEST(VirtualListBox, RowsTakeTheGapAndSitInsideTheBorderAndPadding) {
    struct Case {
        const char* what;
        std::function<void(VirtualList&)> style;
        std::vector<float> tops;
    };
    const Case cases[] = {
        {"no gap", [](VirtualList&) {}, {0, 20, 40}},
        {"a gap of 4 px", [](VirtualList& l) { l.gap_y(kui::px(4)); }, {0, 24, 48}},
        {"a gap of half the 16 px font",
         [](VirtualList& l) { l.gap_y(kui::DefiniteLength::of_fraction(0.5F)); },
         {0, 28, 56}},
        {"a 2 px border and 3 px padding",
         [](VirtualList& l) { l.border_t(kui::px(2)).pt(kui::px(3)); },
         {5, 25, 45}},
    };
    const float box_top = row_tops({.count = 1, .style = [](VirtualList&) {}}).at(0);
    for (const Case& c : cases) {
        const std::vector<float> tops = row_tops({.count = 3, .style = c.style});
        ASSERT_EQ(tops.size(), 3U) << c.what;
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(tops[i] - box_top, c.tops[i]) << c.what << ", row " << i;
    }
}

// Rows hidden behind the bottom border and padding are not built: a 200 px box with 50 px
// below its rows shows 150 px of them, the row crossing that edge and one beyond.
TEST(VirtualListBox, TheRowsBuiltStopAtTheBoxLessItsBottomInsets) {
    const auto tops = row_tops(
        {.count = 50, .style = [](VirtualList& l) { l.border_b(kui::px(10)).pb(kui::px(40)); }});
    EXPECT_EQ(tops.size(), 150U / 20 + 2);
}

// A range in view of more than the 64 rows a range keeps inline is built whole, in order: 150
// rows of 1 px in the 200 px box.
TEST(VirtualListBox, ARangeOfMoreThanSixtyFourRowsIsBuiltWholeAndInOrder) {
    const auto tops =
        row_tops({.count = 150,
                  .style = [](VirtualList&) {},
                  .sizes = std::make_shared<const std::vector<kui::Size>>(150, kui::Size{100, 1})});
    ASSERT_EQ(tops.size(), 150U);
    for (std::size_t i = 1; i < tops.size(); ++i)
        EXPECT_FLOAT_EQ(tops[i] - tops[0], static_cast<float>(i)) << "row " << i;
}

// The content is as wide as the first row at its narrowest: a first row that cannot be
// narrower than 300 px lets the 200 px box scroll sideways by 100 px and no further, the rows
// moving with it; rows that fit do not move sideways.
TEST(VirtualListBox, AFirstRowWiderThanTheBoxScrollsSideways) {
    for (const float least : {300.F, 150.F}) {
        SCOPED_TRACE(least);
        auto sizes = std::make_shared<const std::vector<kui::Size>>(3, kui::Size{100, 20});
        // Kept from frame to frame, as the list's owner keeps it.
        const VirtualListScrollHandle scroll = virtual_list_scroll_handle_new();
        ChromeWindow w{
            {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
                auto list = vertical_virtual_list(
                    "rows", sizes,
                    [least](std::size_t first, std::size_t last, kui::Window&, kui::App&) {
                        ElementRows rows;
                        for (std::size_t i = first; i < last; ++i)
                            rows.push_back(kui::into_any(
                                kui::div().h(kui::px(20)).min_w(kui::px(least)).bg(row_colour)));
                        return rows;
                    });
                list.track_scroll(scroll);
                view.child(kui::div().w(kui::px(200)).h(kui::px(200)).child(std::move(list)));
            }};
        w.settle();
        const auto first_row = [&] {
            std::optional<kui::Bounds> row;
            for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
                if (quad->background == row_colour && !row)
                    row = quad->bounds;
            return row.value_or(kui::Bounds{{-1, -1}, {0, 0}});
        };
        const auto first_left = [&] { return first_row().origin.x; };
        const float start = first_left();
        const kui::Point at{first_row().origin.x + 50, first_row().center().y};
        kui::MouseMoveEvent over;
        over.position = at;
        w.window().dispatch_mouse_move(over);
        w.window().dispatch_scroll_wheel({at, kui::ScrollDelta::pixels({-500, 0}), {}});
        w.settle();
        EXPECT_FLOAT_EQ(first_left(), start - std::max(0.F, least - 200));
    }
}

// The first row's narrowest width is measured with the row sizes and kept with them: a first
// row that narrows while the sizes stay equal (a new list of the same sizes) keeps the sideways
// scroll range, and new sizes measure it again.
TEST(VirtualListBox, TheSidewaysRangeIsMeasuredAgainOnlyWithNewRowSizes) {
    float least = 300;
    auto sizes = std::make_shared<const std::vector<kui::Size>>(3, kui::Size{100, 20});
    const VirtualListScrollHandle scroll = virtual_list_scroll_handle_new();
    ChromeWindow w{
        {400, 300}, [&](kui::Div& view, kui::Window&, kui::App&) {
            auto list = vertical_virtual_list(
                "rows", sizes,
                [&least](std::size_t first, std::size_t last, kui::Window&, kui::App&) {
                    ElementRows rows;
                    for (std::size_t i = first; i < last; ++i)
                        rows.push_back(kui::into_any(
                            kui::div().h(kui::px(20)).min_w(kui::px(least)).bg(row_colour)));
                    return rows;
                });
            list.track_scroll(scroll);
            view.child(kui::div().w(kui::px(200)).h(kui::px(200)).child(std::move(list)));
        }};
    w.settle();
    const auto first_left = [&] {
        for (const kui::QuadPrimitive* quad : w.window().scene().all<kui::QuadPrimitive>())
            if (quad->background == row_colour)
                return quad->bounds.origin.x;
        return -1.F;
    };
    const float start = first_left();
    const kui::Point at{start + 50, 10};
    kui::MouseMoveEvent over;
    over.position = at;
    w.window().dispatch_mouse_move(over);
    w.window().dispatch_scroll_wheel({at, kui::ScrollDelta::pixels({-500, 0}), {}});
    w.settle();
    ASSERT_FLOAT_EQ(first_left(), start - 100);

    least = 150;
    sizes = std::make_shared<const std::vector<kui::Size>>(3, kui::Size{100, 20});
    w.window().refresh();
    w.settle();
    EXPECT_FLOAT_EQ(first_left(), start - 100) << "equal sizes keep the width measured";

    sizes = std::make_shared<const std::vector<kui::Size>>(4, kui::Size{100, 20});
    w.window().refresh();
    w.settle();
    EXPECT_FLOAT_EQ(first_left(), start) << "new sizes measure the first row again";
}

// A list sized from its content answers each dimension on its own: the room offered when it is
// definite, else the content's extent, its width being the first row's at its narrowest.
TEST(VirtualListBox, AListSizedFromItsContentTakesTheRoomOfferedElseItsContent) {
    using Space = kui::AvailableSpace;
    struct Case {
        const char* what;
        kui::SizeOf<Space> available;
        kui::Size expected;
    };
    const Case cases[] = {
        {"least room on both axes", {Space::min_content(), Space::min_content()}, {120, 600}},
        {"most room on both axes", {Space::max_content(), Space::max_content()}, {120, 600}},
        {"a definite width", {Space::definite(300), Space::max_content()}, {300, 600}},
        {"less height than the rows", {Space::definite(300), Space::definite(200)}, {300, 200}},
        {"more height than the rows", {Space::definite(300), Space::definite(700)}, {300, 700}},
    };
    auto sizes = std::make_shared<const std::vector<kui::Size>>(30, kui::Size{100, 20});
    std::vector<kui::Size> measured;
    ChromeWindow w{{400, 300}, [&](kui::Div&, kui::Window& window, kui::App& app) {
                       if (!measured.empty())
                           return;
                       for (const Case& c : cases) {
                           VirtualList list(
                               "rows", sizes,
                               [](std::size_t first, std::size_t last, kui::Window&, kui::App&) {
                                   ElementRows rows;
                                   for (std::size_t i = first; i < last; ++i)
                                       rows.push_back(kui::into_any(
                                           kui::div().h(kui::px(20)).min_w(kui::px(120))));
                                   return rows;
                               });
                           list.sizing(VirtualListSizing::infer);
                           kui::AnyElement element = kui::into_any(std::move(list));
                           measured.push_back(window.measure_element(element, c.available, app));
                       }
                   }};
    w.settle();
    ASSERT_EQ(measured.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_FLOAT_EQ(measured[i].width, cases[i].expected.width) << cases[i].what;
        EXPECT_FLOAT_EQ(measured[i].height, cases[i].expected.height) << cases[i].what;
    }
}

}  // namespace
}  // namespace orsolt::ui::testing
