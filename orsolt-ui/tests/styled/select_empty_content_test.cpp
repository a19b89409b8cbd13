/*
 * Checks what a searchable list shows when it has no rows. searchable_list_empty_content turns a
 * weak handle to the owner into a content function, which the fixture draws in a window of its
 * own. With no custom renderer, or with the owner gone, the inbox placeholder must appear;
 * otherwise the custom content appears unchanged. The owner's state is consulted at each draw, so
 * a renderer cleared later counts as well.
 */
#include "orsolt-ui/styled/select_empty_content.hpp"
#include "support/kit_screen.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/theme/theme_roles.hpp"
#include "support/square_icons.hpp"

#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace orsolt::ui {
namespace {

// Two owners of different item types, as a select and a combobox would be.
struct FakeSelectState {
    // The item type differs between the two owners, while the renderer member has the same name
    // and type in both.
    std::vector<int> items;
    EmptyRenderer empty_renderer;
};
struct FakeComboboxState {
    std::vector<std::string> items;
    EmptyRenderer empty_renderer;
};

const kui::Hsla custom_color = kui::rgb(0xD04080);

// The quads the content drew, without the window's own background.
std::vector<const kui::QuadPrimitive*> quads_drawn(const kui::Window& window) {
    std::vector<const kui::QuadPrimitive*> out;
    // A quad with exactly the window's bounds is taken for its background. Content that filled the
    // whole window would be left out too.
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->bounds != window.bounds())
            out.push_back(quad);
    return out;
}

struct EmptyList {
    // Called again at each render, so the content can change between draws.
    EmptyContentFn content;
    kui::AnyElement render(kui::Window& window, kui::Context<EmptyList>& cx) {
        // The list places the empty content where its rows would be: a column of full width.
        return kui::into_any(
            kui::div().flex().flex_col().w(kui::px(200)).child(content(window, cx.app())));
    }
};

struct SelectEmptyContent : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    void SetUp() override { init(app); }

    // Opens a new window on each call, so a test can draw the same content function twice without
    // one scene mixing with the other. The 14 px rem must be set before the draw, as the expected
    // icon size and padding are in pixels.
    kui::Window& draw(EmptyContentFn content) {
        kui::WindowHandle handle = test_app.open_window<EmptyList>(
            {220, 120}, [&](kui::Window&, auto&) { return EmptyList{content}; });
        kui::Window& window = test_app.window(handle);
        window.set_rem_size(14);
        test_app.draw(handle);
        return window;
    }
    void expect_default_placeholder(const kui::Window& window) {
        const auto icons = window.scene().all<kui::SvgPrimitive>();
        // An ASSERT in a helper leaves only the helper; the calling test goes on.
        ASSERT_EQ(icons.size(), 1u);
        EXPECT_EQ(icons[0]->path.str(), "icons/inbox.svg");
        // 26 px square, centred in the 200 px row, below 24 px of padding.
        EXPECT_EQ(icons[0]->bounds, (kui::Bounds{{87, 24}, {26, 26}}));
        const kui::Hsla muted = theme_muted(Theme::global(app));
        EXPECT_EQ(muted, design::design_color("muted"));
        // The 60 % scales the alpha muted already has, so a muted colour at 0.5 would be drawn at
        // 0.3.
        EXPECT_EQ(icons[0]->color, muted.with_alpha(muted.a * 0.6f));
        EXPECT_TRUE(quads_drawn(window).empty()) << "no background of its own";
    }
};

TEST_F(SelectEmptyContent, WithoutCustomContentTheMutedInboxIconIsCentredWithPadding) {
    // This test reads the icon's pixels, so it supplies an icon source; the other placeholder
    // checks look only at the scene.
    app.set_asset_source(std::make_shared<testing::SquareIcons>());
    kui::Entity<FakeSelectState> select = app.new_entity_with(FakeSelectState{});
    kui::Window& window = draw(searchable_list_empty_content(select.downgrade()));
    expect_default_placeholder(window);
    // The icon is drawn in the muted colour at 60 % over the window; the padding stays clear.
    kui::FrameImage frame = window.capture_frame(app);
    const kui::Hsla muted = theme_muted(Theme::global(app));
    // The expected pixel is the faded colour blended over white, the window's background.
    const kui::Rgba drawn =
        kui::to_rgba(kui::blend(kui::white(), muted.with_alpha(muted.a * 0.6f)));
    // The icon's centre: 87 + 13 across and 24 + 13 down.
    const kui::Rgba centre = frame.pixel(100, 24 + 13);
    EXPECT_NEAR(centre.r, drawn.r, 0.02);
    EXPECT_NEAR(centre.g, drawn.g, 0.02);
    EXPECT_NEAR(frame.pixel(100, 12).r, 1.f, 0.02) << "24 px of padding above the icon";
    ASSERT_TRUE(testing::save_screenshot(window, app, "select_empty_placeholder.png"));
}

TEST_F(SelectEmptyContent, AnyOwnerTypeDrawsTheSamePlaceholder) {
    kui::Entity<FakeComboboxState> combobox = app.new_entity_with(FakeComboboxState{});
    expect_default_placeholder(draw(searchable_list_empty_content(combobox.downgrade())));
}

TEST_F(SelectEmptyContent, AReleasedOwnerStillGetsThePlaceholder) {
    EmptyContentFn content;
    {
        // The only strong handle ends with this block, so the content function is left with a weak
        // one.
        kui::Entity<FakeSelectState> select = app.new_entity_with(FakeSelectState{});
        content = searchable_list_empty_content(select.downgrade());
    }
    // Lets the release finish before the content is drawn.
    test_app.run_until_parked();
    expect_default_placeholder(draw(content));
}

TEST_F(SelectEmptyContent, ACustomRendererIsShownExactlyAsItYields) {
    FakeSelectState state;
    state.empty_renderer = std::make_shared<const EmptyContentFn>([](kui::Window&, kui::App&) {
        return kui::into_any(kui::div().w(kui::px(50)).h(kui::px(10)).bg(custom_color));
    });
    kui::Entity<FakeSelectState> select = app.new_entity_with(std::move(state));
    EmptyContentFn content = searchable_list_empty_content(select.downgrade());
    kui::Window& window = draw(content);
    EXPECT_TRUE(window.scene().all<kui::SvgPrimitive>().empty());
    const auto quads = quads_drawn(window);
    ASSERT_EQ(quads.size(), 1u);
    // The content keeps its own size at the list's corner: no centring, no padding and no
    // stretching to 200 px.
    EXPECT_EQ(quads[0]->bounds, (kui::Bounds{{0, 0}, {50, 10}}));
    EXPECT_EQ(quads[0]->background, custom_color);

    // Clearing the renderer later takes effect at the next draw.
    app.update(select, [](FakeSelectState& s, auto&) { s.empty_renderer = nullptr; });
    expect_default_placeholder(draw(content));
}

}  // namespace
}  // namespace orsolt::ui
