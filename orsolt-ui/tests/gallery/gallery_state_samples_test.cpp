/*
 * Opens the gallery, whole or one section of it, under the kit's Root and checks that its samples
 * hold the right values and react properly when used. The tests act through simulated mouse and
 * key input or by updating an entity, then read the entities' state, the drawn text or the pixels
 * of a frame. Input goes through helpers that dispatch the event, run the pending work and draw,
 * in that order, so a check made afterwards sees the settled result. Places to click come from the
 * title's type token, from drawn text or from accessible labels.
 */
#include "gallery/gallery_fixture.hpp"
#include "gallery/state_samples.hpp"
#include "orsolt-ui/design/token_sets.hpp"

#include <algorithm>
#include <string>

namespace orsolt::ui {
namespace {

using testing::count_color;

// Adds to the fixture a press with a chosen mouse button, typing of whole strings, a pixel
// comparison of two frames and a count of the window's notifications.
struct GalleryStateTest : testing::GalleryFixture {
    // The y of the first sample row under a section's title.
    int first_row_y() const {
        // The title's height is read from the type token, so clicks placed with this follow a
        // change of the token. The 16 above and the 8 below it are fixed here and have to follow
        // the section's layout by hand.
        int title = static_cast<int>(design::design_type_spec(design::TypeRole::H2).line_height_px);
        return 16 + title + 8;
    }
    // Unlike the fixture's click, this takes the button, which the right-click test needs. The
    // move comes first so that the pointer is already at the spot when the button goes down.
    void press(kui::WindowHandle handle, kui::Point at, kui::MouseButton button) {
        kui::Window& window = test_app.window(handle);
        kui::MouseMoveEvent move;
        move.position = at;
        window.dispatch_mouse_move(move);
        kui::MouseDownEvent down;
        down.button = button;
        down.position = at;
        window.dispatch_mouse_down(down);
        kui::MouseUpEvent up;
        up.button = button;
        up.position = at;
        window.dispatch_mouse_up(up);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // The pixels that differ between two frames inside `area` (x, y, width, height).
    static int changed(const kui::FrameImage& a, const kui::FrameImage& b, kui::Bounds area) {
        // Counts pixels, not channels: the whole comparison yields 0 or 1, so a pixel where both
        // red and green differ still adds one. For an area of 150 by 100 at a whole-number origin,
        // 15000 pixels are compared.
        int n = 0;
        // The start is cut to a whole pixel while the end stays a float, so a fractional origin
        // takes in one more column or row: x 16.5 with width 10 visits 16 to 26, eleven columns.
        // The area has to lie inside both frames.
        for (int y = static_cast<int>(area.origin.y); y < area.origin.y + area.size.height; ++y)
            for (int x = static_cast<int>(area.origin.x); x < area.origin.x + area.size.width; ++x)
                n += a.pixel(x, y).r != b.pixel(x, y).r || a.pixel(x, y).g != b.pixel(x, y).g;
        return n;
    }
    // Types `text` a character at a time, as the platform delivers typed keys.
    void type(kui::WindowHandle handle, std::string_view text) {
        // Goes byte by byte, so `text` should be plain ASCII; a character of several bytes would
        // be split into separate keystrokes.
        for (char c : text) {
            std::string one(1, c);
            // Enter and space are parsed by their key names, the rest by the character itself. The
            // result is dereferenced unchecked, so each character must be one that the parser
            // knows.
            kui::Keystroke k = *kui::Keystroke::parse(one == "\n"  ? "enter"
                                                      : one == " " ? "space"
                                                                   : one);
            // The key's character is set for everything but a newline, space included, which is
            // how " 12" arrives with its leading space. Enter goes out as a bare key.
            if (c != '\n')
                k.key_char = one;
            {
                // The inner block closes the update scope before the pending work runs and the
                // frame is drawn.
                kui::App::UpdateScope scope(app);
                test_app.window(handle).dispatch_keystroke(kui::KeyDownEvent{k, false});
            }
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    // Reads the list held by the window's Root, so the window must have been opened with one, as
    // open_in_root does. The count adds up over a test: the menu test expects 1 and later 2.
    int notifications(kui::WindowHandle handle) {
        kui::Window& window = test_app.window(handle);
        return static_cast<int>(
            app.read(Root::read(window, app).notification_list()).notifications().size());
    }
};

// Pins the starting values that other tests here build on, such as "Orsolt Telemetry", "123.4" and
// the editor's 114 characters. When a sample text changes, those tests need the same change.
TEST_F(GalleryStateTest, TheInputsAndTheCalendarOpenWithTheirSampleValues) {
    std::optional<kui::Entity<Gallery>> made;
    // open_in_root fills `made` while it builds the window, so the optional may only be
    // dereferenced after this call. With no section named, the whole gallery is drawn.
    open_in_root(made);
    const Gallery& gallery = app.read(*made);
    EXPECT_EQ(gallery.subscriptions.size(), 1u);
    struct Case {
        // A pointer to the gallery's own handle, so the table is valid only as long as `gallery`
        // is.
        const kui::Entity<InputState>* input;
        const char* text;
        const char* placeholder;
    };
    const Case cases[] = {
        {&gallery.name_input, "Orsolt Telemetry", "Enter a name"},
        {&gallery.unavailable_input, "Unavailable", ""},
        {&gallery.numeric_text_input, "ten", ""},
        {&gallery.number_input, "123.4", ""},
    };
    for (const Case& c : cases) {
        const InputState& state = app.read(*c.input);
        EXPECT_EQ(state.text(), c.text);
        EXPECT_EQ(state.placeholder_text, c.placeholder);
        EXPECT_FALSE(state.is_multi_line()) << c.text;
    }
    EXPECT_EQ(app.read(gallery.number_input).min_value_, 0.0);
    EXPECT_EQ(app.read(gallery.number_input).max_value_, 9999.0);

    const InputState& notes = app.read(gallery.notes_input);
    // Two newlines make three lines, which matches the three rows the field starts with; it may
    // grow to six.
    EXPECT_EQ(notes.text_len(), 81u);
    EXPECT_EQ(std::count(notes.text().begin(), notes.text().end(), '\n'), 2);
    EXPECT_EQ(notes.mode.kind, InputModeKind::multi_line);
    EXPECT_EQ(notes.mode.rows, 3u);
    EXPECT_EQ(notes.mode.min_rows, 3u);
    EXPECT_EQ(notes.mode.max_rows, 6u);

    const InputState& lua = app.read(gallery.lua_editor);
    EXPECT_EQ(lua.mode.kind, InputModeKind::code_editor);
    EXPECT_EQ(lua.mode.language, "lua");
    EXPECT_EQ(lua.text_len(), 114u);
    EXPECT_EQ(lua.line_count(), 8u);
    // The first line is 24 characters and its newline the 25th. Together with the ending checked
    // next and the length above, this pins the text without repeating all of it.
    EXPECT_EQ(lua.text().substr(0, 25), "-- Derived speed channel\n");
    EXPECT_TRUE(lua.text().ends_with("end\n\nreturn convert(42)"));

    const CalendarState& calendar = app.read(gallery.calendar);
    // A single-day selection with no day in it: nothing is chosen until the user picks one.
    EXPECT_EQ(calendar.date, CalendarDate::single());
    EXPECT_EQ(calendar.view_mode, CalendarViewMode::day);
}

// Of the validation field's events only a change of its text redraws the gallery.
TEST_F(GalleryStateTest, OnlyTheValidationFieldsChangeRedrawsTheGallery) {
    std::optional<kui::Entity<Gallery>> made;
    open_in_root(made);
    int redraws = 0;
    // Counts through the gallery's notifications rather than drawn frames, so a redraw for some
    // other reason does not count.
    kui::Subscription counting =
        app.observe(*made, [&](const kui::Entity<Gallery>&, kui::App&) { ++redraws; });
    kui::Entity<InputState> ten = app.read(*made).numeric_text_input;
    struct Case {
        InputEvent::Kind kind;
        int redraws;
    };
    const Case cases[] = {
        {InputEvent::Kind::change, 1},
        {InputEvent::Kind::press_enter, 0},
        {InputEvent::Kind::blur, 0},
        {InputEvent::Kind::focus, 0},
    };
    for (const Case& c : cases) {
        // Reset for each case, so a count belongs to one event only.
        redraws = 0;
        // The event is emitted directly, without touching the text, so that each kind is tested
        // apart from the others that real typing or focusing could bring along.
        app.update(ten, [&](InputState&, kui::Context<InputState>& cx) {
            cx.emit(InputEvent{.kind = c.kind});
        });
        // Lets the subscribers and observers run before the count is read.
        test_app.run_until_parked();
        EXPECT_EQ(redraws, c.redraws) << static_cast<int>(c.kind);
    }
}

// The validation block judges the text as typed: a finite number is accepted, words, an
// overflowing exponent and a leading space are not; the box takes the error colours meanwhile.
TEST_F(GalleryStateTest, TheValidationBlockFollowsTheTextAsItIsTyped) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::fields, {1100, 500});
    kui::Window& window = test_app.window(handle);
    kui::Entity<InputState> field = app.read(*gallery).numeric_text_input;
    EXPECT_TRUE(testing::text_at(window, "Enter a finite number.")) << "on opening: \"ten\"";
    // Keystrokes go to the focused element, so the field has to have the focus before the first
    // case types.
    window.focus(app.read(field).focus_handle);
    test_app.draw(handle);
    struct Case {
        const char* typed;
        bool accepted;
    };
    // "1e309" is well formed but beyond the largest double, about 1.8e308, so it is not finite.
    // "nan" and "inf" are names that number parsers often take, "12a" has a valid start only, and
    // "+4" against "+-4" shows that one sign is allowed but not two.
    const Case cases[] = {
        {"12", true},   {"1e309", false}, {" 12", false}, {"-0.5", true}, {"+4", true},
        {"nan", false}, {"inf", false},   {"12a", false}, {"+-4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // Select all and delete, so each case starts from an empty field and not from the text of
        // the one before.
        key(handle, "ctrl-a");
        key(handle, "backspace");
        type(handle, c.typed);
        // Makes sure the keys arrived as typed; otherwise a wrong verdict below could come from
        // the typing and not from the validation.
        ASSERT_EQ(app.read(field).text(), c.typed);
        // Both messages are checked in each case, so showing neither or both fails too.
        EXPECT_EQ(bool(testing::text_at(window, "Value accepted.")), c.accepted);
        EXPECT_EQ(bool(testing::text_at(window, "Enter a finite number.")), !c.accepted);
        kui::FrameImage frame = window.capture_frame(app);
        // count_color looks at every second row and column, so 20 hits stand for roughly 80
        // pixels. The margin lets a few blended pixels pass when the text is accepted.
        EXPECT_EQ(count_color(frame, design::design_color("danger")) > 20, !c.accepted);
    }
}

// Covers typing into an enabled field, stepping the number field with the arrow keys, and a
// disabled field that keeps its text.
TEST_F(GalleryStateTest, TheFieldsTakeTypingAndTheNumberInputSteps) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::fields, {1100, 500});
    kui::Window& window = test_app.window(handle);
    kui::FrameImage frame = testing::shoot(test_app, handle, "gallery_text_fields.png");
    // The error field's border is drawn in the danger colour, and only that field's.
    EXPECT_GT(count_color(frame, design::design_color("danger")), 20);
    testing::expect_token(frame, 6, 6, design::design_color("panel"));

    const Gallery& g = app.read(*gallery);
    // A press in the field puts the keyboard there.
    float row = static_cast<float>(first_row_y() + 40);
    // The click may leave the cursor in the middle of the text, so End moves it behind the last
    // character before the "s" is typed.
    click(handle, {100, row});
    key(handle, "end");
    type(handle, "s");
    EXPECT_EQ(app.read(g.name_input).text(), "Orsolt Telemetrys");

    window.focus(app.read(g.number_input).focus_handle);
    test_app.draw(handle);
    // One step is 1 and keeps the fraction: 123.4 goes up to 124.4, then two steps down give
    // 122.4.
    key(handle, "up");
    EXPECT_EQ(app.read(g.number_input).text(), "124.4");
    key(handle, "down");
    key(handle, "down");
    EXPECT_EQ(app.read(g.number_input).text(), "122.4");

    // The disabled field takes no text.
    click(handle, {350, row});
    type(handle, "s");
    EXPECT_EQ(app.read(g.unavailable_input).text(), "Unavailable");
    testing::shoot(test_app, handle, "gallery_text_fields_typed.png");
}

// Tab goes from field to field, the disabled one too (its text can be selected and copied), and
// the focused field shows it; each field tells its subscribers when it takes the focus and when
// it loses it.
TEST_F(GalleryStateTest, TabMovesThroughTheFieldsWhichShowTheFocusAndTellOfIt) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::fields, {1100, 500});
    kui::Window& window = test_app.window(handle);
    const Gallery& g = app.read(*gallery);
    std::vector<InputEvent::Kind> name_events;
    kui::Subscription listening =
        app.subscribe<InputEvent>(g.name_input, [&](const auto&, const InputEvent& e, kui::App&) {
            if (e.kind == InputEvent::Kind::focus || e.kind == InputEvent::Kind::blur)
                name_events.push_back(e.kind);
        });
    // The expected border is taken from the design tokens for a focused input, so the check
    // follows a change of theme colours.
    kui::Hsla focus_border = design::design_control_colors("input", "focus").border;
    click(handle, {100, static_cast<float>(first_row_y() + 40)});
    ASSERT_TRUE(app.read(g.name_input).focus_handle.is_focused(window));
    int ring_on_name = count_color(window.capture_frame(app), focus_border);
    EXPECT_GT(ring_on_name, 20);

    key(handle, "tab");
    EXPECT_TRUE(app.read(g.unavailable_input).focus_handle.is_focused(window))
        << "from the text field to the disabled one";
    key(handle, "tab");
    EXPECT_TRUE(app.read(g.number_input).focus_handle.is_focused(window))
        << "and on to the number field";
    kui::FrameImage on_number = testing::shoot(test_app, handle, "gallery_fields_tabbed.png");
    EXPECT_GT(count_color(on_number, focus_border), 20) << "the number field shows its focus";
    // Its cursor stands where the starting text left it, before the value.
    type(handle, "5");
    // The 5 goes in front of the old value, which also shows that Tab does not select the field's
    // content; a selected value would have been replaced.
    EXPECT_EQ(app.read(g.number_input).text(), "5123.4");

    key(handle, "tab");
    EXPECT_TRUE(app.read(g.numeric_text_input).focus_handle.is_focused(window));
    // Compared after all the tabbing, so a repeated event would show. The click gave the focus and
    // the first Tab the blur; the later moves between other fields must add nothing.
    EXPECT_EQ(name_events,
              (std::vector<InputEvent::Kind>{InputEvent::Kind::focus, InputEvent::Kind::blur}));
}

// The notes field grows with its lines and takes no indents: Tab moves the focus on from it.
TEST_F(GalleryStateTest, TabLeavesTheNotesFieldUnchanged) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::fields, {1100, 500});
    kui::Window& window = test_app.window(handle);
    const Gallery& g = app.read(*gallery);
    // A copy taken before the key press; a reference into the field would compare the text with
    // itself.
    const std::string notes = app.read(g.notes_input).text();
    window.focus(app.read(g.notes_input).focus_handle);
    test_app.draw(handle);
    ASSERT_TRUE(app.read(g.notes_input).focus_handle.is_focused(window));
    key(handle, "tab");
    EXPECT_FALSE(app.read(g.notes_input).focus_handle.is_focused(window));
    EXPECT_EQ(app.read(g.notes_input).text(), notes);
}

// Builds the menu directly from its function, without opening it on screen, and checks its
// structure down through both levels of submenu.
TEST_F(GalleryStateTest, TheSampleMenuHasOneSeparatorBeforeItsSubmenu) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::menus_and_floating_controls);
    kui::Window& window = test_app.window(handle);
    PopupMenu menu = gallery_sample_menu(PopupMenu(), window, app);
    using Kind = PopupMenuItem::Kind;
    const std::vector<std::pair<Kind, const char*>> want = {
        {Kind::label, "Display"},           {Kind::item, "Show lap times"},
        {Kind::item, "Unavailable action"}, {Kind::separator, ""},
        {Kind::submenu, "Channel"},
    };
    // An assertion that stops the test, because the loop and the lines after it index the items.
    ASSERT_EQ(menu.items().size(), want.size());
    for (std::size_t i = 0; i < want.size(); ++i) {
        EXPECT_EQ(menu.items()[i].kind, want[i].first) << i;
        // A separator has no text to compare, so only its kind is checked.
        if (want[i].first != Kind::separator) {
            EXPECT_EQ(menu.items()[i].text, kui::SharedString(want[i].second)) << i;
        }
    }
    EXPECT_TRUE(menu.items()[1].checked);
    EXPECT_TRUE(menu.items()[2].disabled);
    // The disabled action has no handler at all, so there is nothing that could run even if it
    // were chosen.
    EXPECT_FALSE(menu.items()[2].handler);
    // A submenu is stored as a function that fills the empty menu it is given, so it has to be
    // called to see its items.
    PopupMenu channel = (*menu.items()[4].submenu)(PopupMenu(), window, app);
    ASSERT_EQ(channel.items().size(), 3u);
    EXPECT_TRUE(channel.items()[0].checked);
    EXPECT_EQ(channel.items()[2].kind, Kind::submenu);
    // The third channel entry is a submenu again, which is built in the same way.
    PopupMenu more = (*channel.items()[2].submenu)(PopupMenu(), window, app);
    ASSERT_EQ(more.items().size(), 1u);
    EXPECT_EQ(more.items()[0].text, kui::SharedString("Steering"));
    EXPECT_FALSE(more.items()[0].checked) << "only Speed of the channels is checked";
}

// Checks that two ways of opening the sample menu lead to the same action, using notifications to
// see that it ran and pixel differences to see whether the menu is open.
TEST_F(GalleryStateTest, TheDropdownAndTheRightClickAreaOpenTheSampleMenu) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::menus_and_floating_controls);
    kui::Window& window = test_app.window(handle);
    float row = static_cast<float>(first_row_y() + 16);
    // The picture with no menu open, which the later frames are compared with.
    kui::FrameImage closed = window.capture_frame(app);

    // The dropdown button opens the menu under it; the arrow keys reach its heading, then its
    // first action, and Enter runs it, which closes the menu.
    click(handle, {30, row});
    kui::FrameImage dropdown = testing::shoot(test_app, handle, "gallery_menu_dropdown.png");
    // The menu's rows cover the panel under the button.
    EXPECT_GT(changed(closed, dropdown, {16, row + 16, 150, 100}), 500);
    key(handle, "down");
    key(handle, "enter");
    EXPECT_EQ(notifications(handle), 0) << "Enter on the heading runs nothing";
    // The menu is still open after Enter on the heading, so one more Down moves on to "Show lap
    // times".
    key(handle, "down");
    key(handle, "enter");
    ASSERT_EQ(notifications(handle), 1);
    // The area under the first row (the button itself keeps its hover look).
    const kui::Bounds under{16, row + 24, 150, 60};
    // Not one pixel may differ here, so a menu that stayed open would fail.
    EXPECT_EQ(changed(closed, window.capture_frame(app), under), 0);
    // A second click on the button closes the menu it opened.
    click(handle, {30, row});
    click(handle, {30, row});
    EXPECT_EQ(changed(closed, window.capture_frame(app), under), 0);

    // A right click on the area opens the same menu at the pointer.
    std::optional<kui::Point> area = testing::text_at(window, "Right-click for menu");
    ASSERT_TRUE(area);
    press(handle, *area, kui::MouseButton::right);
    kui::FrameImage context = testing::shoot(test_app, handle, "gallery_menu_context.png");
    EXPECT_GT(changed(closed, context, {area->x, area->y + 4, 150, 100}), 500);
    // The first Down lands on the heading and the second on the action, as in the dropdown.
    key(handle, "down");
    key(handle, "down");
    key(handle, "enter");
    // One more than after the dropdown, since the earlier notification is still in the list.
    EXPECT_EQ(notifications(handle), 2);
    // A left click on the area opens nothing.
    click(handle, *area);
    EXPECT_EQ(changed(closed, window.capture_frame(app), {area->x, area->y + 24, 90, 60}), 0);
}

// The menu field's lap menu only shows its entries: choosing one closes the menu and runs
// nothing, so no notification appears.
TEST_F(GalleryStateTest, TheLapMenusItemsCloseItAndRunNothing) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::fields, {1400, 600});
    kui::Window& window = test_app.window(handle);
    std::optional<kui::Point> field;
    // Looks the field up by its accessible label, which does not depend on how the long name is
    // drawn; text_at would need a drawn line with exactly this text.
    for (const auto& node : window.access_nodes())
        if (node.info.label.view() == "2026-10-11 Monza session with a long name")
            field = node.bounds.center();
    ASSERT_TRUE(field);
    // The menu is opened anew for each entry, so an entry that left it open would also upset the
    // next round.
    for (const char* entry : {"Lap 1", "Lap 2", "Next laps\u2026", "Refresh laps"}) {
        SCOPED_TRACE(entry);
        click(handle, *field);
        std::optional<kui::Point> item = testing::text_at(window, entry);
        ASSERT_TRUE(item) << "the lap menu is open";
        click(handle, *item);
        // "Refresh laps" is an entry of the menu itself, so its text on screen tells whether the
        // menu is open.
        EXPECT_FALSE(testing::text_at(window, "Refresh laps")) << "the menu is closed";
        EXPECT_EQ(notifications(handle), 0);
    }
}

// Clicks a day found by its accessible label and checks both the look of the cell and the date in
// the calendar's state.
TEST_F(GalleryStateTest, ACalendarDayClickSelectsThatDay) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::calendar, {900, 700});
    kui::Entity<CalendarState> calendar = app.read(*gallery).calendar;
    EXPECT_EQ(app.read(calendar).date, CalendarDate::single());
    // A fixed month, whatever today is.
    app.update(calendar, [](CalendarState& s, kui::Context<CalendarState>& cx) {
        // Replaces the whole state, which is why notify follows: the assignment by itself tells
        // nobody that the calendar changed.
        s = CalendarState::showing(CalendarDay(std::chrono::year(2026) / 1 / 10));
        cx.notify();
    });
    // Taken after the month is set and before the click, so both pictures show January 2026 and
    // the cell is in the same place.
    kui::FrameImage before = testing::shoot(test_app, handle, "gallery_calendar.png");
    testing::expect_token(before, 6, 6, design::design_color("panel"));
    std::optional<kui::Bounds> cell;
    // Labels carry the full date, so the 14th of a neighbouring month cannot be taken for this
    // one.
    for (const auto& node : test_app.window(handle).access_nodes())
        if (node.info.label.view() == "2026-01-14")
            cell = node.bounds;
    ASSERT_TRUE(cell) << "the 14th is drawn";
    const kui::Point at{cell->origin.x + cell->size.width / 2,
                        cell->origin.y + cell->size.height / 2};
    click(handle, at);
    kui::FrameImage after = testing::shoot(test_app, handle, "gallery_calendar_day.png");
    // The day is drawn in its selected look.
    const kui::Point corner{at.x - 4, at.y - 4};
    EXPECT_NE(testing::square_sum(before, corner, 8), testing::square_sum(after, corner, 8));
    EXPECT_EQ(app.read(calendar).date,
              CalendarDate::single(CalendarDay(std::chrono::year(2026) / 1 / 14)));
}

// Checks the editor's size on screen, typing at the end of its text, and that the search key opens
// no panel.
TEST_F(GalleryStateTest, TheLuaEditorTakesTypedCode) {
    std::optional<kui::Entity<Gallery>> gallery;
    kui::WindowHandle handle = open_in_root(gallery, GallerySection::lua_editor, {900, 400});
    kui::Window& window = test_app.window(handle);
    kui::FrameImage frame = testing::shoot(test_app, handle, "gallery_lua_editor.png");
    testing::expect_token(frame, 6, 6, design::design_color("panel"));
    // The panel spans the window's width.
    testing::expect_token(frame, 890, 6, design::design_color("panel"));
    // The editor is tall enough for the eight lines, below the last of them too.
    testing::expect_token(frame, 450, 220, design::design_color("input_fill"));
    const Gallery& g = app.read(*gallery);
    window.focus(app.read(g.lua_editor).focus_handle);
    app.update(g.lua_editor, [&](InputState& state, kui::Context<InputState>& cx) {
        // Typed text goes in at the cursor, so it is put behind the last character first; the
        // checks below expect the new line at the very end.
        state.collapse_to(state.text_len(), ScrollStep::wrapped, window, cx);
    });
    test_app.draw(handle);
    type(handle, "\nx");
    // Enter and "x" add two characters, 114 to 116, and one line, 8 to 9. The exact ending also
    // shows that no indent was added after the unindented last line.
    EXPECT_EQ(app.read(g.lua_editor).text_len(), 116u);
    EXPECT_TRUE(app.read(g.lua_editor).text().ends_with("return convert(42)\nx"));
    EXPECT_EQ(app.read(g.lua_editor).line_count(), 9u);
    testing::shoot(test_app, handle, "gallery_lua_editor_typed.png");
    // Only the notes field searches itself: Ctrl+F opens nothing here.
    key(handle, "ctrl-f");
    EXPECT_FALSE(app.read(g.lua_editor).search_panel);
}

}  // namespace
}  // namespace orsolt::ui
