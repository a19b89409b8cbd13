// The gallery's sections, each drawn alone with the kit's samples: the titles, labels and sample
// values each shows, read from the drawn text lines and from the names assistive technology
// hears (icon buttons are named by their tooltips; a field's long label is cut when drawn).
#include "gallery/gallery_fixture.hpp"
#include "gallery/state_samples.hpp"

#include "ui-framework/scene.hpp"

#include <set>
#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

struct GalleryTexts : testing::GalleryFixture {
    // The base set-up runs first because the samples are added to the app that the fixture
    // provides.
    void SetUp() override {
        GalleryFixture::SetUp();
        add_kit_gallery_samples(app);
    }
    // Sets drop repeats, so a text shown twice, such as a label shared by two controls, can be
    // checked for presence but not counted.
    struct Shown {
        std::set<std::string> drawn;  // the text lines drawn
        std::set<std::string> named;  // the names assistive technology hears
    };
    // Opens the section in a new window and collects both sets from it. A label cut with an
    // ellipsis is a different string in the drawn set, so its full form has to be looked up among
    // the names.
    Shown shown(GallerySection section) {
        std::optional<kui::Entity<Gallery>> gallery;
        kui::WindowHandle handle = open_in_root(gallery, section, {1400, 1000});
        kui::Window& window = test_app.window(handle);
        Shown texts;
        for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>())
            texts.drawn.insert(line->line.text());
        for (const auto& node : window.access_nodes())
            texts.named.insert(std::string(node.info.label.view()));
        return texts;
    }
};

TEST_F(GalleryTexts, EachSectionShowsItsTitleLabelsAndSamples) {
    // The names default to none, so a case lists them only where the drawn text is not enough, as
    // for icon buttons.
    struct Case {
        GallerySection section;
        std::vector<std::string> drawn;
        std::vector<std::string> named = {};
    };
    // Each entry has to equal a whole drawn line, not part of one: a sentence that wrapped in the
    // 1400 px wide window would no longer be found.
    const Case cases[] = {
        {GallerySection::header,
         {"Orsolt design system", "XS", "Small", "Medium", "Large", "XL",
          "Tab through controls. Test editing, keyboard selection, menus, and font scaling."}},
        {GallerySection::buttons,
         {"Buttons", "Primary", "Primary hover", "Primary pressed", "Secondary", "Secondary hover",
          "Secondary selected", "Disabled", "Tertiary", "Loading"},
         {"Standard icon action", "Compact icon action", "Selected icon", "Active tool",
          "Selected tool", "Transparent icon action"}},
        {GallerySection::fields,
         {"Fields",
          "Text",
          "Orsolt Telemetry",
          "Disabled",
          "Unavailable",
          "Number",
          "Validation",
          "ten",
          "Enter a finite number.",
          "Select",
          "Speed",
          "Searchable select",
          "Find a channel",
          "Multiple channels",
          "Throttle",
          "Left-front suspension displacement",
          "Disabled multiple selection",
          "Brake",
          "Menu field with actions",
          "Disabled menu field",
          "Loading laps\u2026",
          "Notes, Ctrl+F opens search",
          "Hover long chips for their full name. Search and selections remain independent."},
         // Cut with an ellipsis where drawn.
         {"2026-10-11 Monza session with a long name"}},
        {GallerySection::selection_controls,
         {"Selection controls", "Checkbox", "Unchecked", "Disabled checked", "Disabled unchecked",
          "Radio", "Unselected", "Disabled selected", "Disabled unselected", "Switch", "Off",
          "Disabled"}},
        {GallerySection::sliders_and_progress,
         {"Sliders and progress", "Transfer (42%)", "Loading"}},
        {GallerySection::menus_and_floating_controls,
         {"Menus and floating controls", "Menu and submenus", "Right-click for menu", "Popover",
          "Dialog", "Notification", "OT"}},
        {GallerySection::calendar,
         {"Calendar", "Typography", "Heading 1", "Heading 2", "Label 1", "Label 2", "LABEL 3",
          "Text 1 (Noto Sans)", "Text 2 (Noto Sans)", "Caption", "01:32.456  123.4 km/h",
          "0   50   100   150", "123.4", "speed * 3.6"}},
        {GallerySection::lap_colors, {"Lap colors", "Lap 1", "Lap 2"}},
        {GallerySection::lua_editor, {"Lua editor"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(gallery_section_title(c.section));
        const Shown texts = shown(c.section);
        // Only presence is asked for, so a section may draw more than its case lists without
        // failing.
        for (const std::string& text : c.drawn)
            EXPECT_TRUE(texts.drawn.contains(text)) << text;
        for (const std::string& text : c.named)
            EXPECT_TRUE(texts.named.contains(text)) << text;
    }
}

TEST_F(GalleryTexts, TheMenuFieldsLapMenuListsTwoLapsAndTwoActions) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::fields);
    kui::Window& window = test_app.window(handle);
    // The menu is built by calling its builder on an empty PopupMenu, so its entries are checked
    // without opening it on screen.
    PopupMenu menu = gallery_lap_menu(PopupMenu(), window, app);
    using Kind = PopupMenuItem::Kind;
    struct Entry {
        Kind kind;
        const char* text;
        bool checked;
    };
    const Entry want[] = {
        {Kind::item, "Lap 1", true},         {Kind::item, "Lap 2", false},
        {Kind::separator, "", false},        {Kind::item, "Next laps\u2026", false},
        {Kind::item, "Refresh laps", false},
    };
    // The sizes must agree before the loop indexes both lists with the same i.
    ASSERT_EQ(menu.items().size(), std::size(want));
    for (std::size_t i = 0; i < std::size(want); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(menu.items()[i].kind, want[i].kind);
        EXPECT_EQ(menu.items()[i].checked, want[i].checked);
        // A separator is compared by kind and checked state only; its empty text in the table is a
        // filler.
        if (want[i].kind != Kind::separator) {
            EXPECT_EQ(menu.items()[i].text, kui::SharedString(want[i].text));
        }
    }
}

TEST_F(GalleryTexts, TheDialogAndThePopoverShowTheirTitlesAndTexts) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle =
        open_in_root(gallery, GallerySection::menus_and_floating_controls, {1000, 700});
    kui::Window& window = test_app.window(handle);
    // Clicks wherever the given text is drawn, so the trigger must be visible in the current
    // frame.
    auto press = [&](const char* trigger) {
        std::optional<kui::Point> at = testing::text_at(window, trigger);
        ASSERT_TRUE(at) << trigger;
        click(handle, *at);
    };
    press("Popover");
    // The note, its lines put together should it wrap.
    std::string note;
    // Joining starts at the first line that begins with "Outside" and takes in every text line
    // after it. A note wrapped as "Outside click and Escape" and "dismiss this surface." becomes
    // one sentence again. Unrelated lines may follow it in the scene, hence the check with
    // starts_with and not equality.
    for (const kui::TextPrimitive* line : window.scene().all<kui::TextPrimitive>()) {
        const std::string& text = line->line.text();
        if (!note.empty() || text.starts_with("Outside"))
            note += (note.empty() ? "" : " ") + text;
    }
    EXPECT_TRUE(note.starts_with("Outside click and Escape dismiss this surface.")) << note;
    // Escape dismisses the popover first, so that the next press is aimed at the Dialog button
    // without the popover open.
    key(handle, "escape");
    press("Dialog");
    // The dialog's texts are read from a frame drawn 400 ms of test time after the click, not from
    // the first one.
    test_app.advance_clock(std::chrono::milliseconds(400));
    test_app.draw(handle);
    EXPECT_TRUE(testing::text_at(window, "Example dialog"));
    EXPECT_TRUE(testing::text_at(
        window, "Form controls, focus restoration, and actions share one surface."));
}

}  // namespace
}  // namespace orsolt::ui
