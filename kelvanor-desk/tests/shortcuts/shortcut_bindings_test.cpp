// The shortcuts in the keymap: their range among the other bindings, rebinding after a change,
// the saved overrides read at launch and written on a change, the labels and the menu's chords.

#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"

#include <gtest/gtest.h>

#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk/components/application_actions.hpp"
#include "kelvanor-desk/files_panel/files_panel_actions.hpp"
#include "kelvanor-desk/shell/application_menu.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "orsolt-ui/actions/kit_actions.hpp"
#include "state/state_fixture.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "ui-framework/div.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using P = ShortcutPlatform;

// An empty view for the test that needs a window but nothing in it.
struct Blank {
    kui::AnyElement render(kui::Window&, kui::Context<Blank>&) { return kui::into_any(kui::div()); }
};

// The order of the members matters. The writer's callback uses the folder, and the app's storage
// is given the writer, so the folder is declared first and the app after both; destruction then
// runs the other way round. The overrides are shared by the whole process, hence the reset before
// and after each test.
struct ShortcutApp : ::testing::Test {
    testing::TempFolder folder;
    PreferencesWriter writer{[this] {
        create_persistence_folder(folder.path());
        return folder.path();
    }};
    kui::TestApp t;
    kui::App& app = t.app();

    ShortcutApp() { replace_shortcut_overrides({}); }
    ~ShortcutApp() override { replace_shortcut_overrides({}); }

    // Not part of the setup: a test that reads saved overrides must write the file first and then
    // call this.
    void load_storage() {
        app.set_global(PersistentStorage::load_from(
            {.own = folder.path(), .installed = std::nullopt}, writer));
    }
    // Lists the keystrokes in keymap order, which the range test relies on for its first and last
    // entries.
    std::vector<std::string> keystrokes() const {
        std::vector<std::string> out;
        for (const auto& binding : app.keymap().bindings())
            out.push_back(binding.keystroke.unparse());
        return out;
    }
    // The range is half open: start is the index of the first shortcut binding, end the index
    // after the last one.
    ShortcutBindingRange range() const { return app.global<ShortcutBindingRange>(); }
};

// One binding goes in before the shortcuts and one after them. That gives ctrl-a at index 0, the
// 24 defaults at 1 to 24, and escape at 25, so a rebinding that disturbs its neighbours shows at
// either end.
TEST_F(ShortcutApp, TheDefaultsFillOneRangeBetweenTheOtherBindings) {
    app.bind_keys({kui::key_binding("ctrl-a", orsolt::ui::input::SelectAll{}, "Input")});
    register_shortcut_bindings(app);
    register_shortcut_bindings(app);  // once per app
    app.bind_keys({kui::key_binding("escape", orsolt::ui::ui::Cancel{}, "Sheet")});
    EXPECT_EQ(range().start, 1U);
    EXPECT_EQ(range().end, 25U) << "the 24 defaults of rows 7 to 29";
    EXPECT_EQ(non_shortcut_key_bindings(app).size(), 2U);

    // Redo loses both of its chords and the page shortcut swaps ctrl-t for alt-n. Of 26 bindings
    // 24 remain, and the range shrinks from 24 to 22 entries, so it ends at 23.
    ShortcutOverrides overrides;
    set_shortcut_override(overrides, P::other, shortcut_definition(ShortcutId::GeneralRedo),
                          std::nullopt);
    set_shortcut_override(overrides, P::other, shortcut_definition(ShortcutId::PagesAdd), "alt-n");
    store_shortcut_overrides(overrides, app);
    const auto after = keystrokes();
    ASSERT_EQ(after.size(), 24U);
    EXPECT_EQ(after.front(), "ctrl-a");
    EXPECT_EQ(after.back(), "escape") << "bindings after the range keep their place";
    EXPECT_EQ(range().end, 23U);
    EXPECT_EQ(std::count(after.begin(), after.end(), "alt-n"), 1);
    EXPECT_EQ(std::count(after.begin(), after.end(), "ctrl-t"), 0);
    EXPECT_EQ(std::count(after.begin(), after.end(), "ctrl-y"), 0);
}

// In the saved file null means that the shortcut has no chord, which differs from a missing name,
// where the default applies.
TEST_F(ShortcutApp, SavedOverridesAreReadAtLaunchAndWrittenOnEveryChange) {
    testing::write_text(folder / "keyboard-shortcuts.json",
                        R"({"other":{"video.mute":null,"pages.add":"ctrl-t"}})");
    load_storage();
    register_shortcut_bindings(app);
    // Comes after the bindings are registered, so loading has to rebind them: the 24 defaults
    // become 23.
    load_shortcut_overrides(app);
    EXPECT_EQ(range().end - range().start, 23U) << "mute lost its chord, ctrl-t is the default";
    EXPECT_EQ(label_with_shortcut("Mute or unmute", ShortcutId::VideoMute, P::other),
              "Mute or unmute");
    EXPECT_EQ(label_with_shortcut("Add a page", ShortcutId::PagesAdd, P::other),
              "Add a page (Ctrl+T)");
    // A shortcut without a chord on this platform keeps its plain label, with no empty brackets.
    // One with several chords, such as redo below, names the primary one only.
    EXPECT_EQ(label_with_shortcut("Settings", ShortcutId::GeneralSettings, P::other), "Settings");
    EXPECT_EQ(label_with_shortcut("Redo", ShortcutId::GeneralRedo, P::other),
              "Redo (Ctrl+Shift+Z)");
    const auto restore = effective_primary_chord(
        current_shortcut_overrides(), shortcut_definition(ShortcutId::ViewsRestore), P::other);
    ASSERT_TRUE(restore);
    EXPECT_EQ(chord_caps(*restore, P::other), std::vector<std::string>{"Esc"});

    // Storing empty overrides brings the defaults back into the keymap and replaces the saved
    // file.
    store_shortcut_overrides({}, app);
    // The write may still be pending, so the file is read only after the flush has succeeded
    // within its deadline.
    ASSERT_TRUE(app.global_mut<PersistentStorage>().flush_with_deadline(30s));
    EXPECT_EQ(testing::read_text(folder / "keyboard-shortcuts.json"), "{}");
    EXPECT_EQ(range().end - range().start, 24U);
}

// Tooltips and the editor's key caps name a key as the widget kit's key caps do: a longer key
// with its first character in capitals, a single letter in capitals whatever its alphabet.
TEST_F(ShortcutApp, LabelsAndKeyCapsNameKeysAsTheKitDoes) {
    struct Case {
        std::string_view chord;
        std::string_view label;
        std::vector<std::string> caps;
    };
    const std::vector<Case> cases = {
        {"ctrl-insert", "Add a page (Ctrl+Insert)", {"Ctrl", "Insert"}},
        {"alt-menu", "Add a page (Alt+Menu)", {"Alt", "Menu"}},
        {"ctrl-\u00e4", "Add a page (Ctrl+\u00c4)", {"Ctrl", "\u00c4"}},
        {"ctrl-shift-pagedown",
         "Add a page (Ctrl+Shift+Page Down)",
         {"Ctrl", "Shift", "Page Down"}},
        {"alt-f12", "Add a page (Alt+F12)", {"Alt", "F12"}},
    };
    for (const Case& c : cases) {
        ShortcutOverrides overrides;
        set_shortcut_override(overrides, P::other, shortcut_definition(ShortcutId::PagesAdd),
                              std::string(c.chord));
        // Labels follow the current overrides alone; no bindings are registered in this test.
        replace_shortcut_overrides(overrides);
        EXPECT_EQ(label_with_shortcut("Add a page", ShortcutId::PagesAdd, P::other), c.label);
        EXPECT_EQ(chord_caps(c.chord, P::other), c.caps) << c.chord;
    }
}

TEST_F(ShortcutApp, TheMenuKeepsItsItemsAndShowsTheCurrentChords) {
    // Two builds must compare equal, since the test later uses equality to show that the items did
    // not change.
    EXPECT_EQ(build_application_menu(), build_application_menu());
    const auto menus = build_application_menu();
    ASSERT_EQ(menus.size(), 5U);
    EXPECT_EQ(menus[1].title, "File");
    EXPECT_EQ(std::get<MenuAction>(menus[1].items[0]).label, "Open Data…");
    register_shortcut_bindings(app);
    install_application_menu(app);
    // Returns a copy, indexed by menu and then by item, so the value kept in before is not altered
    // by the change that follows.
    auto shown = [&] { return app.global<InstalledApplicationMenu>().shown_chords; };
    EXPECT_EQ(shown()[1][3], "ctrl-t") << "New Page";
    EXPECT_EQ(shown()[1][2], std::nullopt) << "a separator";
    EXPECT_EQ(shown()[0][0], std::nullopt) << "Settings has no chord here";
    const auto before = shown();

    ShortcutOverrides overrides;
    set_shortcut_override(overrides, P::other, shortcut_definition(ShortcutId::PagesAdd), "alt-n");
    store_shortcut_overrides(overrides, app);
    EXPECT_EQ(app.global<InstalledApplicationMenu>().menus, menus);
    auto after = shown();
    EXPECT_EQ(after[1][3], "alt-n");
    // Puts the old chord back into the copy, so that one comparison covers all the other entries.
    after[1][3] = before[1][3];
    EXPECT_EQ(after, before) << "only the changed chord moved";
}

TEST_F(ShortcutApp, WindowActionsWithoutAWindowToRunInDoNothing) {
    install_application_menu(app);
    bool quit_built = false;
    // The JSON has a field the action does not know, and it must not prevent the build.
    auto built = app.actions().build("kelvanor::Quit", nlohmann::json{{"any", 1}});
    ASSERT_TRUE(built);
    quit_built = (*built)->equals(actions::Quit{});
    EXPECT_TRUE(quit_built) << "built from any JSON as the plain action";
    auto window = t.open_window<Blank>({200, 100},
                                       [](kui::Window&, kui::Context<Blank>&) { return Blank{}; });
    (void)app.update_window(window, [](kui::Window& w, kui::App&) {
        // The dispatch reports the action as handled, and the window state shows that it took
        // effect.
        EXPECT_TRUE(w.dispatch_action(actions::ZoomWindow{}));
        EXPECT_TRUE(w.is_maximized());
        EXPECT_TRUE(w.dispatch_action(actions::OpenSettings{})) << "no settings window: nothing";
    });
}

// These names carry no namespace, and the prefixed form must not resolve. The JSON makes no
// difference: null and an object with an unknown field both build the action.
TEST_F(ShortcutApp, TheToolbarsUnitActionsAreBuiltFromTheirBareNames) {
    register_files_panel_actions(app);
    for (const char* name : {"ToggleOrsoltCloud", "ManageMathChannels", "CollapseFilesPanel"})
        EXPECT_TRUE(app.actions().build(name, nlohmann::json(nullptr))) << name;
    EXPECT_FALSE(app.actions().build("actions::CollapseFilesPanel", nlohmann::json(nullptr)));
    auto built = app.actions().build("ToggleOrsoltCloud", nlohmann::json{{"any", 1}});
    ASSERT_TRUE(built);
    EXPECT_TRUE((*built)->equals(ToggleOrsoltCloud{}));
}

}  // namespace
}  // namespace kelvanor::desk
