// The setting values editor: its edits of a whole set worked out by hand (unit changes that keep
// the quantity, refused additions, the global hints), and the editor in a real window, where the
// rows, the empty text and the add line are drawn from the source and a click adds or removes
// through it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kelvanor-desk-model/state/script_settings_file.hpp"
#include "kelvanor-desk/components/setting_values/setting_value_edits.hpp"
#include "kelvanor-desk/components/setting_values/setting_values_editor.hpp"
#include "orsolt-ui/init.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::ConcreteUnit;

// The unit is kept as text, so a case can hold a text that names no unit, such as "furlongs".
SettingValue in(double value, std::optional<std::string> unit = std::nullopt) {
    return SettingValue::make(value, std::move(unit));
}

// Gives an empty optional for a text that names no unit. The edit functions take this parsed form,
// while a stored SettingValue holds the text, so the tests go through both.
std::optional<ConcreteUnit> unit(std::string_view text) {
    return script_unit_from_text(text);
}

// Only a change between two units of one kind converts the number: 36 km/h is 36 * 1000 / 3600 =
// 10 m/s. In the other cases the number stays as typed and only the unit is replaced or dropped,
// so 36 km/h becomes 36 bar.
TEST(SettingValueEdits, AUnitChangeKeepsTheQuantityOnlyBetweenUnitsOfOneKind) {
    struct Case {
        const char* name;
        SettingValue before;
        std::optional<std::string> to;  // none: no unit
        SettingValue after;
    };
    const Case cases[] = {
        {"km/h to m/s", in(36, "km/h"), "m/s", in(10, "m/s")},
        {"km/h to no unit", in(36, "km/h"), std::nullopt, in(36)},
        {"no unit to bar", in(2), "bar", in(2, "bar")},
        {"speed to pressure", in(36, "km/h"), "bar", in(36, "bar")},
        {"an unknown unit text", in(7, "furlongs"), "m/s", in(7, "m/s")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A target text that does not parse would give an empty optional, and the case would
        // quietly test a change to no unit instead. The check stops that before the edit runs.
        ASSERT_TRUE(!c.to || unit(*c.to));
        const auto changed =
            with_setting_unit({{"top", c.before}}, "top", c.to ? unit(*c.to) : std::nullopt);
        ASSERT_TRUE(changed);
        const SettingValue& got = changed->at("top");
        // The converted number comes out of floating point arithmetic, so it is compared within
        // 1e-9, while the unit text has to match exactly.
        EXPECT_NEAR(got.value, c.after.value, 1e-9);
        EXPECT_EQ(got.unit, c.after.unit);
    }
}

// Each edit returns a changed copy of the whole set, or nothing when the name is absent, so a
// caller can tell that there is nothing to write. The input is const, which is why both edits of
// "mass" start from 800 kg.
TEST(SettingValueEdits, EditsOfANameThatIsGoneWriteNothing) {
    const ScriptSettings settings{{"mass", in(800, "kg")}};
    EXPECT_FALSE(with_setting_number(settings, "gone", 1));
    EXPECT_FALSE(with_setting_unit(settings, "gone", std::nullopt));
    EXPECT_FALSE(without_setting(settings, "gone"));
    // Changing the number leaves the unit alone: 800 kg becomes 750 kg.
    EXPECT_EQ(with_setting_number(settings, "mass", 750)->at("mass"), in(750, "kg"));
    EXPECT_TRUE(without_setting(settings, "mass")->empty());
}

// A refused addition comes back as an error holding the message for the user. Each case breaks one
// rule only, so the expected message shows which check answered.
TEST(SettingValueEdits, AnAdditionIsRefusedWithItsMessageAndLeavesTheSetAsItWas) {
    // Fills a set exactly to the limit with s0, s1 and so on. The names are distinct, so no
    // emplace is dropped, and "extra" is not among them, so the refusal comes from the size and
    // not from a duplicate.
    ScriptSettings full;
    for (std::size_t n = 0; n < script_settings_limit; ++n)
        full.emplace("s" + std::to_string(n), in(1));
    const ScriptSettings one{{"car_mass", in(800, "kg")}};
    struct Case {
        const char* name;
        // Points at one of the two sets above, which the cases share and which must outlive the
        // table.
        const ScriptSettings* settings;
        std::string setting;
        double value;
        std::string message;
    };
    const Case cases[] = {
        {"an existing name", &one, "car_mass", 1,
         "'car_mass' is already set; edit its row instead."},
        {"a full set", &full, "extra", 1, "Use at most 256 settings."},
        {"a leading space", &one, " lead", 1, "A setting name cannot start or end with a space."},
        {"an empty name", &one, "", 1,
         "Use a setting name of 1-64 characters without control characters."},
        {"65 bytes", &one, std::string(65, 'n'), 1,
         "Use a setting name of 1-64 characters without control characters."},
        {"an infinite number", &one, "gain", std::numeric_limits<double>::infinity(),
         "Setting 'gain' needs a finite number."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto added = with_new_setting(*c.settings, c.setting, c.value, std::nullopt);
        ASSERT_FALSE(added);
        EXPECT_EQ(added.error(), c.message);
    }
    // The same one-entry set accepts a valid name, and the parsed unit is stored as its text
    // again.
    const auto added = with_new_setting(one, "downforce", 2, unit("bar"));
    ASSERT_TRUE(added);
    EXPECT_EQ(added->size(), 2u);
    EXPECT_EQ(added->at("downforce"), in(2, "bar"));
}

// The stored 0.30000000000000004 is the double nearest to what 0.1 + 0.2 gives, and the hint must
// hide that tail. A unit follows the number after a space, a value without one stands alone, and a
// name missing from the global set gets its own text.
TEST(SettingValueEdits, TheGlobalHintShowsTheRoundedValueWithItsUnit) {
    const ScriptSettings global{
        {"gain", in(0.30000000000000004)}, {"p", in(2, "bar")}, {"one", in(1)}};
    EXPECT_EQ(global_setting_hint(global, "gain"), "Global: 0.3");
    EXPECT_EQ(global_setting_hint(global, "p"), "Global: 2 bar");
    EXPECT_EQ(global_setting_hint(global, "one"), "Global: 1");
    EXPECT_EQ(global_setting_hint(global, "absent"), "Not set globally");
}

// ---- the editor in a window ----

struct Store {
    ScriptSettings values;
    // Every set passed to set_values, oldest first, so its size is the number of writes. Each
    // entry is a whole set and not a single change.
    std::vector<ScriptSettings> written;
};

// The window's root view. It makes a new SettingValuesEditor at each render, so whatever must
// outlast a draw, such as a half typed name or a shown refusal, cannot live in that object.
struct Owner {
    std::shared_ptr<const SettingValuesSource> source;
    ScriptSettingsSnapshot global;
    kui::AnyElement render(kui::Window& window, kui::Context<Owner>& cx) {
        SettingValuesEditor editor("test-settings", source);
        editor.global_values = global;
        return kui::into_any(
            kui::div().w_full().p(kui::px(8)).child(std::move(editor).render(window, cx.app())));
    }
};

// Opens the editor in a test window and offers the reads and input the tests need. Positions and
// texts come from the last draw, so each action that changes something has to be followed by
// settle() before the next read.
struct EditorWindow {
    kui::TestApp test_app{kui::TestAppOptions{.platform_windows = true}};
    // Refers into test_app, so test_app has to be declared first: members are initialised in the
    // order of declaration.
    kui::App& app = test_app.app();
    std::shared_ptr<Store> store = std::make_shared<Store>();
    kui::WindowHandle handle;

    explicit EditorWindow(ScriptSettings values, ScriptSettingsSnapshot global = nullptr,
                          float width = 700) {
        // The UI library is set up before the window is opened, so that the first render already
        // finds it initialised.
        orsolt::ui::init(app);
        store->values = std::move(values);
        auto source = std::make_shared<const SettingValuesSource>(SettingValuesSource{
            .values =
                [store = store](const kui::App&) {
                    // Hands out a fresh copy at each read. A snapshot the editor still holds
                    // therefore keeps its contents when a write replaces the stored set.
                    return std::make_shared<const ScriptSettings>(store->values);
                },
            .set_values = [store = store](ScriptSettings values,
                                          kui::App&) -> std::expected<void, std::string> {
                // The copy into the log has to come before the move in the next line, which leaves
                // the parameter without its contents.
                store->written.push_back(values);
                store->values = std::move(values);
                return {};
            }});
        kui::WindowOptions options;
        options.size = {width, 400};
        handle = *app.open_window(options, [&](kui::Window&, kui::App& a) {
            return kui::to_any_view(a.new_entity<Owner>(
                [&](kui::Context<Owner>&) { return Owner{.source = source, .global = global}; }));
        });
        settle();
    }
    // Runs pending work and then draws, three times over, because a draw or an input can queue
    // work that only a later draw shows. The count is fixed and does not check that nothing is
    // left. Each round ends with a draw, so the scene and the access nodes are current on return.
    void settle() {
        for (int i = 0; i < 3; ++i) {
            test_app.run_until_parked();
            test_app.draw(handle);
        }
    }
    kui::Window& window() { return test_app.window(handle); }
    // The drawn lines from top to bottom.
    std::vector<std::string> lines() {
        std::vector<std::pair<float, std::string>> found;
        for (const kui::TextPrimitive* line : window().scene().all<kui::TextPrimitive>())
            found.emplace_back(line->origin.y, std::string(line->line.text()));
        // Sorts by height alone and keeps the scene's order for runs at the same height, so the
        // texts of one line do not change places between calls.
        std::ranges::stable_sort(found, {}, &std::pair<float, std::string>::first);
        std::vector<std::string> texts;
        for (auto& [y, text] : found)
            texts.push_back(std::move(text));
        return texts;
    }
    // The text has to equal a whole drawn run; a part of a longer run does not count.
    bool shows(std::string_view text) { return std::ranges::count(lines(), text) > 0; }
    // Finds buttons by role and exact label, from top to bottom, so index 1 of "Remove" belongs to
    // the second row. The bounds are copies from the last draw and go stale once a click moves the
    // rows, so fetch them again after a change.
    std::vector<kui::Bounds> buttons(std::string_view label) {
        std::vector<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == label)
                found.push_back(node.bounds);
        std::ranges::sort(found, {}, [](const kui::Bounds& b) { return b.top(); });
        return found;
    }
    // The add line's name input: the lowest text input at the left edge.
    kui::Bounds name_input() {
        // Owner pads the editor by 8 pixels, so an input at the left edge starts near x = 8 and
        // passes the limit of 20, while the fields beside it lie further right.
        std::optional<kui::Bounds> found;
        for (const auto& node : window().access_nodes())
            if (node.info.role == kui::AccessRole::text_input && node.bounds.left() < 20 &&
                (!found || node.bounds.top() > found->top()))
                found = node.bounds;
        // value() throws when no such input was drawn, which fails the test here rather than at a
        // later click.
        return found.value();
    }
    // Presses and releases at the centre of the bounds: a left of 8 and a width of 100 give x =
    // 58. The pointer moves there first, as a real one would, and the closing settle() lets the
    // next read see the result.
    void click(const kui::Bounds& b) {
        const kui::Point at{b.left() + b.size.width / 2, b.top() + b.size.height / 2};
        test_app.simulate_mouse_move(handle, at);
        test_app.simulate_mouse_down(handle, at);
        test_app.simulate_mouse_up(handle, at);
        settle();
    }
    // Sends each byte as a key of its own to whatever has the focus, so click an input first. It
    // suits plain letters; keys with a name, such as "space" or "end", go through
    // simulate_keystroke directly.
    void type(std::string_view text) {
        for (const char c : text)
            test_app.simulate_keystroke(handle, std::string(1, c));
        settle();
    }
};

// The add line is one line however narrow the panel, and its fixed cells are design pixels:
// a larger text size widens them with the rest of the form.
TEST(SettingValuesEditor, TheAddLineStaysOneLineAndItsCellsFollowTheTextSize) {
    struct Case {
        float width;
        float rem;
    };
    // Set by the first case and read by the last, so the case of 700 pixels at rem 14 has to stay
    // first in the list.
    std::optional<float> value_width_at_14;
    for (const Case c : {Case{700, 14}, Case{400, 14}, Case{700, 21}}) {
        SCOPED_TRACE(testing::Message() << c.width << " px wide, rem " << c.rem);
        EditorWindow editor({}, nullptr, c.width);
        (void)editor.app.update_window(
            editor.handle, [&](kui::Window& w, kui::App&) { w.set_rem_size(kui::Pixels(c.rem)); });
        // The constructor has already drawn the window at its initial text size, so the new rem
        // needs further draws before anything is measured.
        editor.settle();
        const kui::Bounds name = editor.name_input();
        const auto add = editor.buttons("Add setting");
        ASSERT_EQ(add.size(), 1u);
        // Compares centres and not tops, since the button and the input may differ in height and
        // still share a line.
        EXPECT_NEAR(add[0].center().y, name.center().y, 1.0F) << "one line";
        std::optional<kui::Bounds> value;
        // Picks the leftmost text input that lies on the name's line and starts right of it, which
        // is the field next to the name.
        for (const auto& node : editor.window().access_nodes())
            if (node.info.role == kui::AccessRole::text_input &&
                std::abs(node.bounds.center().y - name.center().y) < 1.0F &&
                node.bounds.left() > name.right() && (!value || node.bounds.left() < value->left()))
                value = node.bounds;
        ASSERT_TRUE(value) << "the value field beside the name";
        if (c.width == 700 && c.rem == 14) {
            value_width_at_14 = value->size.width;
        } else if (c.width == 700) {
            // The width has to grow in step with the text size: from rem 14 to 21 that is a factor
            // of 1.5, so a field of 80 pixels would become 120. The 400 pixel case checks only the
            // single line and not this width.
            EXPECT_NEAR(value->size.width, *value_width_at_14 * c.rem / 14, 1.0F);
        }
    }
}

TEST(SettingValuesEditor, AnEmptySetShowsTheEmptyTextAndTheAddLineOnly) {
    EditorWindow editor({});
    EXPECT_TRUE(editor.shows("No settings yet."));
    EXPECT_EQ(editor.buttons("Remove").size(), 0u);
    EXPECT_EQ(editor.buttons("Add setting").size(), 1u);
    // The global hint belongs to a row, so without rows it must not appear, not even beside the
    // add line.
    EXPECT_FALSE(editor.shows("Not set globally"));
}

TEST(SettingValuesEditor, RowsComeInByteOrderWithTheirGlobalHints) {
    // Only "beta" has a global value, so the other two of the three rows must say that theirs is
    // not set.
    auto global = std::make_shared<const ScriptSettings>(ScriptSettings{{"beta", in(2, "bar")}});
    EditorWindow editor({{"beta", in(1)}, {"alpha", in(1)}, {"Zeta", in(1)}}, global);
    std::vector<std::string> names;
    for (const std::string& line : editor.lines())
        if (line == "Zeta" || line == "alpha" || line == "beta")
            names.push_back(line);
    // Byte order puts capitals before small letters ('Z' is 0x5A, 'a' is 0x61), so "Zeta" comes
    // before "alpha". An order that ignores case would put it last.
    EXPECT_EQ(names, (std::vector<std::string>{"Zeta", "alpha", "beta"}));
    EXPECT_EQ(std::ranges::count(editor.lines(), "Not set globally"), 2);
    EXPECT_TRUE(editor.shows("Global: 2 bar"));
    EXPECT_FALSE(editor.shows("No settings yet."));
}

TEST(SettingValuesEditor, AddingThroughTheAddLineWritesTheWholeSetAndARefusalShowsUnderIt) {
    EditorWindow editor({{"mass", in(800, "kg")}});
    editor.click(editor.name_input());
    editor.type("mass");
    editor.click(editor.buttons("Add setting").at(0));
    // The refusal has to happen before the source is called, so not even an unchanged set is
    // written.
    EXPECT_TRUE(editor.store->written.empty());
    EXPECT_TRUE(editor.shows("'mass' is already set; edit its row instead."));

    // A refused name stays in the input for the user to mend.
    editor.click(editor.name_input());
    // The click lands in the middle of the input and may leave the caret inside the word. Going to
    // the end first lets the four backspaces remove all of "mass".
    editor.test_app.simulate_keystroke(editor.handle, "end");
    for (int i = 0; i < 4; ++i)
        editor.test_app.simulate_keystroke(editor.handle, "backspace");
    editor.type("gain");
    editor.click(editor.buttons("Add setting").at(0));
    ASSERT_EQ(editor.store->written.size(), 1u);
    // The value field was never touched, and the addition carries 0 without a unit. The existing
    // "mass" is written along with it, because the source takes the whole set.
    EXPECT_EQ(editor.store->written[0], (ScriptSettings{{"mass", in(800, "kg")}, {"gain", in(0)}}));
    // A successful addition also clears the message of the earlier refusal.
    EXPECT_FALSE(editor.shows("'mass' is already set; edit its row instead."));
    EXPECT_TRUE(editor.shows("gain"));
}

TEST(SettingValuesEditor, ANameWithASpaceAroundItIsRefusedUnderTheAddLine) {
    EditorWindow editor({});
    editor.click(editor.name_input());
    // The space is sent by its key name, so the keys go one by one here and not through type().
    // The input then holds " drag".
    for (const char* key : {"space", "d", "r", "a", "g"})
        editor.test_app.simulate_keystroke(editor.handle, key);
    editor.settle();
    editor.click(editor.buttons("Add setting").at(0));
    EXPECT_TRUE(editor.store->written.empty());
    EXPECT_TRUE(editor.shows("A setting name cannot start or end with a space."));

    // Taking the space away lets the same name in.
    editor.click(editor.name_input());
    // With the caret at the start, "delete" removes the character after it, which is the leading
    // space, and leaves "drag".
    editor.test_app.simulate_keystroke(editor.handle, "home");
    editor.test_app.simulate_keystroke(editor.handle, "delete");
    editor.settle();
    editor.click(editor.buttons("Add setting").at(0));
    ASSERT_EQ(editor.store->written.size(), 1u);
    EXPECT_EQ(editor.store->written[0], (ScriptSettings{{"drag", in(0)}}));
    EXPECT_FALSE(editor.shows("A setting name cannot start or end with a space."));
}

TEST(SettingValuesEditor, AValueIsReportedAtEachEditThatReadsAsANewNumber) {
    EditorWindow editor({{"mass", in(800, "kg")}});
    // The row's value input: the highest text input right of the names.
    std::optional<kui::Bounds> value;
    for (const auto& node : editor.window().access_nodes())
        if (node.info.role == kui::AccessRole::text_input && node.bounds.left() > 20 &&
            (!value || node.bounds.top() < value->top()))
            value = node.bounds;
    ASSERT_TRUE(value);
    editor.click(*value);
    // Puts the caret behind "800", so that the backspaces take digits from the right.
    editor.test_app.simulate_keystroke(editor.handle, "end");
    // Lists the number of "mass" from every write so far, so its size counts the reports. at()
    // throws if a write has lost the setting.
    const auto values = [&] {
        std::vector<double> out;
        for (const ScriptSettings& written : editor.store->written)
            out.push_back(written.at("mass").value);
        return out;
    };
    // "80", "8", then an empty text and a lone minus, which are no numbers.
    for (const char* key : {"backspace", "backspace", "backspace", "-", "5"})
        editor.test_app.simulate_keystroke(editor.handle, key);
    editor.settle();
    // Five keys give three writes: the text goes "80", "8", "", "-", "-5", and the two in the
    // middle leave the stored 8 in place.
    EXPECT_EQ(values(), (std::vector<double>{80, 8, -5}));
    EXPECT_EQ(editor.store->values.at("mass"), in(-5, "kg")) << "the unit stays";
    // Typing the number last reported again reports nothing.
    for (const char* key : {"backspace", "5"})
        editor.test_app.simulate_keystroke(editor.handle, key);
    editor.settle();
    // The backspace leaves "-", which is no number, and the 5 makes "-5" again. That equals the
    // value last reported, so the count stays at three.
    EXPECT_EQ(values().size(), 3u);
    // A number written with its plus sign reads as the number; the lone sign is none.
    for (const char* key : {"backspace", "backspace", "+", "7"})
        editor.test_app.simulate_keystroke(editor.handle, key);
    editor.settle();
    // Two backspaces empty the input, "+" alone reports nothing, and "+7" reports 7.
    EXPECT_EQ(values(), (std::vector<double>{80, 8, -5, 7}));
}

// Rows stand in byte order, so the second button belongs to "b". Only that entry may be missing
// from the written set.
TEST(SettingValuesEditor, RemoveTakesItsOwnRowOut) {
    EditorWindow editor({{"a", in(1)}, {"b", in(2)}});
    const auto removes = editor.buttons("Remove");
    ASSERT_EQ(removes.size(), 2u);
    editor.click(removes[1]);
    ASSERT_EQ(editor.store->written.size(), 1u);
    EXPECT_EQ(editor.store->written[0], (ScriptSettings{{"a", in(1)}}));
    // Reads the buttons anew, since the bounds fetched before the click describe the old layout.
    EXPECT_EQ(editor.buttons("Remove").size(), 1u);
}

}  // namespace
}  // namespace kelvanor::desk
