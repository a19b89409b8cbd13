// The gallery's sections with the samples the kit's modules add, and the samples of the kit's
// building blocks on a gallery panel, each drawn, saved as a PNG under the build tree, checked
// at key pixels and worked with the mouse and the keyboard.
#include "gallery/block_samples.hpp"
#include "gallery/gallery_fixture.hpp"
#include "gallery/list_sample.hpp"
#include "orsolt-ui/design/design_color.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/popover/popover.hpp"
#include "orsolt-ui/root/sample_click_handlers.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace orsolt::ui {
namespace {

using testing::count_color;
using testing::find_color;

struct GalleryBlocks : testing::GalleryFixture {
    void SetUp() override {
        GalleryFixture::SetUp();
        add_kit_gallery_samples(app);
    }
    // One section drawn at the root size `rem`, set as the gallery's scale buttons set it.
    kui::Window& drawn_at_rem(GallerySection section, float rem,
                              std::optional<kui::Entity<Gallery>>& gallery) {
        kui::WindowHandle handle = open_in_root(gallery, section, {1400, 700});
        kui::Window& window = test_app.window(handle);
        gallery_scale_handler(rem)(kui::ClickEvent{}, window, app);
        test_app.run_until_parked();
        test_app.draw(handle);
        EXPECT_FLOAT_EQ(window.rem_size(), rem);
        return window;
    }
};

kui::Hsla button_fill(design::ButtonKind kind) {
    return design::button_colors({kind}, design::ButtonState::normal, false).background;
}

// Three sliders over 0 to 100: one value, a range, one value in a narrower box.
TEST_F(GalleryBlocks, TheSlidersRowShowsItsThreeSliders) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle =
        open_in_root(gallery, GallerySection::sliders_and_progress, {900, 300});
    testing::shoot(test_app, handle, "gallery_sliders.png");
    std::vector<double> values;
    for (const auto& node : test_app.window(handle).access_nodes()) {
        if (node.info.role != kui::AccessRole::slider)
            continue;
        values.push_back(node.info.numeric_value.value_or(-1));
        EXPECT_EQ(node.info.min_value, 0.0);
        EXPECT_EQ(node.info.max_value, 100.0);
    }
    ASSERT_EQ(values.size(), 4u) << "two single thumbs and the range's two";
    std::sort(values.begin(), values.end());
    EXPECT_EQ(values, (std::vector<double>{20, 42, 42, 80}));

    // They are the gallery's own sliders: a value it holds is the value drawn.
    const Gallery& g = app.read(*gallery);
    app.update(g.second_slider, [](SliderState& s, kui::Context<SliderState>& cx) {
        s.set_value(SliderValue::single(7), cx);
    });
    test_app.draw(handle);
    std::vector<double> drawn;
    for (const auto& node : test_app.window(handle).access_nodes())
        if (node.info.role == kui::AccessRole::slider)
            drawn.push_back(node.info.numeric_value.value_or(-1));
    EXPECT_EQ(drawn, (std::vector<double>{42, 20, 80, 7}))
        << "the first slider, the range, then the second slider";
}

TEST_F(GalleryBlocks, EachSectionDrawsItsSamplesOnItsPanel) {
    struct Case {
        GallerySection section;
        const char* png;
        kui::Hsla shows;  // a colour only the section's samples draw on the panel
        int at_least;     // sampled pixels of it (every second row and column)
    };
    const Case cases[] = {
        {GallerySection::buttons, "gallery_buttons.png", button_fill(design::ButtonKind::primary),
         100},
        {GallerySection::selection_controls, "gallery_selection.png",
         design::design_color("switch_on"), 20},
        {GallerySection::sliders_and_progress, "gallery_progress.png",
         design::design_color("primary"), 40},
        {GallerySection::menus_and_floating_controls, "gallery_floating.png",
         button_fill(design::ButtonKind::secondary), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        kui::FrameImage frame = shoot_section(c.section, c.png, {1000, 560});
        testing::expect_token(frame, 6, 6, design::design_color("panel"));
        EXPECT_GE(count_color(frame, c.shows), c.at_least);
    }
}

TEST_F(GalleryBlocks, EachBlockSampleDrawsOnItsPanel) {
    struct Case {
        GallerySampleFactory make;
        const char* png;
        kui::Hsla shows;  // a colour only the sample draws on the panel
        int at_least;     // sampled pixels of it (every second row and column)
    };
    const Case cases[] = {
        {testing::lists_sample, "gallery_lists.png", design::design_color("floating"), 1000},
        {testing::scrolling_sample, "gallery_scrolling.png", design::design_color("hover"), 500},
        {testing::panels_sample, "gallery_panels.png", design::design_color("app"), 4000},
        {testing::tables_sample, "gallery_tables.png", design::design_color("selected"), 40},
        {testing::chrome_sample, "gallery_title_bar.png", design::design_color("border"), 100},
        {testing::styles_sample, "gallery_styles.png", design::design_color("hover"), 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.png);
        kui::FrameImage frame = testing::shoot(test_app, open_block(c.make, {1000, 560}), c.png);
        testing::expect_token(frame, 6, 6, design::design_color("panel"));
        EXPECT_GE(count_color(frame, c.shows), c.at_least);
    }
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

using testing::find_last_color;
using testing::square_sum;

// The text buttons show their states still: the hover and pressed samples keep those colours
// with the pointer elsewhere.
TEST_F(GalleryBlocks, EachTextButtonIsDrawnInTheColoursOfItsState) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::buttons, {1100, 300});
    kui::Window& window = test_app.window(handle);
    using design::ButtonKind;
    using design::ButtonState;
    auto fill = [](ButtonKind kind, ButtonState state) {
        return design::button_colors({kind}, state, false).background;
    };
    struct Case {
        const char* label;
        kui::Hsla background;
    };
    const Case cases[] = {
        {"Primary", fill(ButtonKind::primary, ButtonState::normal)},
        {"Primary hover", design::design_color("primary_hover")},
        {"Primary pressed", fill(ButtonKind::primary, ButtonState::pressed)},
        {"Secondary", fill(ButtonKind::secondary, ButtonState::normal)},
        {"Secondary hover", design::design_color("hover")},
        {"Secondary selected", fill(ButtonKind::secondary, ButtonState::pressed)},
    };
    kui::FrameImage frame = testing::shoot(test_app, handle, "gallery_button_states.png");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<kui::Point> at = testing::text_at(window, c.label);
        ASSERT_TRUE(at);
        // In the button's padding, left of its label.
        testing::expect_token(frame, at->x - 8, at->y, c.background);
    }
}

TEST_F(GalleryBlocks, TheTransferBarFillsFortyTwoPercentOfItsTrack) {
    kui::FrameImage frame =
        shoot_section(GallerySection::sliders_and_progress, "gallery_progress_bar.png", {900, 200});
    kui::Hsla fill = design::design_color("primary");
    std::optional<kui::Point> start = find_color(frame, fill);
    ASSERT_TRUE(start);
    // The bar is as wide as its 260 px sample.
    int length =
        testing::run_length(frame, static_cast<int>(start->x), static_cast<int>(start->y), fill);
    EXPECT_NEAR(length, 0.42 * 260, 3);
}

// The box of the first node assistive technology hears by `label`, or none.
std::optional<kui::Bounds> named_box(kui::Window& window, std::string_view label) {
    for (const auto& node : window.access_nodes())
        if (node.info.label.view() == label)
            return node.bounds;
    return std::nullopt;
}

// The drawn boxes in `fill` that are as high as they are wide and fully round.
std::vector<kui::Bounds> discs(kui::Window& window, kui::Hsla fill) {
    std::vector<kui::Bounds> found;
    for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->background == fill && quad->bounds.size.width > 0 &&
            std::abs(quad->bounds.size.width - quad->bounds.size.height) < 0.01f &&
            quad->radii.top_left >= quad->bounds.size.width / 2)
            found.push_back(quad->bounds);
    return found;
}

// The gallery's own sizes are in root sizes, so its scale buttons scale them with the controls:
// the icon buttons, the rows' gaps, the avatars and the gap between the calendar's panels.
TEST_F(GalleryBlocks, TheSamplesSizesFollowTheRootSize) {
    for (const float rem : {14.f, 18.f}) {
        SCOPED_TRACE(rem);
        const float scale = rem / 14;
        std::optional<kui::Entity<Gallery>> gallery;
        const auto drawn_at_rem = [&](GallerySection section) -> kui::Window& {
            return this->drawn_at_rem(section, rem, gallery);
        };

        kui::Window& buttons = drawn_at_rem(GallerySection::buttons);
        const auto standard = named_box(buttons, "Standard icon action");
        const auto compact = named_box(buttons, "Compact icon action");
        ASSERT_TRUE(standard && compact);
        EXPECT_NEAR(standard->size.width, 32 * scale, 0.01f);
        EXPECT_NEAR(standard->size.height, 32 * scale, 0.01f);
        EXPECT_NEAR(compact->left() - standard->right(), 8 * scale, 0.01f) << "the row's gap";

        kui::Window& floating = drawn_at_rem(GallerySection::menus_and_floating_controls);
        const auto avatars = discs(floating, design::design_color("secondary"));
        ASSERT_EQ(avatars.size(), 2u) << "the named avatar and the one without a name";
        for (const kui::Bounds& avatar : avatars)
            EXPECT_NEAR(avatar.size.width, 24 * scale, 0.01f);

        kui::Window& calendar = drawn_at_rem(GallerySection::calendar);
        std::vector<kui::Bounds> panels;
        for (const kui::QuadPrimitive* quad : calendar.scene().all<kui::QuadPrimitive>())
            if (quad->background == design::design_color("panel"))
                panels.push_back(quad->bounds);
        ASSERT_GE(panels.size(), 2u);
        std::sort(panels.begin(), panels.end(),
                  [](const kui::Bounds& a, const kui::Bounds& b) { return a.left() < b.left(); });
        EXPECT_NEAR(panels.back().left() - panels.front().right(), 8 * scale, 0.01f)
            << "between the calendar's and the typography's panels";
    }
}

// Where the first line of exactly `text` starts, or none when it is not drawn.
std::optional<kui::Point> text_origin(kui::Window& window, std::string_view text) {
    for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == text)
            return line->origin;
    return std::nullopt;
}

// The gallery's panels, fields, slider boxes and lap swatches are sized in root sizes too, so
// they grow with the controls in them rather than stay put.
TEST_F(GalleryBlocks, ThePanelsFieldsSlidersAndSwatchesFollowTheRootSize) {
    for (const float rem : {14.f, 18.f}) {
        SCOPED_TRACE(rem);
        const float scale = rem / 14;
        std::optional<kui::Entity<Gallery>> gallery;

        kui::Window& sliders = drawn_at_rem(GallerySection::sliders_and_progress, rem, gallery);
        const Gallery& g = app.read(*gallery);
        EXPECT_NEAR(app.read(g.slider).bounds.width, 260 * scale, 0.01f);
        EXPECT_NEAR(app.read(g.range_slider).bounds.width, 260 * scale, 0.01f);
        EXPECT_NEAR(app.read(g.second_slider).bounds.width, 180 * scale, 0.01f);
        const kui::QuadPrimitive* panel = nullptr;
        for (const kui::QuadPrimitive* quad : sliders.scene().all<kui::QuadPrimitive>())
            if (!panel && quad->background == design::design_color("panel"))
                panel = quad;
        const auto title = text_origin(sliders, "Sliders and progress");
        ASSERT_TRUE(panel && title);
        EXPECT_NEAR(title->x - panel->bounds.left(), 16 * scale, 0.01f) << "the panel's padding";
        EXPECT_NEAR(panel->radii.top_left, 8 * scale, 0.01f);

        kui::Window& fields = drawn_at_rem(GallerySection::fields, rem, gallery);
        const auto text = text_origin(fields, "Text");
        const auto disabled = text_origin(fields, "Disabled");
        ASSERT_TRUE(text && disabled);
        EXPECT_NEAR(disabled->x - text->x, (230 + 8) * scale, 0.01f)
            << "the text field's width and the row's gap";

        kui::Window& laps = drawn_at_rem(GallerySection::lap_colors, rem, gallery);
        const auto swatches = discs(laps, design::visualization_tokens().lap_colors.front());
        ASSERT_FALSE(swatches.empty());
        EXPECT_NEAR(swatches.front().size.width, 8 * scale, 0.01f);
    }
}

// The popover's trigger is a secondary kit button like the dialog's and the notification's beside
// it, selected while its surface is shown; the surface takes the size of the note inside it.
TEST_F(GalleryBlocks, ThePopoversTriggerIsASecondaryButtonAndItsSurfaceFitsItsNote) {
    for (const float rem : {14.f, 18.f}) {
        SCOPED_TRACE(rem);
        std::optional<kui::Entity<Gallery>> gallery;
        kui::Window& window =
            drawn_at_rem(GallerySection::menus_and_floating_controls, rem, gallery);
        const auto trigger = named_box(window, "Popover");
        const auto dialog = named_box(window, "Dialog");
        const auto trigger_text = text_origin(window, "Popover");
        const auto dialog_text = text_origin(window, "Dialog");
        ASSERT_TRUE(trigger && dialog && trigger_text && dialog_text);
        EXPECT_NEAR(trigger->size.height, dialog->size.height, 0.01f);
        EXPECT_NEAR(trigger_text->x - trigger->left(), dialog_text->x - dialog->left(), 0.01f)
            << "the button's padding";
        const kui::Hsla secondary = button_fill(design::ButtonKind::secondary);
        const kui::Hsla selected = design::button_colors({design::ButtonKind::secondary},
                                                         design::ButtonState::pressed, false)
                                       .background;
        auto trigger_fill = [&]() -> std::optional<kui::Hsla> {
            for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
                if (quad->bounds == *named_box(window, "Popover"))
                    return quad->background;
            return std::nullopt;
        };
        EXPECT_EQ(trigger_fill(), secondary);

        const kui::WindowHandle handle = window.handle();
        click(handle, {trigger->center()});
        testing::shoot(test_app, handle,
                       rem == 14 ? "gallery_popover_14.png" : "gallery_popover_18.png");
        EXPECT_EQ(trigger_fill(), selected) << "selected while open";
        EXPECT_TRUE(text_origin(window, "Outside click and Escape dismiss this surface."))
            << "the note is not wrapped in a fixed box";
    }
}

TEST_F(GalleryBlocks, ThePopoverOpensByClickAndByKey) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle =
        open_in_root(gallery, GallerySection::menus_and_floating_controls, {900, 500});
    kui::Window& window = test_app.window(handle);
    // The popover's surface is drawn in the app colour over the panel.
    kui::Hsla surface = design::design_color("app");
    auto surface_shown = [&] { return count_color(window.capture_frame(app), surface); };
    int closed = surface_shown();
    std::optional<kui::Point> trigger = testing::text_at(window, "Popover");
    ASSERT_TRUE(trigger);
    click(handle, *trigger);
    testing::shoot(test_app, handle, "gallery_popover_open.png");
    EXPECT_GT(surface_shown(), closed + 300);
    click(handle, *trigger);
    testing::shoot(test_app, handle, "gallery_popover_closed.png");
    EXPECT_EQ(surface_shown(), closed);

    // Tab reaches the menu button first, and Enter opens its menu; the popover's trigger is next.
    key(handle, "tab");
    key(handle, "enter");
    EXPECT_TRUE(testing::text_at(window, "Show lap times")) << "the sample menu is open";
    key(handle, "escape");
    EXPECT_FALSE(testing::text_at(window, "Show lap times"));
    key(handle, "tab");
    key(handle, "enter");
    EXPECT_GT(surface_shown(), closed + 300);
    // The open popover holds the keyboard; Escape closes it and gives focus back to the trigger.
    key(handle, "escape");
    EXPECT_EQ(surface_shown(), closed);
    key(handle, "space");
    EXPECT_GT(surface_shown(), closed + 300);
    key(handle, "escape");
    EXPECT_EQ(surface_shown(), closed);
}

// The section's floating samples are the menus, the popover, the dialog and the notification:
// no sheet is among them.
TEST_F(GalleryBlocks, TheFloatingControlsOpenNoSheet) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle =
        open_in_root(gallery, GallerySection::menus_and_floating_controls, {900, 500});
    kui::Window& window = test_app.window(handle);
    for (const char* text : {"Menu and submenus", "Popover", "Dialog", "Notification"})
        EXPECT_TRUE(testing::text_at(window, text)) << text;
    for (const char* text : {"Sheet", "Session notes"})
        EXPECT_FALSE(testing::text_at(window, text)) << text;
    // Tab goes from the menu button to the popover's trigger and on to the dialog's.
    key(handle, "tab");
    key(handle, "tab");
    key(handle, "tab");
    key(handle, "enter");
    EXPECT_FALSE(Root::read(window, app).sheet_open());
    EXPECT_EQ(Root::read(window, app).dialog_count(), 1u);
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

// The list sample alone at the top left of a window.
struct ListSampleHost {
    std::shared_ptr<testing::ListSample> sample;
    kui::AnyElement render(kui::Window&, kui::Context<ListSampleHost>& cx) {
        return kui::into_any(
            kui::div().size_full().child(testing::list_sample_box(*sample, cx.app())));
    }
};

TEST_F(GalleryBlocks, TheListSearchesAsOneTypesThenConfirmsOrCancelsByKey) {
    std::shared_ptr<testing::ListSample> sample;
    kui::WindowHandle handle = *app.open_window({}, [&](kui::Window& w, kui::App& a) {
        sample = testing::make_list_sample(w, a);
        return kui::to_any_view(a.new_entity_with(ListSampleHost{sample}));
    });
    test_app.draw(handle);
    const TextListDelegate& rows = app.read(sample->list).delegate;
    std::size_t all = rows.shown();
    ASSERT_EQ(all, 20u);
    // A press in the box puts the keyboard in the search field.
    click(handle, {120, 150});
    for (const char* k : {"t", "y", "r", "e"})
        key(handle, k);
    kui::FrameImage typed = testing::shoot(test_app, handle, "gallery_list_search.png");
    // The query row has no box of its own; only the band of the caret's line lies behind its
    // text, in the active line's colour.
    const kui::Rgba behind_text = typed.pixel(150, 18);
    const kui::Rgba band = kui::to_rgba(design::parse_design_color("#292929").value());
    EXPECT_NEAR(behind_text.r, band.r, 0.01);
    EXPECT_NEAR(behind_text.g, band.g, 0.01);
    EXPECT_NEAR(behind_text.b, band.b, 0.01);
    ASSERT_EQ(rows.shown(), 4u);
    EXPECT_EQ(rows.text_at(0), "Tyre temperature front left");
    // The first match is selected; down, and down and up again past the end, wrap around.
    key(handle, "down");
    key(handle, "enter");
    EXPECT_EQ(app.read(sample->chosen), "Tyre temperature front right");
    key(handle, "up");
    key(handle, "up");
    key(handle, "up");
    key(handle, "enter");
    EXPECT_EQ(app.read(sample->chosen), "Tyre temperature rear left");
    key(handle, "escape");
    EXPECT_FALSE(app.read(sample->list).selected_index);
    EXPECT_EQ(app.read(sample->chosen), "Tyre temperature rear left");
    key(handle, "backspace");
    key(handle, "backspace");
    key(handle, "backspace");
    key(handle, "backspace");
    EXPECT_EQ(rows.shown(), all);
}

TEST_F(GalleryBlocks, DraggingADividerResizesThePanelsWithinTheirRanges) {
    kui::WindowHandle handle = open_block(testing::panels_sample, {1000, 400});
    kui::Window& window = test_app.window(handle);
    kui::Hsla plot = design::design_color("app");
    kui::Hsla panel = design::design_color("panel");
    // The first panel ("Channels", 120 to 260 px) on the panel colour, then the plot in the app
    // colour: find where the plot starts on a line through the middle of the group.
    auto plot_start = [&](int y) {
        kui::FrameImage frame = window.capture_frame(app);
        for (int x = 40; x < 700; ++x)
            if (testing::near_color(frame.pixel(x, y), plot) &&
                testing::near_color(frame.pixel(x + 4, y), plot))
                return x;
        return -1;
    };
    std::optional<kui::Point> group = find_color(window.capture_frame(app), panel, 100);
    ASSERT_TRUE(group);
    int y = static_cast<int>(group->y) + 100;
    int divider = plot_start(y);
    ASSERT_GT(divider, 100);
    auto drag = [&](float from, float to) {
        test_app.simulate_mouse_move(handle, {from, static_cast<float>(y)});
        test_app.simulate_mouse_down(handle, {from, static_cast<float>(y)});
        test_app.simulate_mouse_move(handle, {(from + to) / 2, static_cast<float>(y)});
        test_app.simulate_mouse_move(handle, {to, static_cast<float>(y)});
        test_app.simulate_mouse_up(handle, {to, static_cast<float>(y)});
        test_app.draw(handle);
    };
    drag(static_cast<float>(divider) - 1, static_cast<float>(divider) + 60);
    int widened = plot_start(y);
    EXPECT_NEAR(widened - divider, 60, 3);
    // Past the panel's largest size it stops at 260 px, and past its smallest at 120 px: the
    // two stops lie 140 px apart, and the start lay between them.
    drag(static_cast<float>(widened) - 1, static_cast<float>(widened) + 300);
    int widest = plot_start(y);
    drag(static_cast<float>(widest) - 1, static_cast<float>(widest) - 400);
    int narrowest = plot_start(y);
    EXPECT_NEAR(widest - narrowest, 260 - 120, 2);
    EXPECT_LT(narrowest, divider);
    EXPECT_GT(widest, widened);
    testing::shoot(test_app, handle, "gallery_panels_resized.png");
}

TEST_F(GalleryBlocks, ADraggedLapLightsTheDropZoneWhileOverIt) {
    kui::WindowHandle handle = open_block(testing::styles_sample, {900, 400});
    kui::Window& window = test_app.window(handle);
    // The drag source is the tile filled with the hover colour; the drop zone sits right of it.
    std::optional<kui::Point> chip =
        find_color(window.capture_frame(app), design::design_color("hover"), 40);
    ASSERT_TRUE(chip);
    kui::Point from{chip->x + 20, chip->y + 20};
    kui::Point over{chip->x + 140 + 8 + 70, chip->y + 20};
    kui::Rgba before = window.capture_frame(app).pixel(static_cast<int>(over.x) - 50,
                                                       static_cast<int>(over.y) + 15);
    test_app.simulate_mouse_move(handle, from);
    test_app.simulate_mouse_down(handle, from);
    test_app.simulate_mouse_move(handle, {from.x + 10, from.y});
    test_app.simulate_mouse_move(handle, over);
    test_app.draw(handle);
    ASSERT_TRUE(window.has_active_drag());
    kui::FrameImage lit = testing::shoot(test_app, handle, "gallery_drop_over.png");
    kui::Rgba during = lit.pixel(static_cast<int>(over.x) - 50, static_cast<int>(over.y) + 15);
    EXPECT_GT(std::abs(during.b - before.b) + std::abs(during.r - before.r), 0.03);
    test_app.simulate_mouse_up(handle, over);
    test_app.draw(handle);
    kui::Rgba after = window.capture_frame(app).pixel(static_cast<int>(over.x) - 50,
                                                      static_cast<int>(over.y) + 15);
    EXPECT_NEAR(after.b, before.b, 0.01);
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

// The first row on which a run of at least `run` pixels of the app colour starts at the
// section panel's 16 px padding: the first sample drawn in the app colour.
std::optional<kui::Point> first_run_at_padding(const kui::FrameImage& frame, int run) {
    kui::Hsla app_color = design::design_color("app");
    for (int y = 16; y < frame.height; ++y)
        for (int x = 16; x < 20; ++x)
            if (testing::near_color(frame.pixel(x, y), app_color) &&
                testing::run_length(frame, x, y, app_color) >= run)
                return kui::Point{static_cast<float>(x), static_cast<float>(y)};
    return std::nullopt;
}

TEST_F(GalleryBlocks, PageTabsOpenByClickAndByKey) {
    kui::WindowHandle handle = open_block(testing::tables_sample, {1000, 400});
    kui::Window& window = test_app.window(handle);
    // The tab bar is the first run of the app colour that starts at the panel's padding (the
    // table above sits on the panel colour); its caption ("Page tabs: <page> open") sits just
    // above it.
    std::optional<kui::Point> bar = first_run_at_padding(window.capture_frame(app), 150);
    ASSERT_TRUE(bar);
    // Past the caption's "Page tabs: ", where the page's name begins; clear of the focus ring
    // a focused tab draws just outside itself.
    kui::Point caption{bar->x + 80, bar->y - 22};
    double overview = square_sum(window.capture_frame(app), caption, 16);
    float tab_width = design::design_geometry("page_tab_width") * 14;
    // A click on the second tab opens it; the caption names another page.
    click(handle, {bar->x + tab_width * 1.5f, bar->y + 18});
    double laps =
        square_sum(testing::shoot(test_app, handle, "gallery_tabs_second.png"), caption, 16);
    EXPECT_GT(std::abs(laps - overview), 1.0);
    // Tab reaches the first tab, which shows its focus; Enter opens it again.
    kui::Hsla ring = design::design_color("primary");
    int unfocused = count_color(window.capture_frame(app), ring);
    key(handle, "tab");
    key(handle, "enter");
    kui::FrameImage focused = testing::shoot(test_app, handle, "gallery_tabs_focused.png");
    EXPECT_NEAR(square_sum(focused, caption, 16), overview, 0.01);
    EXPECT_GT(count_color(focused, ring), unfocused + 20);
}

TEST_F(GalleryBlocks, TheSampleTitleBarsCloseControlReportsAndKeepsTheWindow) {
    kui::WindowHandle handle = open_block(testing::chrome_sample, {900, 300});
    kui::Window& window = test_app.window(handle);
    // The close control is the last of the three window controls, at the bar's right end.
    const kui::Window::AccessNode* close = nullptr;
    for (const auto& node : window.access_nodes())
        if (node.info.label.view() == "Close")
            close = &node;
    ASSERT_NE(close, nullptr);
    kui::Point at{close->bounds.origin.x + close->bounds.size.width / 2,
                  close->bounds.origin.y + close->bounds.size.height / 2};
    click(handle, at);
    testing::shoot(test_app, handle, "gallery_title_bar_closed.png");
    const auto& notes = app.read(Root::read(window, app).notification_list()).notifications();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(*app.read(notes.front()).message, kui::SharedString("Close pressed"));
    EXPECT_EQ(app.windows().size(), 1u);
}

TEST_F(GalleryBlocks, TheLapColumnScrollsUnderTheWheelInsideItsBox) {
    kui::WindowHandle handle = open_block(testing::scrolling_sample, {900, 400});
    kui::Window& window = test_app.window(handle);
    // The lap rows alternate the panel and app colours; the first app-coloured row is lap 2.
    std::optional<kui::Point> row = first_run_at_padding(window.capture_frame(app), 120);
    ASSERT_TRUE(row);
    kui::Point inside{row->x + 20, row->y};
    double before = square_sum(window.capture_frame(app), inside, 40);
    window.dispatch_scroll_wheel({inside, kui::ScrollDelta::pixels({0, -70}), {}});
    test_app.draw(handle);
    kui::FrameImage scrolled = testing::shoot(test_app, handle, "gallery_scrolled_laps.png");
    EXPECT_GT(std::abs(square_sum(scrolled, inside, 40) - before), 1.0);
    // The section's own panel has not moved: its title row reads as before.
    testing::expect_token(scrolled, 6, 6, design::design_color("panel"));
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

// The top of the first drawn line of exactly `text`, or none when it is not drawn.
std::optional<float> line_top(kui::Window& window, std::string_view text) {
    for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
        if (line->line.text() == text)
            return line->origin.y;
    return std::nullopt;
}

// The nine sections in their fixed order, and none of the building blocks' samples.
TEST_F(GalleryBlocks, TheWholeGalleryShowsItsNineSectionsInOrder) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, std::nullopt, {1280, 4000});
    kui::Window& window = test_app.window(handle);
    const char* titles[] = {"Orsolt design system",
                            "Buttons",
                            "Fields",
                            "Selection controls",
                            "Sliders and progress",
                            "Menus and floating controls",
                            "Calendar",
                            "Lap colors",
                            "Lua editor"};
    float above = -1;
    for (const char* title : titles) {
        std::optional<float> top = line_top(window, title);
        ASSERT_TRUE(top) << title;
        EXPECT_GT(*top, above) << title;
        above = *top;
    }
    for (const char* block :
         {"Lists", "Scrolling", "Resizable panels", "Tables, tags and page tabs",
          "Title bar and window controls", "Hover, drop and section styles", "Searchable list",
          "Side by side: drag a divider"})
        EXPECT_FALSE(line_top(window, block)) << block;
}

// Taller than its window, the gallery scrolls inside its root: the wheel brings the last
// section into view and takes the header out of it.
TEST_F(GalleryBlocks, TheWholeGalleryScrollsToItsLastSection) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, std::nullopt, {1280, 900});
    kui::Window& window = test_app.window(handle);
    auto shown = [&](const char* text) {
        std::optional<float> top = line_top(window, text);
        return top && *top >= 0 && *top < 900;
    };
    ASSERT_TRUE(shown("Orsolt design system"));
    ASSERT_FALSE(shown("Lua editor"));
    for (int i = 0; i < 16 && !shown("Lua editor"); ++i) {
        window.dispatch_scroll_wheel({{640, 450}, kui::ScrollDelta::pixels({0, -300}), {}});
        test_app.draw(handle);
    }
    testing::shoot(test_app, handle, "gallery_whole_end.png");
    EXPECT_TRUE(shown("Lua editor"));
    EXPECT_FALSE(shown("Orsolt design system"));
}

}  // namespace
}  // namespace orsolt::ui

namespace orsolt::ui {
namespace {

// Checkboxes, radios and switches in three rows; only the first of each row answers a click.
TEST_F(GalleryBlocks, OnlyTheFirstSelectionControlOfEachRowTogglesWhenClicked) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle =
        open_in_root(gallery, GallerySection::selection_controls, {1100, 300});
    kui::Window& window = test_app.window(handle);
    struct Shown {
        bool on;
        kui::Bounds bounds;
    };
    auto shown = [&](std::string_view label) -> std::optional<Shown> {
        for (const auto& node : window.access_nodes()) {
            if (std::string_view(node.info.label) != label)
                continue;
            if (node.info.role == kui::AccessRole::radio_button)
                return Shown{node.info.state.selected, node.bounds};
            if (node.info.state.toggled)
                return Shown{*node.info.state.toggled == kui::Toggled::on, node.bounds};
        }
        return std::nullopt;
    };
    struct Case {
        const char* label;
        bool on;
        bool toggles;
    };
    const Case cases[] = {
        {"Checkbox", true, true},
        {"Unchecked", false, false},
        {"Disabled checked", true, false},
        {"Disabled unchecked", false, false},
        {"Radio", true, true},
        {"Unselected", false, false},
        {"Disabled selected", true, false},
        {"Disabled unselected", false, false},
        {"Switch", true, true},
        {"Off", false, false},
        {"Disabled", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::optional<Shown> before = shown(c.label);
        ASSERT_TRUE(before);
        EXPECT_EQ(before->on, c.on);
        const kui::Bounds b = before->bounds;
        click(handle, {b.origin.x + 6, b.origin.y + b.size.height / 2});
        std::optional<Shown> after = shown(c.label);
        ASSERT_TRUE(after);
        EXPECT_EQ(after->on, c.toggles ? !c.on : c.on);
    }
    const Gallery& g = app.read(*gallery);
    EXPECT_FALSE(g.checkbox_checked);
    EXPECT_FALSE(g.radio_selected);
    EXPECT_FALSE(g.switch_on);
}

}  // namespace
}  // namespace orsolt::ui
