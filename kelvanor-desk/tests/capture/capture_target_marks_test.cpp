// A view that marks its capturable boxes: the crop of each target comes from the frame the
// window drew last, and a target that is not shown, clipped or drawn twice gives its reason.

#include <gtest/gtest.h>

#include "kelvanor-desk/capture/capture_target_marks.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using application::Uuid;

// One random id for each case. The view and the lookups work from copies of the same set, so the
// ids match on both sides. No render call uses never, which makes it the target that is absent
// from every frame.
struct Targets {
    Uuid whole = Uuid::random_v4();
    Uuid box = Uuid::random_v4();
    Uuid clipped = Uuid::random_v4();
    Uuid twice = Uuid::random_v4();
    Uuid hidden_later = Uuid::random_v4();
    Uuid never = Uuid::random_v4();
};

struct MarkedView {
    Targets targets;
    bool show_last = true;

    // Builds a filled box at the given offset and size, then wraps the finished box in the mark,
    // so the mark goes around an element whose geometry is already set.
    static kui::AnyElement placed(const Uuid& id, float left, float top, float width,
                                  float height) {
        auto box = kui::div();
        box.absolute()
            .left(kui::px(left))
            .top(kui::px(top))
            .w(kui::px(width))
            .h(kui::px(height))
            .bg(kui::rgb(0x2040d0));
        return mark_capture_target(id, kui::into_any(std::move(box)));
    }

    kui::AnyElement render(kui::Window&, kui::Context<MarkedView>&) {
        // A clip 50 px wide holding a box 100 px wide: only half of it can be seen.
        auto clip = kui::div();
        clip.absolute()
            .left(kui::px(200))
            .top(kui::px(0))
            .w(kui::px(50))
            .h(kui::px(50))
            .overflow_hidden()
            .child(placed(targets.clipped, 0, 0, 100, 40));
        auto root = kui::div();
        // The two boxes that share an id lie apart, at x 0 to 10 and x 20 to 30. Neither covers
        // the other, so the repeated id alone sets this case apart.
        root.relative_position()
            .size_full()
            .bg(kui::rgb(0xd02020))
            .child(placed(targets.box, 40, 30, 100, 50))
            .child(std::move(clip))
            .child(placed(targets.twice, 0, 150, 10, 10))
            .child(placed(targets.twice, 20, 150, 10, 10));
        // At 300,150 and 10 px square this box lies wholly inside the 320 by 200 window, so only
        // the flag decides whether it can be cropped.
        if (show_last)
            root.child(placed(targets.hidden_later, 300, 150, 10, 10));
        return mark_capture_target(targets.whole, kui::into_any(std::move(root)));
    }
};

// Members are initialised in order, and the builder passed for handle reads targets through this,
// so targets has to stay above handle.
struct Rig {
    kui::TestApp test_app;
    Targets targets;
    kui::WindowHandle handle = test_app.open_window<MarkedView>(
        {320, 200},
        [this](kui::Window&, kui::Context<MarkedView>&) { return MarkedView{.targets = targets}; });

    kui::Window& window() { return test_app.window(handle); }
    std::expected<application::CropRectangle, std::string> crop(const Uuid& target) {
        // The frame size is rounded up to whole device pixels: at a scale of 1.25 it is 400 by
        // 250. The marks come from the last frame, so a test has to draw before it calls this.
        const float scale = window().scale_factor();
        return target_crop(window(), test_app.app(), target,
                           static_cast<std::uint32_t>(std::ceil(320 * scale)),
                           static_cast<std::uint32_t>(std::ceil(200 * scale)));
    }
};

// Rounds to the nearest pixel, unlike the frame size in Rig::crop. At a scale of 1.5, a left edge
// of 40 becomes 60 and a top of 30 becomes 45.
std::uint32_t device(float logical, float scale) {
    return static_cast<std::uint32_t>(std::round(logical * scale));
}

TEST(CaptureTargetMarks, EachTargetCropsToWhereItWasDrawnOrSaysWhyNot) {
    Rig rig;
    rig.test_app.draw(rig.handle);
    const float s = rig.window().scale_factor();
    using Crop = application::CropRectangle;
    struct Case {
        const char* name;
        Uuid target;
        std::expected<Crop, std::string> expected;
    };
    const std::vector<Case> cases = {
        {"the whole view", rig.targets.whole, Crop{0, 0, device(320, s), device(200, s)}},
        {"a placed box", rig.targets.box,
         Crop{device(40, s), device(30, s), device(100, s), device(50, s)}},
        {"half clipped", rig.targets.clipped, std::unexpected(target_out_of_view_text)},
        {"drawn twice", rig.targets.twice, std::unexpected(target_drawn_twice_text)},
        {"never drawn", rig.targets.never, std::unexpected(target_not_shown_text)},
    };
    for (const Case& c : cases) {
        const auto crop = rig.crop(c.target);
        // This check is fatal because the lines below read error() or the rectangle on both sides,
        // which is valid only when both hold the same alternative.
        ASSERT_EQ(crop.has_value(), c.expected.has_value()) << c.name;
        if (!crop) {
            EXPECT_EQ(crop.error(), c.expected.error()) << c.name;
            continue;
        }
        EXPECT_EQ(crop->x, c.expected->x) << c.name;
        EXPECT_EQ(crop->y, c.expected->y) << c.name;
        EXPECT_EQ(crop->width, c.expected->width) << c.name;
        EXPECT_EQ(crop->height, c.expected->height) << c.name;
    }
}

TEST(CaptureTargetMarks, ATargetLeavesWithTheFrameThatNoLongerDrawsIt) {
    Rig rig;
    rig.test_app.draw(rig.handle);
    // The box must be found while it is drawn; otherwise the failure expected at the end would
    // prove nothing about its removal.
    ASSERT_TRUE(rig.crop(rig.targets.hidden_later));

    // The marks of one frame never carry into the next: a box counted once per frame stays
    // countable however many frames are drawn.
    rig.window().refresh();
    rig.test_app.draw(rig.handle);
    ASSERT_TRUE(rig.crop(rig.targets.box));

    const auto view = rig.window().root().downcast<MarkedView>();
    ASSERT_TRUE(view);
    (void)rig.test_app.app().update(*view, [](MarkedView& view, kui::Context<MarkedView>& cx) {
        // Render reads the flag on its next run, so the change reaches the marks only with the
        // draw that follows this update.
        view.show_last = false;
        cx.notify();
    });
    rig.test_app.draw(rig.handle);
    const auto gone = rig.crop(rig.targets.hidden_later);
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error(), target_not_shown_text);
}

}  // namespace
}  // namespace kelvanor::desk
