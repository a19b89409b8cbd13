// The notification layer's frame for each corner, beside an open sheet or not.

#include "orsolt-ui/root/notification_layer.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace orsolt::ui {
namespace {

// What one side of the frame says: nothing, a length in pixels, or automatic.
struct Side {
    // `unset` comes first and is the default, so a value-initialised Side equals `none`. The kind
    // takes part in the comparison, which keeps an inset of zero apart from one that was never
    // set, although both carry the value 0.
    enum Kind { unset, pixels, automatic } kind = unset;
    float value = 0;
    friend bool operator==(const Side&, const Side&) = default;
};
constexpr Side none{};
constexpr Side px0{Side::pixels, 0};
constexpr Side automatic{Side::automatic, 0};
constexpr Side px(float v) {
    return {Side::pixels, v};
}

Side side_of(const std::optional<kui::Length>& l) {
    if (!l)
        return none;
    // Checked before the number is read, since an automatic length has no pixel value to compare.
    if (l->is_auto)
        return automatic;
    return px(l->definite.absolute.value);
}

// The field order matters, as frame_of and the table fill it by position. There is no bottom
// margin, so the test does not look at one.
struct Frame {
    Side top, right, bottom, left;               // insets
    Side margin_top, margin_right, margin_left;  // margins
    friend bool operator==(const Frame&, const Frame&) = default;
};

// Takes the element by value, which keeps the style reference valid until the result has been
// built.
Frame frame_of(kui::Div div) {
    const kui::StyleRefinement& s = div.style();
    return {side_of(s.inset_value.top),    side_of(s.inset_value.right),
            side_of(s.inset_value.bottom), side_of(s.inset_value.left),
            side_of(s.margin.top),         side_of(s.margin.right),
            side_of(s.margin.left)};
}

TEST(NotificationLayer, EachCornerPlacesTheFrameAndAnOpenSheetPushesItAside) {
    using C = NotificationPlacement;
    // The three sheets have different sizes, so an expected margin shows which sheet caused it. A
    // sheet leaves the insets alone and adds its size as a margin on its own side: the 300 px
    // right sheet gives top right a right margin of 300. For a centred corner the 350 px replace
    // the automatic left margin while the right one stays automatic, which centres the layer in
    // the space that is left.
    SheetBeside left_sheet{SheetPlacement::Left, kui::px(350)};
    SheetBeside right_sheet{SheetPlacement::Right, kui::px(300)};
    SheetBeside top_sheet{SheetPlacement::Top, kui::px(200)};
    struct Case {
        const char* name;
        C corner;
        std::optional<SheetBeside> sheet;
        Frame want;
    };
    const std::vector<Case> cases{
        {"top left", C::top_left, {}, {px0, none, none, px0, none, none, none}},
        {"top right", C::top_right, {}, {px0, px0, none, none, none, none, none}},
        {"bottom left", C::bottom_left, {}, {none, none, px0, px0, none, none, none}},
        {"bottom right", C::bottom_right, {}, {none, px0, px0, none, none, none, none}},
        {"top centre", C::top_center, {}, {px0, none, none, none, none, automatic, automatic}},
        {"bottom centre",
         C::bottom_center,
         {},
         {none, none, px0, none, none, automatic, automatic}},
        {"top centre beside a left sheet",
         C::top_center,
         left_sheet,
         {px0, none, none, none, none, automatic, px(350)}},
        {"top right beside a right sheet",
         C::top_right,
         right_sheet,
         {px0, px0, none, none, none, px(300), none}},
        {"top right below a top sheet",
         C::top_right,
         top_sheet,
         {px0, px0, none, none, px(200), none, none}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(frame_of(notification_layer_frame(c.corner, c.sheet)) == c.want) << c.name;
}

}  // namespace
}  // namespace orsolt::ui
