/*
 * Checks which action a keystroke resolves to once init_widget_kit has set up an app, how many
 * bindings it registers, and the theme and popup state it installs. KitInit gives each of its
 * tests an app of its own that has been through init_widget_kit. winner asks that app's keymap
 * about one keystroke and a stack of key contexts, and the case table compares the answers. The
 * last test needs no app: it drives a bare GlobalState with two focus handles.
 */
#include "orsolt-ui/key_bindings/kit_key_bindings.hpp"

#include "orsolt-ui/actions/kit_actions.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/state/global_state.hpp"
#include "orsolt-ui/theme/theme.hpp"

#include "support/test_app.hpp"
#include "ui-framework/key_binding.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace orsolt::ui {
namespace {

// What a test compares: the action's registered name, and the secondary flag that the name alone
// does not tell.
struct Winner {
    std::string action;
    bool secondary = false;
};

// The action the keymap picks for a keystroke with these key contexts on the focus path.
std::optional<Winner> winner(const kui::App& app, std::string_view keystroke,
                             std::vector<std::string> contexts) {
    // The path below holds pointers into this vector, so every name is built before the first
    // pointer is taken. Adding a name later could move the strings and leave those pointers
    // dangling.
    std::vector<kui::SharedString> names(contexts.begin(), contexts.end());
    std::vector<const kui::SharedString*> path;
    for (auto& name : names)
        path.push_back(&name);
    // The parse result is dereferenced without a check, so a case must give a keystroke that
    // parses.
    auto matches =
        const_cast<kui::App&>(app).keymap().matches(*kui::Keystroke::parse(keystroke), path);
    if (matches.empty())
        return std::nullopt;
    // The first match counts as the winner, so these tests also pin the order in which the keymap
    // lists its matches.
    const kui::Action& action = *matches.front().binding->action;
    Winner w{std::string(action.name())};
    // Enter and secondary-enter both resolve to ui::Confirm in a Select and differ only in this
    // flag. For every other action it stays false, which is why most cases leave it out.
    if (auto* confirm = dynamic_cast<const ui::Confirm*>(&action))
        w.secondary = confirm->secondary;
    return w;
}

// The app reference is bound from test_app, so test_app has to be declared first: members are
// initialised in the order of their declaration.
struct KitInit : ::testing::Test {
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    void SetUp() override { init_widget_kit(app); }
};

TEST_F(KitInit, EachKeyContextGetsItsDefaultBindings) {
    // Contexts run from the outermost to the innermost. With Root, Dialog, Select escape is
    // ui::Cancel, and with the last two swapped it is dialog::CancelDialog, so the deeper context
    // wins.
    struct Case {
        std::vector<std::string> contexts;
        const char* keystroke;
        const char* action;
        bool secondary = false;
    };
    Case cases[] = {
        {{"Root"}, "tab", "root::Tab"},
        {{"Root"}, "shift-tab", "root::TabPrev"},
        {{"Root"}, "secondary-c", "input::Copy"},
        {{"Root", "Sheet"}, "escape", "ui::Cancel"},
        {{"Root", "Popover"}, "escape", "ui::Cancel"},
        {{"Root", "Combobox"}, "escape", "ui::Cancel"},
        {{"Root", "Select"}, "escape", "ui::Cancel"},
        {{"Root", "List"}, "escape", "ui::Cancel"},
        {{"Root", "PopupMenu"}, "escape", "ui::Cancel"},
        {{"Root", "Dialog"}, "escape", "dialog::CancelDialog"},
        {{"Root", "Dialog"}, "enter", "dialog::ConfirmDialog"},
        {{"Root", "Select"}, "enter", "ui::Confirm", false},
        {{"Root", "Select"}, "secondary-enter", "ui::Confirm", true},
        {{"Root", "Combobox"}, "secondary-enter", "ui::Confirm", true},
        {{"Root", "List"}, "up", "ui::SelectUp"},
        {{"Root", "PopupMenu"}, "right", "ui::SelectRight"},
        {{"Root", "PopupMenu"}, "enter", "ui::Confirm", false},
        {{"Root", "Input"}, "shift-left", "ui::SelectLeft"},
        {{"Root", "Input"}, "secondary-shift-z", "input::Redo"},
        {{"Root", "Input"}, "ctrl-y", "input::Redo"},
        {{"Root", "Input"}, "tab", "input::IndentInline"},
        {{"Root", "Input"}, "secondary-c", "input::Copy"},
        {{"Root", "NumberInput"}, "up", "number_input::Increment"},
        {{"Root", "NumberInput", "Input"}, "up", "input::MoveUp"},
        // A select inside a dialog takes escape itself; the dialog gets it otherwise.
        {{"Root", "Dialog", "Select"}, "escape", "ui::Cancel"},
        {{"Root", "Select", "Dialog"}, "escape", "dialog::CancelDialog"},
    };
    for (const Case& c : cases) {
        auto w = winner(app, c.keystroke, c.contexts);
        // A missing binding ends the test here, before the empty optional would be dereferenced
        // below.
        ASSERT_TRUE(w) << c.keystroke << " in " << c.contexts.back();
        EXPECT_EQ(w->action, c.action) << c.keystroke << " in " << c.contexts.back();
        EXPECT_EQ(w->secondary, c.secondary) << c.keystroke << " in " << c.contexts.back();
    }
    // Root alone has no escape binding, so the escape results above come from the inner contexts.
    EXPECT_FALSE(winner(app, "escape", {"Root"}));
    EXPECT_FALSE(winner(app, "pageup", {"Root", "List"}));
}

TEST_F(KitInit, RegistersTheBindingsInTheirCounts) {
    // This app has not been through init_widget_kit, so the difference in size counts the input
    // bindings and nothing else.
    kui::TestApp fresh;
    std::size_t before = fresh.app().keymap().size();
    init_input_bindings(fresh.app());
    EXPECT_EQ(fresh.app().keymap().size() - before, 44u + 2u);
    // Root 3, Sheet 1, Combobox 5, Select 5, Input 44 + 2, List 5, Dialog 2, Popover 1, menus 6.
    EXPECT_EQ(app.keymap().size(), 3u + 1 + 5 + 5 + 46 + 5 + 2 + 1 + 6);
}

TEST_F(KitInit, InstallsTheThemeAndAnEmptyGlobalState) {
    EXPECT_TRUE(app.has_global<Theme>());
    // Asserted rather than expected, because the next line reads this global.
    ASSERT_TRUE(app.has_global<GlobalState>());
    EXPECT_FALSE(GlobalState::global(app).has_open_popup());
    EXPECT_EQ(Theme::global(app).scrollbar_display, app.should_auto_hide_scrollbars()
                                                        ? ScrollbarDisplay::scrolling
                                                        : ScrollbarDisplay::always);
}

TEST(GlobalStateTest, OnePopupKeyPerOwnerUntilEveryOwnerCloses) {
    GlobalState state;
    kui::FocusHandle first, second;
    state.open_popup(first);
    // A second open for the same owner leaves one entry, not a count of two, so one close is
    // enough to remove it.
    state.open_popup(first);
    EXPECT_EQ(state.open_popups.size(), 1u);
    state.open_popup(second);
    EXPECT_EQ(state.open_popups.size(), 2u);
    state.close_popup(first);
    EXPECT_TRUE(state.has_open_popup());
    state.close_popup(first);  // already closed: ignored
    state.close_popup(second);
    EXPECT_FALSE(state.has_open_popup());
    // The key is the same each time it is taken from one handle and differs between handles;
    // opening and closing by owner rests on both.
    EXPECT_EQ(GlobalState::popup_key(first), GlobalState::popup_key(first));
    EXPECT_NE(GlobalState::popup_key(first), GlobalState::popup_key(second));
}

}  // namespace
}  // namespace orsolt::ui
