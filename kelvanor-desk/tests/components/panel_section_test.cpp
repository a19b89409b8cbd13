// A titled group of side panel controls drawn in a real window: in the normal layout its action
// sits in the header row beside the title, over the row of controls; in the compact layout the
// action is left out and the controls stack under the caption.

#include "kelvanor-desk/components/panel_section.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/text_element.hpp"

namespace kelvanor::desk {
namespace {

// A text in a box of fixed size, so that the text's origin tells where the section placed the box.
kui::AnyElement label(const char* text, float width_px = 40) {
    auto box = kui::div();
    box.w(kui::px(width_px)).h(kui::px(20)).child(kui::text(text));
    return kui::into_any(std::move(box));
}

// Builds the section anew on every render, since rendering consumes it together with its child
// elements; only the plain settings are kept between frames.
struct SectionOwner {
    bool compact = false;
    bool with_action = false;
    std::size_t children = 0;
    kui::AnyElement render(kui::Window&, kui::Context<SectionOwner>& cx) {
        PanelSection section{.title = "Track"};
        for (std::size_t i = 0; i < children; ++i)
            // Controls of two widths, so that a stack that centres them shows it.
            section.children.push_back(i == 0 ? label("first") : label("second", 80));
        if (with_action)
            section.action = label("action");
        auto holder = kui::div();
        // At 300 px the holder has room for the controls of 40 and 80 px side by side, so a stack
        // is the layout's choice and not a lack of space.
        holder.w(kui::px(300)).child(std::move(section).render(compact, cx.app()));
        return kui::into_any(std::move(holder));
    }
};

// Owns its string and point, because the scene it was read from goes away with the app at the end
// of `draw_section`.
struct DrawnText {
    std::string text;
    kui::Point origin;
};

// Draws one frame in an app and window of its own and returns the texts in scene order, so no
// state passes from one case to the next.
std::vector<DrawnText> draw_section(SectionOwner owner) {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    orsolt::ui::init(app);
    kui::WindowOptions options;
    options.size = {400, 300};
    const auto handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
        return kui::to_any_view(
            a.new_entity<SectionOwner>([&](kui::Context<SectionOwner>&) { return owner; }));
    });
    test_app.run_until_parked();
    test_app.draw(handle);
    std::vector<DrawnText> drawn;
    for (const kui::TextPrimitive* text : test_app.window(handle).scene().all<kui::TextPrimitive>())
        drawn.push_back({std::string(text->line.text()), text->origin});
    return drawn;
}

// Returns the first match, or nothing if the text was not drawn, which is how a test sees that an
// element was left out.
std::optional<kui::Point> origin_of(const std::vector<DrawnText>& drawn, std::string_view text) {
    for (const DrawnText& d : drawn)
        if (d.text == text)
            return d.origin;
    return std::nullopt;
}

TEST(PanelSection, TheNormalLayoutPutsTheActionBesideTheTitleOverARowOfControls) {
    const auto drawn = draw_section({.compact = false, .with_action = true, .children = 2});
    const auto title = origin_of(drawn, "Track");
    const auto action = origin_of(drawn, "action");
    const auto first = origin_of(drawn, "first");
    const auto second = origin_of(drawn, "second");
    // Has to stop the test here, since the lines below dereference all four.
    ASSERT_TRUE(title && action && first && second);
    EXPECT_GT(action->x, title->x);
    EXPECT_NEAR(action->y, title->y, 6.0F) << "one header row";
    EXPECT_GT(first->y, title->y);
    EXPECT_NEAR(first->y, second->y, 0.5F) << "the controls side by side";
    EXPECT_GT(second->x, first->x);
}

TEST(PanelSection, TheCompactLayoutLeavesTheActionOutAndStacksTheControls) {
    // The action is handed over in this case too, so its absence is the work of the compact
    // layout.
    const auto drawn = draw_section({.compact = true, .with_action = true, .children = 2});
    EXPECT_FALSE(origin_of(drawn, "action"));
    const auto title = origin_of(drawn, "Track");
    const auto first = origin_of(drawn, "first");
    const auto second = origin_of(drawn, "second");
    ASSERT_TRUE(title && first && second);
    EXPECT_GT(first->y, title->y);
    EXPECT_GT(second->y, first->y) << "the controls one under the other";
    // If the stack centred its controls, the 40 px one would start (80 - 40) / 2 = 20 px to the
    // right of the 80 px one, far beyond the tolerance.
    EXPECT_NEAR(first->x, second->x, 0.5F) << "a narrow and a wide control start at one edge";
}

TEST(PanelSection, ASectionWithoutControlsOrActionStillShowsItsTitle) {
    for (const bool compact : {false, true}) {
        const auto drawn = draw_section({.compact = compact, .with_action = false, .children = 0});
        // Exactly one text means that nothing is drawn in place of the absent controls or action,
        // and it makes `front()` valid below.
        ASSERT_EQ(drawn.size(), 1U) << "compact " << compact;
        EXPECT_EQ(drawn.front().text, "Track");
    }
}

}  // namespace
}  // namespace kelvanor::desk
