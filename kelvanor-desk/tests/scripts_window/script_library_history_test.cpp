// The scripts window's own create, save and delete are steps of the session's undo history, as
// the person's own changes: the history lists them by label, and undo brings a deleted script
// back with the text it was saved with.

#include <gtest/gtest.h>

#include "kelvanor-application/features/library_script_writer.hpp"
#include "kelvanor-application/features/recovery_history.hpp"
#include "kelvanor-desk-model/math_channels/library_edits.hpp"
#include "scripts_window/library_window.hpp"

namespace kelvanor::desk {
namespace {

// Goes through the window's own buttons from creating a module to deleting it, then checks the
// recorded steps and undoes the last one. Each step waits for its effect, because the next one
// builds on it.
TEST(ScriptLibraryHistory, TheWindowsCreateSaveAndDeleteAreUndoStepsOfThePerson) {
    LibraryWindow w;
    auto history =
        std::make_shared<application::RecoveryHistory>(application::library_script_writer());
    // Set before the first click, so that the creation is recorded as well.
    set_library_edit_history(history);

    ASSERT_TRUE(w.click_text("Modules"));
    ASSERT_TRUE(w.click_text("New"));
    ASSERT_TRUE(w.shown("New Module"));
    // Clicks the last "Create" drawn, which is the one on top now that the New Module dialog is
    // open.
    ASSERT_TRUE(w.click_text("Create", true));
    ASSERT_TRUE(w.noted("Created lib/helpers.luau"));
    // Waited for separately from the notification, since the lines below dereference the editor.
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));

    const std::string saved = "return { half = function(x) return x / 2 end }\n";
    w.app.update(w.app.read(*w.editor()).input,
                 [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                     input.select_all(cx);
                     input.replace_text_in_range(std::nullopt, saved, w.window(), cx);
                 });
    ASSERT_TRUE(w.click("Save"));
    ASSERT_TRUE(w.noted("Saved"));
    // The notification alone does not show that the editor has taken the save in; `dirty` has to
    // clear before the test leaves the script.
    ASSERT_TRUE(w.run_until([&] { return !w.app.read(*w.editor()).dirty; }));
    ASSERT_TRUE(w.click_text("Scripts"));
    ASSERT_TRUE(w.run_until([&] { return !w.editor().has_value(); }));

    ASSERT_TRUE(w.run_until([&] { return w.shown("lib/helpers.luau"); }));
    ASSERT_TRUE(w.click("Script actions"));
    // The ellipsis belongs to the menu item's text. Texts are matched in full, so this cannot hit
    // the dialog's plain "Delete" button, which is clicked next.
    ASSERT_TRUE(w.click_text("Delete\u2026"));
    ASSERT_TRUE(w.run_until([&] { return w.shown("Delete script?"); }));
    ASSERT_TRUE(w.click_text("Delete"));
    // The deletion has to reach the disk before the history is read and the file is brought back.
    ASSERT_TRUE(w.run_until([&] { return !fs::exists(w.library / "lib" / "helpers.luau"); }));

    const auto entries = history->inspect()["entries"];
    // One entry for each action, oldest first, with the save recorded as an edit.
    ASSERT_EQ(entries.size(), 3U) << entries.dump();
    const char* labels[] = {"Create lib/helpers.luau", "Edit lib/helpers.luau",
                            "Delete lib/helpers.luau"};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(entries[i]["label"], labels[i]);
        EXPECT_EQ(entries[i]["origin"], "human");
    }
    // Undoes the newest step, the deletion. The file must come back with the text from the save,
    // not with what "Create" first put there.
    const auto undone = history->recover_script(false);
    ASSERT_TRUE(undone) << undone.error().message;
    EXPECT_EQ(read_file(w.library / "lib" / "helpers.luau"), saved);
    history.reset();
}

}  // namespace
}  // namespace kelvanor::desk
