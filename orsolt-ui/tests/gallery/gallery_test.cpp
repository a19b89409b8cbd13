/*
 * Draws the design gallery in test windows and checks it from four sides: sampled pixels, the
 * scene's text and quads, the accessibility nodes, and the state held in entities. A test either
 * shoots one section into an image or opens the gallery under a root and keeps its handle for
 * simulated input. After input the app must run until parked and the window must be drawn again,
 * because the scene and the nodes describe a drawn frame. Nested state is reached by reading one
 * entity to get the handle of the next, such as select, then list, then query input.
 */
#include "gallery/gallery_fixture.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/select/select_state.hpp"

#include "ui-framework/scene.hpp"

#include <algorithm>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

struct GalleryTest : testing::GalleryFixture {};

// 1180 x 900 px at the 14 px root size, following the root size, centred on the primary display
// or at the origin without one.
TEST(GalleryWindow, IsSizedByTheRootSizeAndCentredOnThePrimaryDisplay) {
    // Centring is the display's origin plus half the space left over: (1920 - 1180) / 2 = 370 and
    // (1080 - 900) / 2 = 90. The second display starts at x 1920, so its window starts at 1920 +
    // (1280 - 1180) / 2 = 1970. A 7 px root halves 1180 x 900 to 590 x 450.
    const struct {
        float root_px;
        std::optional<kui::Bounds> display;
        kui::Size size;
        kui::Point position;
    } cases[] = {
        {14, kui::Bounds{{0, 0}, {1920, 1080}}, {1180, 900}, {370, 90}},
        {14, kui::Bounds{{1920, 0}, {1280, 1024}}, {1180, 900}, {1970, 62}},
        {14, std::nullopt, {1180, 900}, {0, 0}},
        {7, std::nullopt, {590, 450}, {0, 0}},
    };
    for (const auto& c : cases) {
        const kui::WindowOptions options = design_gallery_window_options(c.root_px, c.display);
        EXPECT_FLOAT_EQ(options.size.width, c.size.width) << c.root_px;
        EXPECT_FLOAT_EQ(options.size.height, c.size.height) << c.root_px;
        // The position is set even without a display, where it is the origin, and it must be
        // present before the next lines dereference it.
        ASSERT_TRUE(options.position.has_value());
        EXPECT_FLOAT_EQ(options.position->x, c.position.x);
        EXPECT_FLOAT_EQ(options.position->y, c.position.y);
        EXPECT_EQ(options.title, kui::SharedString(gallery_window_title));
    }
}

TEST_F(GalleryTest, OpensTitledWithItsSamplesInTheirFirstStates) {
    kui::WindowHandle window = open_gallery();
    EXPECT_EQ(test_app.window(window).title(), kui::SharedString(gallery_window_title));
    testing::shoot(test_app, window, "gallery.png");
    // A second window is opened here because reading the samples' states needs the gallery entity,
    // which open_in_root hands back through this optional.
    std::optional<kui::Entity<Gallery>> made;
    open_in_root(made);
    const Gallery& gallery = app.read(*made);
    EXPECT_TRUE(gallery.checkbox_checked);
    EXPECT_TRUE(gallery.switch_on);
    EXPECT_TRUE(gallery.radio_selected);
    EXPECT_EQ(app.read(gallery.select).selected_texts(), std::vector<kui::SharedString>{"Speed"});
    EXPECT_TRUE(app.read(gallery.searchable_select).selected_values.empty());
    EXPECT_TRUE(app.read(gallery.searchable_select).searchable);
    EXPECT_TRUE(app.read(gallery.notes_input).is_searchable) << "Notes, Ctrl+F opens search";
    // The delegate belongs to the select's list and not to the select, hence the two reads. The
    // six items are the channel names that the filtering test further down spells out.
    EXPECT_EQ(app.read(app.read(gallery.searchable_select).list).delegate.items.size(), 6u);
}

TEST_F(GalleryTest, EachBuiltSectionDrawsOnItsPanel) {
    kui::Hsla panel = design::design_color("panel");
    struct Case {
        GallerySection section;
        const char* png;
        kui::Point on_panel;
    };
    // The point (6, 6) lies within the panel's 16 px padding, so no title or sample can cover the
    // colour being checked. The calendar section's picture is named for typography, which that
    // section also shows.
    Case cases[] = {
        {GallerySection::fields, "gallery_fields.png", {6, 6}},
        {GallerySection::menus_and_floating_controls, "gallery_menus.png", {6, 6}},
        {GallerySection::calendar, "gallery_typography.png", {6, 6}},
        {GallerySection::lap_colors, "gallery_lap_colors.png", {6, 6}},
    };
    for (const Case& c : cases) {
        kui::FrameImage frame = shoot_section(c.section, c.png, {900, 560});
        testing::expect_token(frame, c.on_panel.x, c.on_panel.y, panel);
        // Outside the panel the window shows the app colour.
        testing::expect_token(frame, 895, 555, design::design_color("app"));
        SCOPED_TRACE(c.png);
    }
    // The header is checked against the app colour instead of the panel colour, at a point 10 px
    // in from the right and bottom edges.
    kui::FrameImage header = shoot_section(GallerySection::header, "gallery_header.png", {600, 80});
    testing::expect_token(header, 590, 70, design::design_color("app"));
}

TEST_F(GalleryTest, LapColorSwatchesShowTheActiveLapColours) {
    kui::FrameImage frame =
        shoot_section(GallerySection::lap_colors, "gallery_lap_swatches.png", {900, 200});
    const auto& colors = design::visualization_tokens().lap_colors;
    // Guards colors[0] below, the one swatch this test samples.
    ASSERT_FALSE(colors.empty());
    // Panel padding 16 px, the H2 title line, an 8 px gap; then each lap's 8 px dot centred on
    // the line of its "Lap n" text.
    int title = static_cast<int>(design::design_type_spec(design::TypeRole::H2).line_height_px);
    float line = design::design_type_spec(design::TypeRole::Number).line_height_px;
    int y = 16 + title + 8 + static_cast<int>(line / 2);
    testing::expect_token(frame, 16 + 4, y, colors[0]);
}

TEST_F(GalleryTest, SectionsOfOtherModulesShowOnceTheyAddSamples) {
    // Before a sample is added the section has no panel, so the point that later shows the panel
    // colour has almost no red in it.
    EXPECT_TRUE(shoot_section(GallerySection::buttons, "gallery_buttons_empty.png", {300, 100})
                    .pixel(6, 6)
                    .r < 0.01);
    // A sample is added in two stages: the outer callable gets the window and the app and returns
    // the renderer, which then builds the element. The sample is kept with the app, so the gallery
    // opened by the next shot includes it.
    add_gallery_sample(app, GallerySection::buttons, [](kui::Window&, kui::App&) {
        return [](Gallery&, kui::Window&, kui::Context<Gallery>&) {
            return kui::into_any(kui::div().w(kui::px(40)).h(kui::px(20)).bg(kui::rgb(0xff0000)));
        };
    });
    kui::FrameImage frame =
        shoot_section(GallerySection::buttons, "gallery_buttons_added.png", {300, 100});
    testing::expect_token(frame, 6, 6, design::design_color("panel"));
    int title = static_cast<int>(design::design_type_spec(design::TypeRole::H2).line_height_px);
    // The 40 x 20 px block starts below the padding, the title and the 8 px gap, so adding 20 and
    // 10 samples its centre.
    testing::expect_rgb(frame, 16 + 20, 16 + title + 8 + 10, kui::Rgba{1, 0, 0, 1});
}

// The two samples are the kit's buttons, each opening its sample on the window's root.
TEST_F(GalleryTest, TheNotificationAndDialogSamplesReachTheWindowRoot) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::menus_and_floating_controls);
    kui::Window& window = test_app.window(handle);
    test_app.draw(handle);
    // Finds a button by role and exact label among the nodes of the last drawn frame, which is why
    // the window is drawn before the first click and again after each one. The lambda must return
    // void for ASSERT_TRUE, and a failed assertion leaves the lambda but not the test.
    auto click = [&](const char* label) {
        const auto& nodes = window.access_nodes();
        const auto button = std::ranges::find_if(nodes, [&](const auto& node) {
            return node.info.role == kui::AccessRole::button && node.info.label.view() == label;
        });
        ASSERT_TRUE(button != nodes.end()) << label;
        const kui::Point at = button->bounds.center();
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        // Lets work queued by the click finish, so the draw that follows includes the notification
        // or dialog it opened.
        test_app.run_until_parked();
        test_app.draw(handle);
    };
    click("Notification");
    const auto& list = app.read(Root::read(window, app).notification_list()).notifications();
    // Exactly one notification must exist before list.front() is read.
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(*app.read(list.front()).title, kui::SharedString("Orsolt Telemetry"));
    EXPECT_EQ(*app.read(list.front()).message, kui::SharedString("Operation completed"));
    click("Dialog");
    EXPECT_EQ(Root::read(window, app).dialogs().size(), 1u);
    testing::shoot(test_app, handle, "gallery_dialog_and_notification.png");
}

TEST_F(GalleryTest, TheFieldsSelectOpensItsChoicesOnThePopoverBackground) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::fields);
    kui::Window& window = test_app.window(handle);
    test_app.draw(handle);
    // The popup's panel: filled with the popover background and edged in the border colour.
    const auto panels = [&] {
        std::size_t found = 0;
        // The colours alone could also match smaller boxes, so a quad counts only when it has a
        // top border and is taller than 60 px.
        for (const kui::QuadPrimitive* quad : window.scene().all<kui::QuadPrimitive>())
            if (quad->background && *quad->background == design::design_color("app") &&
                quad->border_color == design::design_color("border") &&
                quad->border_widths.top > 0 && quad->bounds.size.height > 60)
                ++found;
        return found;
    };
    // Counted before opening, so quads that already match do not matter; only the increase of one
    // is checked.
    const std::size_t before = panels();
    // The keystroke goes to whatever has focus, so the select is focused before Enter can open it.
    window.focus(app.read(app.read(*gallery).select).focus_handle);
    test_app.draw(handle);
    test_app.simulate_keystroke(handle, "enter");
    test_app.run_until_parked();
    testing::shoot(test_app, handle, "gallery_fields_select_open.png");
    EXPECT_TRUE(app.read(app.read(*gallery).select).open);
    EXPECT_EQ(panels(), before + 1) << "the three rows' panel";
}

// The searchable select's popup: its search field spans the popup, so the magnifier and the
// clear button keep to its end and typed text is not clipped; a long choice keeps to one line.
TEST_F(GalleryTest, TheSearchableSelectsPopupKeepsItsFieldAndRowsInShape) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::fields);
    kui::Window& window = test_app.window(handle);
    kui::Entity<SelectState> select = app.read(*gallery).searchable_select;
    window.focus(app.read(select).focus_handle);
    test_app.draw(handle);
    test_app.simulate_keystroke(handle, "enter");
    test_app.run_until_parked();
    testing::shoot(test_app, handle, "gallery_searchable_select_open.png");
    ASSERT_TRUE(app.read(select).open);
    // (The channels combobox beside it shows the same name on a chip.)
    int wrapped_lines = 0;
    // The choice is "Left-front suspension displacement". On one line its text starts with
    // "Left-front" and adds nothing; if it wrapped, a further line would start with one of the two
    // later words and add 1.
    for (const kui::TextPrimitive* t : window.scene().all<kui::TextPrimitive>()) {
        const std::string& text = t->line.text();
        wrapped_lines += text.starts_with("suspension") || text.starts_with("displacement");
    }
    EXPECT_EQ(wrapped_lines, 0) << "the long choice is drawn on one line";

    // The keys are sent without moving the focus, so the query text checked below also shows that
    // the open popup's search field receives typing.
    for (const char* key : {"l", "e", "f"})
        test_app.simulate_keystroke(handle, key);
    test_app.run_until_parked();
    testing::shoot(test_app, handle, "gallery_searchable_select_typed.png");
    const InputState& query = app.read(app.read(app.read(select).list).query_input);
    ASSERT_EQ(query.text(), "lef");
    // The layout is optional and is dereferenced on the next line.
    ASSERT_TRUE(query.last_layout);
    const InputLayoutSummary& field = *query.last_layout;
    // Three letters are short, so a width above 80 means that the field fills the popup instead of
    // shrinking to its text.
    EXPECT_GT(field.bounds.size.width, 80) << "the field spans the popup, not just its text";
    // A text origin left of the field's edge would mean that the start of the text is cut off;
    // half a pixel is allowed for rounding.
    EXPECT_GE(field.text_origin.x, field.bounds.origin.x - 0.5f) << "typed text is not clipped";
}

// The rows the open popup draws, top to bottom: in each of the window's list items, the last line
// of text painted wholly inside it (the popup paints over the fields it covers).
std::vector<std::string> drawn_rows(kui::Window& window) {
    // The row's top comes first in the pair, so sorting the pairs puts the rows in order from top
    // to bottom.
    std::vector<std::pair<float, std::string>> found;
    for (const kui::Window::AccessNode& node : window.access_nodes()) {
        if (node.info.role != kui::AccessRole::list_item)
            continue;
        const kui::Bounds row = node.bounds;
        const kui::TextPrimitive* top = nullptr;
        // Each match replaces the one before, so the text latest in the scene wins. This relies on
        // the scene listing text in paint order: a popup's row comes after the field text it
        // covers.
        for (const kui::TextPrimitive* t : window.scene().all<kui::TextPrimitive>())
            if (t->origin.x >= row.left() && t->origin.y >= row.top() &&
                t->origin.y + t->line_height <= row.bottom() + 0.5F)
                top = t;
        // A list item with no text line wholly inside it is left out, so the result can hold fewer
        // entries than there are nodes.
        if (top)
            found.emplace_back(row.top(), top->line.text());
    }
    std::ranges::sort(found);
    std::vector<std::string> texts;
    for (auto& [y, text] : found)
        texts.push_back(std::move(text));
    return texts;
}

// Typing in the searchable select's search field keeps the channels whose names hold the typed
// text, in any case and anywhere in the name; clearing it brings every channel back.
TEST_F(GalleryTest, TheSearchableSelectListsOnlyTheChannelsHoldingTheTypedText) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::fields, {900, 700});
    kui::Window& window = test_app.window(handle);
    kui::Entity<SelectState> select = app.read(*gallery).searchable_select;
    window.focus(app.read(select).focus_handle);
    key(handle, "enter");
    ASSERT_TRUE(app.read(select).open);
    const std::vector<std::string> all{
        "Speed",       "Throttle", "Brake", "Steering", "Left-front suspension displacement",
        "Engine speed"};
    EXPECT_EQ(drawn_rows(window), all);

    // The cases share one open popup and each continues from the text the last one left, so their
    // order matters. "SPEED" finds two channels, five backspaces empty the field, "rak" finds only
    // "Brake", and adding "q" makes "rakq", which finds none.
    const struct {
        std::vector<const char*> keys;
        std::vector<std::string> rows;
    } cases[] = {
        {{"shift-s", "shift-p", "shift-e", "shift-e", "shift-d"}, {"Speed", "Engine speed"}},
        {{"backspace", "backspace", "backspace", "backspace", "backspace"}, all},
        {{"r", "a", "k"}, {"Brake"}},
        {{"q"}, {}},
    };
    for (const auto& c : cases) {
        for (const char* k : c.keys)
            key(handle, k);
        const std::string typed = app.read(app.read(app.read(select).list).query_input).text();
        SCOPED_TRACE(typed);
        // The vectors are compared in order, so a filtered list must also keep the channels'
        // original sequence.
        EXPECT_EQ(drawn_rows(window), c.rows);
    }
}

TEST_F(GalleryTest, ContentTallerThanTheWindowScrollsInsideTheGallery) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery);
    kui::Window& window = test_app.window(handle);
    test_app.draw(handle);
    kui::FrameImage before = window.capture_frame(app);
    // The wheel turns at (450, 300), the middle of the 900 x 600 px area compared below.
    window.dispatch_scroll_wheel({{450, 300}, kui::ScrollDelta::pixels({0, -300}), {}});
    test_app.draw(handle);
    kui::FrameImage after = window.capture_frame(app);
    // Compares the red channel at every tenth pixel, 90 x 60 = 5400 points. More than 50 must
    // differ, so a small local change such as a hover look is unlikely to pass for scrolling.
    int changed = 0;
    for (int y = 0; y < 600; y += 10)
        for (int x = 0; x < 900; x += 10)
            changed += before.pixel(x, y).r != after.pixel(x, y).r ? 1 : 0;
    EXPECT_GT(changed, 50);
    testing::shoot(test_app, handle, "gallery_scrolled.png");
}

}  // namespace
}  // namespace orsolt::ui
