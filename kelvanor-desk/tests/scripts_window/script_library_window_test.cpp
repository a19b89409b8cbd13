// The library browser and the editor as the user drives them in the scripts window, over a real
// library folder: a save over a file that changed on disk is refused, an import brings only Luau
// text within the source limit into the library, a delete asks first, the search narrows the list.

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <thread>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "kelvanor-desk-model/lap_data/loaded_outing.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/persistence/preferences_writer.hpp"
#include "kelvanor-desk-model/state/channel_picker_sections.hpp"
#include "kelvanor-desk-model/state/file_dialogs.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/scripts_window/library_script_text.hpp"
#include "kelvanor-desk/scripts_window/math_channel_builder.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "orsolt-ui/assets/embedded_assets.hpp"
#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/search_panel.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "orsolt-ui/root/root.hpp"
#include "scripts_window/library_window.hpp"
#include "support/lap_fixture.hpp"
#include "support/screenshot.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/kit/script_kit.hpp"
#include "telemetry-lib/util/log.hpp"
#include "telemetry_files/small_files.hpp"
#include "ui-framework/scene.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The library's search field takes the toolbar's free room, so its placeholder lies inside it.
TEST(ScriptLibraryWindow, TheSearchFieldSpansTheToolbar) {
    LibraryWindow w;
    w.draw();
    // The first text input met is taken. The pointer leads into the window's node list, so it is
    // read before anything is drawn again.
    const kui::Window::AccessNode* field = nullptr;
    for (const auto& node : w.window().access_nodes())
        if (node.info.role == kui::AccessRole::text_input && !field)
            field = &node;
    ASSERT_NE(field, nullptr);
    // The bound is relative to the viewport, so it holds at whatever width the window opens: a
    // window 900 wide would need a field wider than 300.
    EXPECT_GT(field->bounds.size.width, w.window().viewport_size().width / 3);
}

// The library's four kinds are the tabs of a tab bar, in their order; the current one is
// selected and a click on another makes it current.
TEST(ScriptLibraryWindow, TheLibraryKindsAreTabsAndTheCurrentOneIsSelected) {
    LibraryWindow w;
    w.draw();
    // Reads the nodes afresh on each call, so the same lambda serves before and after the click.
    // Tabs without a label are passed over.
    const auto tabs = [&] {
        std::vector<std::pair<std::string, bool>> found;
        for (const auto& node : w.window().access_nodes())
            if (node.info.role == kui::AccessRole::tab && node.info.label.view() != "")
                found.emplace_back(std::string(node.info.label.view()), node.info.state.selected);
        return found;
    };
    using Tabs = std::vector<std::pair<std::string, bool>>;
    // Comparing the whole list checks the titles, their order and that exactly one tab is
    // selected, all in one step.
    EXPECT_EQ(tabs(), (Tabs{{"Math channels", true},
                            {"Event scripts", false},
                            {"Aggregations", false},
                            {"Modules", false}}));
    ASSERT_TRUE(w.click_text("Aggregations"));
    // The nodes describe the last drawn frame, so the new selection is read after another draw.
    w.draw();
    EXPECT_EQ(tabs(), (Tabs{{"Math channels", false},
                            {"Event scripts", false},
                            {"Aggregations", true},
                            {"Modules", false}}));
}

TEST(ScriptLibraryWindow, ASaveOverAFileChangedOnDiskIsRefused) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau")) << "the row opens the script";
    // The editor is not there as soon as the click returns. Waiting for it keeps the dereference
    // below from reaching an empty optional.
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    const auto editor = *w.editor();
    // Sets the text through the input state instead of key by key. Everything is selected first,
    // because the replacement without a range acts on the selection; without that step the new
    // text would be added to the old one.
    w.app.update(w.app.read(editor).input,
                 [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                     input.select_all(cx);
                     input.replace_text_in_range(std::nullopt, "return { kind = 'math' } -- mine",
                                                 w.window(), cx);
                 });
    // The file changes after the editor loaded it and before the save. The test asks for no rescan
    // in between, so the save has to notice the difference.
    write_file(w.library / "speed.luau", "return { kind = 'math' } -- theirs\n");
    ASSERT_TRUE(w.click("Save"));
    EXPECT_TRUE(
        w.noted("The script changed on disk. Reload it before saving, deleting, or restoring it."));
    // The other writer's text must survive byte for byte, including its final line break, which
    // the editor's text does not have.
    EXPECT_EQ(read_file(w.library / "speed.luau"), "return { kind = 'math' } -- theirs\n");
    EXPECT_TRUE(w.app.read(editor).dirty) << "the edits stay unsaved";
    // The save validated the text it was given, though it was refused.
    EXPECT_TRUE(w.run_until([&] { return w.app.read(editor).validation != nullptr; }));
}

// The kit's examples are reference files to read and copy: neither they nor anything in the
// trash or the save state is listed, while a script beside them is.
TEST(ScriptLibraryWindow, ScriptsInTheFoldersTheLibraryKeepsForItselfAreNotListed) {
    LibraryWindow w;
    // The same valid script goes into each folder below, so whether it is listed depends on its
    // place and not on its content.
    const std::string script =
        "return { name = 'Demo', kind = 'math', on_sample = function() end }\n";
    write_file(w.library / "examples" / "demo.luau", script);
    write_file(w.library / "Trash" / "old.luau", script);
    // This copy lies one level down and in capitals, so the folder name has to be recognised at
    // depth and in either case.
    write_file(w.library / "laps" / "EXAMPLES" / "deep.luau", script);
    write_file(w.library / "laps" / "gear.luau", script);
    // A file with declarations for the type checker ends in ".luau" too, but it is no script and
    // must stay out of the list.
    write_file(w.library / "types.d.luau", "declare function f(): number\n");
    MathChannelRegistry::rescan(w.app);
    // The library starts with two scripts, brakes and speed; only gear is to join them, which
    // makes three. The rescan finishes later, so the count is waited for before the names are
    // compared.
    ASSERT_TRUE(w.run_until([&] { return w.listed().size() == 3; }));
    EXPECT_EQ(w.listed(),
              (std::vector<std::string>{"brakes.luau", "laps/gear.luau", "speed.luau"}));
    w.draw();
    EXPECT_TRUE(w.shown("laps/gear.luau"));
    EXPECT_FALSE(w.shown("examples/demo.luau"));
}

TEST(ScriptLibraryWindow, ValidateListsTheProblemsOfTheCurrentText) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    // Opening a script does not validate it, so the status has no report to show yet.
    EXPECT_TRUE(w.shown("Not validated"));
    ASSERT_TRUE(w.click_text("Validate"));
    ASSERT_TRUE(w.run_until([&] { return !w.app.read(*w.editor()).validating; }));
    // The reference leads into the current report and is used only up to the edit below, which
    // drops that report.
    const auto& first = *w.app.read(*w.editor()).validation;
    EXPECT_TRUE(w.shown("No problems"))
        << (first.errors.empty() ? "" : first.errors[0].message)
        << (first.warnings.empty() ? "" : first.warnings[0].message);

    w.app.update(w.app.read(*w.editor()).input,
                 [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                     input.select_all(cx);
                     input.replace_text_in_range(
                         std::nullopt, "return {\n  kind = 'math',\n  on_sample = function(\n}\n",
                         w.window(), cx);
                 });
    EXPECT_TRUE(w.shown("Not validated")) << "an edit drops the report of the old text";
    ASSERT_TRUE(w.click_text("Validate"));
    ASSERT_TRUE(w.run_until([&] { return !w.app.read(*w.editor()).validating; }));
    EXPECT_TRUE(w.shown("1 error"));
    EXPECT_TRUE(w.shown("Problems"));
    EXPECT_TRUE(w.shown("speed.luau, line 4"));
    (void)testing::save_screenshot(w.window(), w.app, "script_problems");
    ASSERT_TRUE(w.click("Hide problems"));
    EXPECT_FALSE(w.shown("Problems"));
}

// A problem inside a module the script requires is located in that module, at its own line.
TEST(ScriptLibraryWindow, AProblemInARequiredModuleIsShownAgainstTheModule) {
    LibraryWindow w;
    write_file(w.library / "lib" / "bad.luau", "local m = {}\nlocal x = nil + 1\nreturn m\n");
    write_file(w.library / "uses.luau",
               "local bad = require('@lib/bad')\n"
               "return { name = 'Uses', kind = 'math', on_sample = function() end }\n");
    MathChannelRegistry::rescan(w.app);
    // The two scripts the library starts with and the two files written here make four.
    ASSERT_TRUE(w.run_until([&] { return w.listed().size() == 4; }));
    ASSERT_TRUE(w.run_until([&] { return w.shown("uses.luau"); }));
    ASSERT_TRUE(w.click("uses.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    ASSERT_TRUE(w.click_text("Validate"));
    // A validation that has not begun also reads as not validating, so the wait asks for a report
    // as well before it is dereferenced.
    ASSERT_TRUE(w.run_until([&] {
        const auto& editor = w.app.read(*w.editor());
        return !editor.validating && editor.validation;
    }));
    const auto& report = *w.app.read(*w.editor()).validation;
    ASSERT_FALSE(report.errors.empty());
    EXPECT_EQ(report.errors[0].source, "lib/bad.luau") << report.errors[0].message;
    EXPECT_TRUE(w.shown("lib/bad.luau, line 2")) << report.errors[0].message;
}

// The code takes the height the toolbar and the status bar leave it, in a window of any height.
TEST(ScriptLibraryWindow, TheCodeFillsTheEditorsHeight) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    // Resizes and draws before measuring, since the node bounds belong to the last layout.
    const auto code_height = [&](float window_height) {
        w.window().resize({900, window_height});
        w.draw();
        // The code editor is the window's one field of several lines.
        float tallest = 0;
        for (const auto& node : w.window().access_nodes())
            if (node.info.role == kui::AccessRole::multi_line_text_input)
                tallest = std::max(tallest, node.bounds.size.height);
        return tallest;
    };
    // At a height of 600 the code must have more than half of the window. Going to 900 adds 300,
    // and all of it has to reach the code, within one pixel; a toolbar or status bar that grew
    // with the window would take a share.
    const float low = code_height(600);
    EXPECT_GT(low, 300.f);
    EXPECT_NEAR(code_height(900) - low, 300.f, 1.f);
}

TEST(ScriptLibraryWindow, LeavingUnsavedEditsAsksFirst) {
    LibraryWindow w;
    // Asks for the current editor on each call instead of keeping one, because the test moves from
    // "speed.luau" to "brakes.luau" and types into both.
    const auto type = [&](std::string text) {
        w.app.update(w.app.read(*w.editor()).input,
                     [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                         input.select_all(cx);
                         input.replace_text_in_range(std::nullopt, std::move(text), w.window(), cx);
                     });
        w.draw();
    };
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    // Kept to show later that Discard wrote nothing to the first script's file.
    const std::string original = read_file(w.library / "speed.luau");
    type("return { kind = 'math' } -- edited");
    ASSERT_TRUE(w.click_text("Scripts"));
    ASSERT_TRUE(w.shown("Save changes to this script?"));
    ASSERT_TRUE(w.click_text("Cancel"));
    EXPECT_TRUE(w.editor().has_value()) << "Cancel stays in the editor";

    // Called directly, since the library's rows are not on screen while the editor is. The request
    // must go through the same question as leaving by the toolbar.
    open_library_script("brakes.luau", w.app);
    ASSERT_TRUE(w.run_until([&] { return w.shown("Save changes to this script?"); }))
        << "opening another script asks too";
    ASSERT_TRUE(w.click_text("Discard"));
    // The editor is checked before its path is read, so the condition holds up even if there is no
    // editor for a moment during the change.
    ASSERT_TRUE(w.run_until([&] {
        return w.editor() && w.app.read(*w.editor()).path == "brakes.luau";
    })) << "the other script opens once the edits are dropped";
    EXPECT_EQ(read_file(w.library / "speed.luau"), original);

    type("return { kind = 'math' } -- kept");
    ASSERT_TRUE(w.click_text("Scripts"));
    // Two texts read "Save" while the question is open. The second argument takes the one drawn
    // last, which is the question's; the toolbar's lies beneath it.
    ASSERT_TRUE(w.click_text("Save", true)) << "the prompt's Save, drawn over the toolbar's";
    // The return to the library waits for the write, so once the editor is gone the file can be
    // read at once.
    ASSERT_TRUE(w.run_until([&] { return !w.editor().has_value(); }))
        << "the library shows once the save succeeded";
    EXPECT_EQ(read_file(w.library / "brakes.luau"), "return { kind = 'math' } -- kept");
}

// Both questions about unsaved edits carry the warning sign; Escape answers Cancel and Enter the
// question's confirm answer, and each answer lets the question be asked again.
TEST(ScriptLibraryWindow, TheUnsavedEditsQuestionsAreWarningsAnsweredFromTheKeyboard) {
    LibraryWindow w;
    // Counts the signs drawn with both the triangle icon and the warning colour. A count is needed
    // instead of a yes or no, because other warnings can be on screen at the same time, such as
    // the banner below.
    const auto warning_signs = [&] {
        const auto icons = w.window().scene().all<kui::SvgPrimitive>();
        return std::count_if(icons.begin(), icons.end(), [](const kui::SvgPrimitive* icon) {
            return icon->path == kui::SharedString(orsolt::ui::IconName::path(
                                     orsolt::ui::IconName::triangle_alert)) &&
                   icon->color == orsolt::ui::design::design_color("warning");
        });
    };
    // Takes the editor as an argument, so the text goes into the one opened at the start. It draws
    // afterwards so that the toolbar and questions reflect the edit.
    const auto type = [&](const kui::Entity<MathChannelEditor>& editor, std::string text) {
        w.app.update(w.app.read(editor).input,
                     [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                         input.select_all(cx);
                         input.replace_text_in_range(std::nullopt, std::move(text), w.window(), cx);
                     });
        w.draw();
    };
    // The draw after the keystroke makes a closed question disappear from the scene before the
    // next check looks for it.
    const auto key = [&](const char* keystroke) {
        w.test_app.simulate_keystroke(w.handle, keystroke);
        w.draw();
    };
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    const auto editor = *w.editor();
    const std::string mine = "return { kind = 'math' } -- mine";
    type(editor, mine);

    // The question must add exactly one sign to whatever was drawn before, so the count is taken
    // first.
    const auto signs_before = warning_signs();
    ASSERT_TRUE(w.click_text("Scripts"));
    ASSERT_TRUE(w.shown("Save changes to this script?"));
    EXPECT_EQ(warning_signs(), signs_before + 1);
    (void)testing::save_screenshot(w.window(), w.app, "unsaved_edits_question");
    key("escape");
    EXPECT_FALSE(w.shown("Save changes to this script?"));
    EXPECT_TRUE(w.editor().has_value()) << "Escape stays in the editor";
    EXPECT_TRUE(w.app.read(editor).dirty);

    const std::string theirs = "return { kind = 'math' } -- theirs\n";
    write_file(w.library / "speed.luau", theirs);
    // The open editor learns of the foreign write through the rescan; until `changed_on_disk` is
    // set there is no banner.
    MathChannelRegistry::rescan(w.app);
    ASSERT_TRUE(w.run_until([&] { return w.app.read(editor).changed_on_disk; }));
    w.draw();
    // The banner carries a warning sign of its own, so the earlier count no longer serves as the
    // base and is taken again.
    const auto signs_with_banner = warning_signs();
    ASSERT_TRUE(w.click_text("Reload", true));
    ASSERT_TRUE(w.shown("Discard unsaved edits and reload?"));
    EXPECT_EQ(warning_signs(), signs_with_banner + 1);
    key("escape");
    EXPECT_FALSE(w.shown("Discard unsaved edits and reload?"));
    // Escape must leave the typed text in place, while the file on disk already holds the other
    // one.
    EXPECT_EQ(w.app.read(w.app.read(editor).input).text(), mine) << "Escape keeps the edits";
    ASSERT_TRUE(w.click_text("Reload", true));
    ASSERT_TRUE(w.shown("Discard unsaved edits and reload?")) << "asked again";
    // Enter gives the question's confirm answer, which here discards the edits and reloads. The
    // flag clears after the file is read again, hence the wait before the text is compared.
    key("enter");
    ASSERT_TRUE(w.run_until([&] { return !w.app.read(editor).changed_on_disk; }));
    EXPECT_EQ(w.app.read(w.app.read(editor).input).text(), theirs);

    const std::string kept = "return { kind = 'math' } -- kept";
    // The reload left the editor without unsaved edits, so it needs a new one before leaving can
    // raise the question again.
    type(editor, kept);
    ASSERT_TRUE(w.click_text("Scripts"));
    ASSERT_TRUE(w.shown("Save changes to this script?")) << "asked again";
    // For this question the confirm answer is Save, so the same key that threw edits away above
    // now writes them to disk.
    key("enter");
    ASSERT_TRUE(w.run_until([&] { return !w.editor().has_value(); }))
        << "Enter saves, and the library shows once the save succeeded";
    EXPECT_EQ(read_file(w.library / "speed.luau"), kept);
}

// The toolbar's thin divider lines, left to right.
// The toolbar's dividing lines: thin lines beside its "Validate" button (the editor's indent
// guides below it are as thin).
std::vector<kui::Bounds> toolbar_separators(kui::Window& window) {
    // Finds the lines by how they are drawn, as they have no access node: the divider colour, one
    // unit wide and twenty high. A unit is a fourteenth of the rem, so a line is 1 by 20 at a rem
    // of 14 and 2 by 40 at a rem of 28.
    std::vector<kui::Bounds> lines;
    const float unit = window.rem_size() / 14;
    const kui::Window::AccessNode* validate = nullptr;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == "Validate")
            validate = &node;
    // A line counts when its vertical centre lies within the height of the Validate button. If
    // that button is not drawn, every line of the right colour and size is accepted.
    const auto in_toolbar = [&](const kui::Bounds& b) {
        return !validate || (b.center().y >= validate->bounds.top() &&
                             b.center().y <= validate->bounds.bottom());
    };
    for (const auto* quad : window.scene().all<kui::QuadPrimitive>())
        if (quad->background && *quad->background == orsolt::ui::design::design_color("divider") &&
            std::abs(quad->bounds.size.width - unit) < 0.01F &&
            std::abs(quad->bounds.size.height - 20 * unit) < 0.01F && in_toolbar(quad->bounds))
            lines.push_back(quad->bounds);
    // Sorted from left to right, so callers can pair line i with the i-th gap between button
    // groups whatever order the scene holds them in.
    std::sort(lines.begin(), lines.end(),
              [](const kui::Bounds& a, const kui::Bounds& b) { return a.left() < b.left(); });
    return lines;
}

// Looks the button up by its exact accessible name in the last drawn frame. If several share the
// name the last one is returned, and null if there is none, so callers check the result before
// using it.
const kui::Window::AccessNode* named_button(kui::Window& window, std::string_view name) {
    const kui::Window::AccessNode* button = nullptr;
    for (const auto& node : window.access_nodes())
        if (node.info.role == kui::AccessRole::button && node.info.label.view() == name)
            button = &node;
    return button;
}

TEST(ScriptLibraryWindow, AFileChangedOnDiskIsShownAndReloadedOnRequest) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    const auto editor = *w.editor();
    // The editor needs unsaved edits here: they bring up the question on reload and the dot beside
    // the name.
    w.app.update(w.app.read(editor).input,
                 [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                     input.select_all(cx);
                     input.replace_text_in_range(std::nullopt, "return { kind = 'math' } -- mine",
                                                 w.window(), cx);
                 });
    const std::string theirs = "return { kind = 'math' } -- theirs\n";
    write_file(w.library / "speed.luau", theirs);
    MathChannelRegistry::rescan(w.app);
    ASSERT_TRUE(w.run_until([&] { return w.app.read(editor).changed_on_disk; }));
    EXPECT_TRUE(w.shown("The file changed on disk."));
    EXPECT_TRUE(w.shown("Changed on disk"));
    // Here the icon's path is enough, as the test asks whether a sign is there and not how many
    // there are.
    bool warned = false;
    for (const kui::SvgPrimitive* svg : w.window().scene().all<kui::SvgPrimitive>())
        warned = warned || svg->path.view() == "icons/triangle-alert.svg";
    EXPECT_TRUE(warned) << "the banner shows the warning sign";
    // The unsaved edits are marked by a dot beside the script's name, on the toolbar's line.
    const auto* save = named_button(w.window(), "Save");
    ASSERT_NE(save, nullptr);
    // The dot is eight units wide and scales with the rem like the toolbar: 8 px at a rem of 14.
    const float dot = 8 * w.window().rem_size() / 14;
    bool marked = false;
    // The dot is known by its colour, its width, its place left of Save and its height on the same
    // line. The last test passes Save's own left edge as the x, so only the vertical centre
    // decides whether the point is inside.
    for (const auto* quad : w.window().scene().all<kui::QuadPrimitive>())
        marked = marked || (quad->background &&
                            *quad->background == orsolt::ui::design::design_color("foreground") &&
                            std::abs(quad->bounds.size.width - dot) < 0.01F &&
                            quad->bounds.right() < save->bounds.left() &&
                            save->bounds.contains({save->bounds.left(), quad->bounds.center().y}));
    EXPECT_TRUE(marked);

    ASSERT_TRUE(w.click_text("Reload", true));
    ASSERT_TRUE(w.shown("Discard unsaved edits and reload?"));
    ASSERT_TRUE(w.click_text("Discard and reload"));
    // The reload completes later, and clearing the flag marks its end; the text, the dirty state
    // and the banner are checked after that.
    ASSERT_TRUE(w.run_until([&] { return !w.app.read(editor).changed_on_disk; }));
    EXPECT_EQ(w.app.read(w.app.read(editor).input).text(), theirs);
    EXPECT_FALSE(w.app.read(editor).dirty);
    EXPECT_FALSE(w.shown("The file changed on disk."));

    // A file that now holds exactly the editor's text is taken as saved.
    w.app.update(w.app.read(editor).input,
                 [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                     input.select_all(cx);
                     input.replace_text_in_range(std::nullopt, "return { kind = 'math' } -- same",
                                                 w.window(), cx);
                 });
    // No line break is added, since the file has to equal the editor's text exactly to be taken as
    // saved.
    write_file(w.library / "speed.luau", "return { kind = 'math' } -- same");
    MathChannelRegistry::rescan(w.app);
    ASSERT_TRUE(w.run_until([&] { return !w.app.read(editor).dirty; }));
    EXPECT_FALSE(w.app.read(editor).changed_on_disk);
}

TEST(ScriptLibraryWindow, TypingBackToTheSavedTextReadsAsSavedAgain) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    const auto editor = *w.editor();
    // A copy of the text as loaded, so both variants below can be built from it and the first can
    // be undone exactly.
    const std::string saved = w.app.read(w.app.read(editor).input).text();
    const auto type = [&](const std::string& text) {
        w.app.update(w.app.read(editor).input,
                     [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                         input.select_all(cx);
                         input.replace_text_in_range(std::nullopt, text, w.window(), cx);
                     });
    };
    type(saved + "x");
    // Checked without waiting: an edit marks the script as unsaved immediately. The way back takes
    // longer, because the text is compared with the saved one after a delay.
    EXPECT_TRUE(w.app.read(editor).dirty) << "a change reads as unsaved at once";
    EXPECT_TRUE(w.shown("Unsaved changes"));
    type(saved);
    ASSERT_TRUE(w.run_until([&] { return !w.app.read(editor).dirty; }));
    EXPECT_TRUE(w.shown("Saved"));

    type(saved + "y");
    // The condition counts its own calls and becomes true on the 26th, so this lets the event loop
    // run for a while with no state to wait for. The outcome is ignored; what matters is that the
    // delayed comparison had its chance to clear the flag and did not.
    int rounds = 0;  // well past the comparison's delay
    (void)w.run_until([&] { return ++rounds > 25; });
    EXPECT_TRUE(w.app.read(editor).dirty) << "a text that differs stays unsaved";
}

// Find opens the find-and-replace bar over the script, from the toolbar and from its shortcut
// in the focused editor.
TEST(ScriptLibraryWindow, FindOpensTheSearchBarOverTheScript) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    const auto input = w.app.read(*w.editor()).input;
    // The input may not have a search panel yet, so its presence is checked before asking whether
    // it is open.
    const auto panel_open = [&] {
        const auto& panel = w.app.read(input).search_panel;
        return panel && w.app.read(*panel).open;
    };
    ASSERT_TRUE(w.click("Find"));
    EXPECT_TRUE(panel_open()) << "the toolbar's Find";
    // With nothing typed into the search there are no matches and no current one, so the counter
    // reads zero of zero.
    EXPECT_TRUE(w.shown("0/0")) << "the bar's match counter is drawn";

    // Closes the bar through its own state, so that the shortcut has something to open and cannot
    // pass on what the toolbar did.
    w.app.update(*w.app.read(input).search_panel,
                 [&](orsolt::ui::SearchPanel& p, kui::Context<orsolt::ui::SearchPanel>& cx) {
                     p.close(w.window(), cx);
                 });
    ASSERT_FALSE(panel_open());
    // Keystrokes go to the focused element, so without this the shortcut would not reach the
    // editor.
    w.app.read(input).focus_handle.focus(w.window());
    w.draw();
    // The result tells whether anything handled the key, so a missing binding fails here and not
    // just at the panel check.
    EXPECT_TRUE(w.test_app.simulate_keystroke(w.handle, "ctrl-f"));
    w.draw();
    EXPECT_TRUE(panel_open()) << "the shortcut in the editor";
}

TEST(ScriptLibraryWindow, AScriptRemovedFromTheLibraryReadsAsChangedOnDisk) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    const auto editor = *w.editor();
    // Removing the file counts as a change on disk, not as a reason to close the editor: the text
    // in it may be the last copy.
    fs::remove(w.library / "speed.luau");
    MathChannelRegistry::rescan(w.app);
    ASSERT_TRUE(w.run_until([&] { return w.app.read(editor).changed_on_disk; }));
    EXPECT_TRUE(w.shown("The file changed on disk."));
    // Kept before the reloads below, which both fail and must leave it as it is.
    const std::string text = w.app.read(w.app.read(editor).input).text();

    // Reloading it tells why the file could not be read, in the reader's own words.
    const auto unread = read_library_script_text(w.library, "speed.luau");
    ASSERT_FALSE(unread.has_value());
    ASSERT_TRUE(w.click_text("Reload", true));
    ASSERT_TRUE(w.noted(unread.error()));
    // One failed reload must give one notification, not a second from another layer.
    EXPECT_EQ(w.notes().size(), 1U);
    EXPECT_EQ(w.app.read(w.app.read(editor).input).text(), text) << "the text stays";

    // A file over the source limit is refused with the limit's message.
    write_file(w.library / "speed.luau", std::string(4'194'305, ' '));
    ASSERT_TRUE(w.click_text("Reload", true));
    EXPECT_TRUE(w.noted("Script exceeds the 4 MiB source limit."));
    EXPECT_EQ(w.app.read(w.app.read(editor).input).text(), text);
}

TEST(ScriptLibraryWindow, AnInputOutOfRangeKeepsThePreviewFromRunning) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    const auto editor = *w.editor();
    // Puts the name straight into the preview's set of inputs that are out of range, so the script
    // needs no such input. The notification makes the button redraw in its disabled state.
    w.app.update(w.app.read(editor).preview, [](ScriptPreview& preview, auto& cx) {
        preview.out_of_range_inputs.insert("threshold");
        cx.notify();
    });
    // The click itself succeeds because the label is still drawn; a disabled button shows only in
    // that the preview stays hidden.
    ASSERT_TRUE(w.click_text("Run preview"));
    EXPECT_FALSE(w.app.read(editor).preview_visible) << "the disabled button does nothing";

    // Clearing the set must be enough to enable the button again, which also shows that nothing
    // else had kept the preview from running.
    w.app.update(w.app.read(editor).preview, [](ScriptPreview& preview, auto& cx) {
        preview.out_of_range_inputs.clear();
        cx.notify();
    });
    ASSERT_TRUE(w.click_text("Run preview"));
    EXPECT_TRUE(w.app.read(editor).preview_visible);
}

TEST(ScriptLibraryWindow, AnImportTakesOnlyLuauTextWithinTheLimit) {
    LibraryWindow w;
    // One file offered for import and the notification it must lead to, whether refusal or
    // success.
    struct Case {
        const char* name;
        std::string content;
        const char* note;
    };
    const std::vector<Case> cases = {
        {"latin1.lua", "return { name = 'Caf\xe9' }", "The script is not UTF-8 text."},
        {"huge.luau", std::string(4 * 1024 * 1024 + 1, '-'),
         "Script exceeds the 4 MiB source limit."},
        {"gear.lua", "return { name = 'Gear', kind = 'math', on_sample = function() end }",
         "Imported gear.luau"},
    };
    for (const Case& c : cases) {
        const fs::path source = w.folder.path() / "elsewhere" / c.name;
        write_file(source, c.content);
        // The chosen path stands ready before the click, since the import asks for its file as
        // soon as it starts.
        w.chosen = {source};
        ASSERT_TRUE(w.click("Import\u2026"));
        EXPECT_TRUE(w.noted(c.note))
            << c.name << ": " << fmt::format("{}", fmt::join(w.notes(), " | "));
        // The notification lies over the toolbar's end until it goes.
        EXPECT_TRUE(w.run_until([&] { return w.notes().empty(); }));
    }
    // An accepted import is stored with the ending ".luau", as gear shows, so that is the name a
    // refused "latin1.lua" would have had.
    EXPECT_FALSE(fs::exists(w.library / "latin1.luau"));
    EXPECT_FALSE(fs::exists(w.library / "huge.luau"));
    // The two scripts from the start plus gear make three; the refused files must not add to the
    // count.
    EXPECT_TRUE(w.run_until([&] { return w.listed().size() == 3; }));
    EXPECT_TRUE(w.shown("gear.luau"));
    (void)testing::save_screenshot(w.window(), w.app, "script_library_browser");
}

TEST(ScriptLibraryWindow, DeleteAsksFirstAndRemovesTheFile) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("Script actions"));
    ASSERT_TRUE(w.click_text("Delete\u2026"));
    ASSERT_TRUE(w.run_until([&] { return w.shown("Delete script?"); }));
    // The menu opened above belongs to the first listed script. Its name is taken before the
    // deletion, after which the front of the list is another script.
    const std::string first = w.listed().front();
    // The detail is what the script's usages in the open workspace are.
    EXPECT_TRUE(w.shown_containing("No usages in the open workspace."));
    EXPECT_TRUE(w.shown_containing("Delete " + first + "?"));
    ASSERT_TRUE(w.click_text("Cancel"));
    // Cancel must leave the file in place, and the menu has to work a second time afterwards.
    EXPECT_TRUE(fs::exists(w.library / first));

    ASSERT_TRUE(w.click("Script actions"));
    ASSERT_TRUE(w.click_text("Delete\u2026"));
    ASSERT_TRUE(w.run_until([&] { return w.shown("Delete script?"); }));
    ASSERT_TRUE(w.click_text("Delete"));
    // Two scripts become one. The list follows the deletion with a delay, so the count is waited
    // for before the file is checked.
    EXPECT_TRUE(w.run_until([&] { return w.listed().size() == 1; }));
    EXPECT_FALSE(fs::exists(w.library / first));
    // The vanished row is the confirmation; failures are the ones that speak up, as the next tests
    // show.
    for (const std::string& note : w.notes())
        EXPECT_EQ(note.find("Deleted"), std::string::npos) << "a deletion that worked says nothing";
}

// The question asks for a deletion: its detail carries the warning sign in the warning colour,
// and the button that deletes is drawn as a destructive one.
TEST(ScriptLibraryWindow, TheDeleteQuestionIsAWarning) {
    LibraryWindow w;
    const auto warning_signs = [&] {
        const auto icons = w.window().scene().all<kui::SvgPrimitive>();
        return std::count_if(icons.begin(), icons.end(), [](const kui::SvgPrimitive* icon) {
            return icon->path == kui::SharedString(orsolt::ui::IconName::path(
                                     orsolt::ui::IconName::triangle_alert)) &&
                   icon->color == orsolt::ui::design::design_color("warning");
        });
    };
    // Counted before the menu opens, so the difference of one belongs to the question.
    const auto signs_before = warning_signs();
    ASSERT_TRUE(w.click("Script actions"));
    ASSERT_TRUE(w.click_text("Delete\u2026"));
    ASSERT_TRUE(w.run_until([&] { return w.shown("Delete script?"); }));
    EXPECT_EQ(warning_signs(), signs_before + 1);

    // Only a text that reads exactly "Delete" matches, which leaves out the title "Delete script?"
    // and the menu's entry with its ellipsis. The last match is kept.
    const kui::TextPrimitive* label = nullptr;
    for (const kui::TextPrimitive* text : w.window().scene().all<kui::TextPrimitive>())
        if (text->line.text() == "Delete")
            label = text;
    ASSERT_NE(label, nullptr);
    // A point two pixels into the label and halfway down its line lies within the button, whatever
    // the button's padding is.
    const kui::Point inside{label->origin.x + 2, label->origin.y + label->line_height / 2};
    std::vector<kui::Hsla> destructive;
    // The pointer may rest on the button after the earlier clicks, so its background can be that
    // of any of these three states. Each is accepted, as each belongs to the destructive kind.
    for (const auto state :
         {orsolt::ui::design::ButtonState::normal, orsolt::ui::design::ButtonState::hover,
          orsolt::ui::design::ButtonState::pressed})
        destructive.push_back(
            orsolt::ui::design::button_colors({.kind = orsolt::ui::design::ButtonKind::destructive},
                                              state, false)
                .background);
    const auto quads = w.window().scene().all<kui::QuadPrimitive>();
    // Other quads, such as the dialog's panel, contain the point as well, so one of them with a
    // destructive background is enough.
    EXPECT_TRUE(std::any_of(quads.begin(), quads.end(), [&](const kui::QuadPrimitive* quad) {
        return quad->background && quad->bounds.contains(inside) &&
               std::find(destructive.begin(), destructive.end(), *quad->background) !=
                   destructive.end();
    }));
}

// A script changed on disk after the question is not deleted; the notification gives the reason
// in its own words.
TEST(ScriptLibraryWindow, AFailedDeleteTellsWhyAndKeepsTheFile) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("Script actions"));
    ASSERT_TRUE(w.click_text("Delete\u2026"));
    ASSERT_TRUE(w.run_until([&] { return w.shown("Delete script?"); }));
    const std::string first = w.listed().front();
    // Opening the stream truncates the file, and the temporary is destroyed at the end of the
    // statement. The new content is therefore on disk before Delete is clicked.
    std::ofstream(w.library / first) << "-- changed meanwhile\n";
    ASSERT_TRUE(w.click_text("Delete"));
    ASSERT_TRUE(w.run_until([&] { return !w.notes().empty(); }));
    // The log puts "Cannot delete script: " before the reason, as the next test shows. The
    // notification must carry the reason without that prefix.
    for (const std::string& note : w.notes()) {
        EXPECT_FALSE(note.empty());
        EXPECT_FALSE(note.starts_with("Cannot delete script")) << note;
    }
    EXPECT_TRUE(fs::exists(w.library / first));
}

// A deletion that fails after its window was closed is logged as the failure alone: there is
// no window left to tell, and its absence is not a second fault.
TEST(ScriptLibraryWindow, AFailedDeleteAfterItsWindowClosedIsOnlyLogged) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("Script actions"));
    ASSERT_TRUE(w.click_text("Delete\u2026"));
    ASSERT_TRUE(w.run_until([&] { return w.shown("Delete script?"); }));
    const std::string first = w.listed().front();
    // The change makes the deletion fail after it has been confirmed, as in the test before.
    std::ofstream(w.library / first) << "-- changed meanwhile\n";
    const kui::TextPrimitive* button = nullptr;
    for (const kui::TextPrimitive* text : w.window().scene().all<kui::TextPrimitive>())
        if (text->line.text() == "Delete" && button == nullptr)
            button = text;
    ASSERT_NE(button, nullptr);
    // The point is computed while the window is still open; the press below needs no further look
    // at the scene.
    const kui::Point at{button->origin.x + 2, button->origin.y + button->line_height / 2};

    // The sink is put in place once the question is on screen, so what it collects comes from the
    // deletion and the closing of the window. Being a ring, it keeps the latest 256 records.
    const auto logs = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256);
    telemetry::set_module_log_sinks({logs});
    // Copies the payloads into strings, because the records returned by the sink are temporary and
    // their payloads are views. Anything below error level is left out, so routine messages do not
    // disturb the count.
    const auto errors = [&] {
        std::vector<std::string> found;
        for (const auto& record : logs->last_raw())
            if (record.level >= spdlog::level::err)
                found.emplace_back(record.payload.data(), record.payload.size());
        return found;
    };
    // The press starts the deletion; the window goes before its result comes back.
    w.test_app.simulate_mouse_down(w.handle, at);
    w.test_app.simulate_mouse_up(w.handle, at);
    // Nothing is run between the release and the close, so the result of the deletion meets a
    // window that is gone.
    w.app.close_window(w.handle);
    // With no window left there is no notification to wait for, so the log entry marks the end of
    // the deletion.
    const bool failed = w.run_until([&] {
        return std::ranges::any_of(errors(), [](const std::string& record) {
            return record.starts_with("Cannot delete script: ");
        });
    });
    const std::vector<std::string> logged = errors();
    // The sinks are removed before the assertions. A failed ASSERT leaves the test at once and
    // would otherwise keep this sink installed for the tests that follow.
    telemetry::set_module_log_sinks({});
    ASSERT_TRUE(failed);
    // Exactly one error may be logged. A second one would mean that the attempt to tell the closed
    // window was reported as a fault of its own.
    EXPECT_EQ(logged.size(), 1U) << fmt::format("{}", fmt::join(logged, " | "));
    EXPECT_TRUE(fs::exists(w.library / first));
}

TEST(ScriptLibraryWindow, TheSearchNarrowsTheList) {
    LibraryWindow w;
    EXPECT_TRUE(w.shown("speed.luau"));
    EXPECT_TRUE(w.shown("brakes.luau"));
    // The global holds a weak handle to the library's view, so it has to be upgraded before its
    // search field can be reached.
    auto manager = w.app.global<MathChannelManagerWindow>().manager->upgrade();
    w.app.update(*w.app.read(*manager).search,
                 [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                     input.select_all(cx);
                     // Capitals, while the file is "brakes.luau": the case must not matter here
                     // either.
                     input.replace_text_in_range(std::nullopt, "BRA", w.window(), cx);
                 });
    EXPECT_FALSE(w.shown("speed.luau"));
    EXPECT_TRUE(w.shown("brakes.luau"));
    w.app.update(*w.app.read(*manager).search,
                 [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                     input.select_all(cx);
                     // Replaces the earlier search, so it runs from a narrowed list to one with no
                     // rows, where a message takes their place.
                     input.replace_text_in_range(std::nullopt, "nothing", w.window(), cx);
                 });
    EXPECT_TRUE(w.shown("No matching scripts"));
}

TEST(ScriptLibraryWindow, TheModulesTabTellsHowManyScriptsRequireEachModule) {
    LibraryWindow w;
    write_file(w.library / "lib" / "shared.luau",
               "return { half = function(x) return x / 2 end }\n");
    write_file(w.library / "lib" / "unused.luau", "return {}\n");
    write_file(w.library / "half.luau",
               "local shared = require('@lib/shared')\n"
               "return { name = 'Half', kind = 'math', on_sample = function() end }\n");
    MathChannelRegistry::rescan(w.app);
    // Two scripts from the start, two modules and the script that requires one of them make five.
    // Waiting for all of them avoids counting before "half.luau" is loaded.
    ASSERT_TRUE(w.run_until([&] { return w.listed().size() == 5; }));
    ASSERT_TRUE(w.click_text("Modules"));
    // One script requires the module, so the text also checks the singular. The counts are
    // computed apart from the tab change, hence the wait.
    EXPECT_TRUE(w.run_until([&] { return w.shown("Required by 1 file"); }));
    EXPECT_TRUE(w.shown("Not required by any script"));
    // A math script has no place in the modules tab, which shows that the rows changed with the
    // tab.
    EXPECT_FALSE(w.shown("speed.luau"));
}

// A script that does not load shows the warning sign and, as it has no metadata, no detail line:
// only a module names its problem there.
TEST(ScriptLibraryWindow, OnlyAModuleNamesItsProblemUnderItsPath) {
    LibraryWindow w;
    // Both files leave a table open and so fail to load; they differ in being a script at the top
    // level and a module under "lib".
    write_file(w.library / "broken.luau", "return { name = 'Broken', kind = 'math',\n");
    write_file(w.library / "lib" / "broken.luau", "return {\n");
    MathChannelRegistry::rescan(w.app);
    ASSERT_TRUE(w.run_until([&] { return w.listed().size() == 4; }));
    std::map<std::string, std::string> errors;
    // Collects the first line of each error as the registry holds it, since a row has room for one
    // line. An error without a line break is kept whole, because `find` then returns npos and
    // `substr` takes everything.
    for (const auto& script : *w.app.global<MathChannelRegistryEntity>().entity.read(w.app).scripts)
        if (script->error)
            errors[script->file_name] = script->error->substr(0, script->error->find('\n'));
    // Guards the lookups below: the map's index operator would silently insert an empty text for a
    // missing name.
    ASSERT_TRUE(errors.contains("broken.luau") && errors.contains("lib/broken.luau"));
    // Waits until the row itself is drawn. Otherwise the missing error text could mean just that
    // the row had not appeared yet.
    ASSERT_TRUE(w.run_until([&] { return w.shown("broken.luau"); }));
    EXPECT_FALSE(w.shown(errors["broken.luau"]));
    ASSERT_TRUE(w.click_text("Modules"));
    ASSERT_TRUE(w.run_until([&] { return w.shown("lib/broken.luau"); }));
    EXPECT_TRUE(w.shown(errors["lib/broken.luau"]));
}

// A long library builds only the rows in view, beside the kit's scrollbar.
TEST(ScriptLibraryWindow, ALongLibraryBuildsOnlyTheRowsInView) {
    LibraryWindow w;
    // The two-digit numbers make the order by path run from s00 to s59, which puts s59 at the far
    // end of the list.
    for (int k = 0; k < 60; ++k)
        write_file(w.library / fmt::format("s{:02}.luau", k),
                   "return { name = 'S', kind = 'math', on_sample = function() end }\n");
    MathChannelRegistry::rescan(w.app);
    // The sixty new scripts and the two from the start make 62.
    ASSERT_TRUE(w.run_until([&] { return w.listed().size() == 62; }));
    ASSERT_TRUE(w.run_until([&] { return w.shown("brakes.luau"); }));
    // Each built row draws its path, so counting the texts that end in ".luau" tells how many rows
    // exist in the scene.
    std::size_t paths = 0;
    for (const kui::TextPrimitive* text : w.window().scene().all<kui::TextPrimitive>())
        paths += text->line.text().ends_with(".luau") ? 1 : 0;
    // The bounds are wide on purpose, as the number of rows in view depends on the window and
    // font. Fewer than 30 of 62 is enough to show that the rest was left out, and more than 3 that
    // the list is not empty.
    EXPECT_GT(paths, 3U);
    EXPECT_LT(paths, 30U) << "rows out of view are not built";
    EXPECT_FALSE(w.shown("s59.luau"));
    // Finds the row of the first numbered script to get a point over the list; a wheel event
    // elsewhere would not scroll it.
    const auto* list = [&]() -> const kui::Window::AccessNode* {
        for (const auto& node : w.window().access_nodes())
            if (node.info.label.view() == "s00.luau")
                return &node;
        return nullptr;
    }();
    ASSERT_NE(list, nullptr);
    // The distance is far beyond the length of 62 rows, so the list has to stop at its end, where
    // s59 is.
    w.window().dispatch_scroll_wheel({.position = list->bounds.center(),
                                      .delta = kui::ScrollDelta::pixels({0, -100000}),
                                      .modifiers = {}});
    EXPECT_TRUE(w.run_until([&] { return w.shown("s59.luau"); })) << "scrolled to the end";
}

// Each row shows whether its script loads; the search leads the library's actions, New and
// Import before the icon buttons.
TEST(ScriptLibraryWindow, TheRowsShowWhetherTheirScriptLoadsAndTheSearchLeadsTheActions) {
    LibraryWindow w;
    // Counts the drawn icons with this path in the current scene, so the totals include the
    // toolbar's as well as the rows'.
    const auto drawn = [&](std::string_view icon) {
        std::size_t count = 0;
        for (const kui::SvgPrimitive* svg : w.window().scene().all<kui::SvgPrimitive>())
            count += svg->path.view() == icon ? 1 : 0;
        return count;
    };
    ASSERT_TRUE(w.run_until([&] { return w.shown("brakes.luau"); }));
    EXPECT_EQ(drawn("icons/check.svg"), 2u) << "both scripts load";
    EXPECT_EQ(drawn("icons/triangle-alert.svg"), 0u);
    EXPECT_EQ(drawn("icons/figma-plus.svg"), 1u) << "the New button's sign";
    // Gives the origin of the last text that matches exactly, or nothing if it is not drawn, which
    // the assertion below catches.
    const auto origin_of = [&](std::string_view wanted) {
        std::optional<kui::Point> at;
        for (const kui::TextPrimitive* text : w.window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted)
                at = text->origin;
        return at;
    };
    const auto title = origin_of("Speed");
    const auto kind = origin_of("m/s");
    ASSERT_TRUE(title && kind);
    EXPECT_NEAR(kind->y, title->y, 0.5F) << "the kind follows the title on its line";
    EXPECT_GT(kind->x, title->x);

    // Starts below zero so that the first button passes even at the left edge. Each later one must
    // begin further right than the one before.
    float previous_x = -1;
    for (const char* name : {"New", "Import\u2026", "Reload scripts", "Open script folder"}) {
        const auto* button = named_button(w.window(), name);
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GT(button->bounds.left(), previous_x) << name;
        previous_x = button->bounds.left();
    }

    write_file(w.library / "lib" / "broken.luau", "return {\n");
    MathChannelRegistry::rescan(w.app);
    ASSERT_TRUE(w.click_text("Modules"));
    ASSERT_TRUE(w.run_until([&] { return w.shown("lib/broken.luau"); }));
    // Both sound scripts are in another tab now, so the one sign belongs to the broken module.
    EXPECT_EQ(drawn("icons/triangle-alert.svg"), 1u) << "a module that does not load";
}

TEST(ScriptLibraryWindow, TheBuilderDeclaresTheChosenChannelsInTheScriptsHeader) {
    LibraryWindow w;
    ASSERT_TRUE(w.click_text("New"));
    ASSERT_TRUE(w.shown("New Math Channel"));
    EXPECT_FALSE(w.shown("Cancel")) << "Create is the dialog's one button; the kit dismisses it";
    EXPECT_TRUE(w.shown("Over")) << "Differentiate asks for its axis";
    // The select is addressed by its identifier, since its visible text is the operation currently
    // chosen.
    ASSERT_TRUE(w.click("builder-operation"));
    ASSERT_TRUE(w.click_text("Add (a + b)"));
    EXPECT_TRUE(w.shown("Channel a"));
    EXPECT_TRUE(w.shown("Channel b"));
    EXPECT_FALSE(w.shown("Over"));
    ASSERT_TRUE(w.click("builder-operand-a"));
    // "Speed" is also the title of a row in the library behind the dialog, so the last one drawn
    // is taken: the entry in the open list.
    ASSERT_TRUE(w.click_text("Speed", /*last=*/true));
    ASSERT_TRUE(w.click("builder-operand-b"));
    ASSERT_TRUE(w.click_text("RPM", /*last=*/true));
    (void)testing::save_screenshot(w.window(), w.app, "math_channel_builder");
    ASSERT_TRUE(w.click_text("Create"));
    // The file name is made from the untouched default name, "New Math Channel", in lower case
    // with hyphens.
    EXPECT_TRUE(w.noted("Created new-math-channel.luau"));
    const std::string written = read_file(w.library / "new-math-channel.luau");
    // The two declarations are searched for as one string, so their order and the tabs in front of
    // them are checked too. A built-in channel is written by its identifier, "speed", and not by
    // the title that was clicked.
    EXPECT_NE(written.find("\t\t{ name = \"a\", kind = \"channel\", default = { predefined = "
                           "\"speed\" } },\n"
                           "\t\t{ name = \"b\", kind = \"channel\", default = { predefined = "
                           "\"rpm\" } },\n"),
              std::string::npos)
        << written;
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    // The editor must hold exactly what was written, so what the user sees first is the file and
    // not a variant of it.
    EXPECT_EQ(w.app.read(w.app.read(*w.editor()).input).text(), written)
        << "the new script opens in the editor";
}

// The operand's unit comes from the lap selection's current outing, which need not be among the
// files panel's outings.
TEST(ScriptLibraryWindow, TheBuilderTakesTheOperandsUnitFromTheSelectedLapsOuting) {
    LibraryWindow w;
    install_selected_laps(w.app);
    const telemetry::LapPtr recorded = testing::straight_lap(11);
    // The order matters: the outing comes first because the lap needs its id, then the lap is put
    // into the outing, and last it is selected through a handle that names both.
    const auto outing =
        w.app.new_entity_with(LoadedOuting{.name = "selected", .telemetry = recorded->file});
    const auto lap = create_outing_lap(w.app, recorded, outing.id());
    w.app.update(outing, [&](LoadedOuting& o, kui::Context<LoadedOuting>&) { o.laps = {lap}; });
    // This makes the outing the selection's current one. It was not added to the files panel, so
    // the unit cannot come from there.
    w.app.update(w.app.global<SelectedLapsEntity>().entity,
                 [&](SelectedLaps& laps, SelectionContext& cx) {
                     select_lap(laps, cx, LapHandle::of_lap(lap, outing), 0);
                 });
    ASSERT_TRUE(w.click_text("New"));
    ASSERT_TRUE(w.shown("New Math Channel"));
    ASSERT_TRUE(w.click("builder-operation"));
    ASSERT_TRUE(w.click_text("Add (a + b)"));
    ASSERT_TRUE(w.click("builder-operand-a"));
    ASSERT_TRUE(w.click_text("Speed", /*last=*/true));
    ASSERT_TRUE(w.click("builder-operand-b"));
    ASSERT_TRUE(w.click_text("RPM", /*last=*/true));
    ASSERT_TRUE(w.click_text("Create"));
    ASSERT_TRUE(w.run_until([&] { return w.noted("Created new-math-channel.luau"); }));
    const std::string written = read_file(w.library / "new-math-channel.luau");
    // The test before made the same choice without a selected lap and got no unit. Here the
    // declaration gains "m/s", taken from the outing's telemetry.
    EXPECT_NE(written.find("\t\t{ name = \"a\", kind = \"channel\", unit = \"m/s\", default = { "
                           "predefined = \"speed\" } },\n"),
              std::string::npos)
        << written;
}

// The operation, the axis and the accumulation are the kit's selects: the field follows the
// arrow keys through the open list and Enter takes the row; the accumulation chosen so is the one
// the script integrates over.
TEST(ScriptLibraryWindow, TheBuildersOperationAxisAndAccumulationAreSelects) {
    LibraryWindow w;
    ASSERT_TRUE(w.click_text("New"));
    ASSERT_TRUE(w.shown("New Math Channel"));
    // Tells whether a select's field shows a title. The text must begin inside the field's bounds,
    // because the open list contains the same titles outside of them. It draws first, so it can
    // follow a keystroke directly.
    const auto field_shows = [&](std::string_view id, std::string_view title) {
        w.draw();
        std::optional<kui::Bounds> field;
        for (const auto& node : w.window().access_nodes())
            if (node.info.label.view() == id)
                field = node.bounds;
        if (!field)
            return false;
        for (const kui::TextPrimitive* text : w.window().scene().all<kui::TextPrimitive>())
            if (text->line.text() == title && field->contains(text->origin))
                return true;
        return false;
    };
    const auto key = [&](const char* keystroke) {
        w.test_app.simulate_keystroke(w.handle, keystroke);
        w.draw();
    };
    EXPECT_TRUE(field_shows("builder-operation", "Differentiate"));
    ASSERT_TRUE(w.click("builder-operation"));
    key("down");  // from the chosen Differentiate to Integrate
    EXPECT_TRUE(field_shows("builder-operation", "Integrate")) << "the field follows the list";
    // The field already reads "Integrate", yet the dialog's rows follow the confirmed choice. The
    // accumulation belongs to Integrate and so appears after Enter.
    EXPECT_FALSE(w.shown("Accumulation")) << "nothing is chosen before Enter";
    key("enter");
    EXPECT_TRUE(w.shown("Accumulation"));
    EXPECT_TRUE(field_shows("builder-axis", "Time (s)"));
    ASSERT_TRUE(w.click("builder-accumulation"));
    ASSERT_TRUE(w.click_text("Entire outing", /*last=*/true));
    EXPECT_TRUE(field_shows("builder-accumulation", "Entire outing"));
    ASSERT_TRUE(w.click_text("Create"));
    ASSERT_TRUE(w.noted("Created new-math-channel.luau"));
    // Both arguments are checked: the axis was left at its default, time, and the accumulation is
    // the one clicked, so a select that merely looked changed would fail here.
    EXPECT_NE(read_file(w.library / "new-math-channel.luau")
                  .find("calculus=calculus.integral(\"time\",\"outing\")"),
              std::string::npos);
}

// A division is guarded only against a missing operand: a zero divisor's value is not finite,
// which the script host keeps as no value.
TEST(ScriptLibraryWindow, TheBuilderWritesADivisionGuardedOnlyAgainstMissingOperands) {
    LibraryWindow w;
    ASSERT_TRUE(w.click_text("New"));
    ASSERT_TRUE(w.click("builder-operation"));
    ASSERT_TRUE(w.click_text("Divide (a \u00f7 b)"));
    // Create is pressed with no operand chosen. The script is written all the same, and its two
    // inputs have no default.
    ASSERT_TRUE(w.click_text("Create"));
    ASSERT_TRUE(w.noted("Created new-math-channel.luau"));
    // The builder's one layout: four spaces a level, and every callback written, also those a
    // division leaves empty.
    EXPECT_EQ(read_file(w.library / "new-math-channel.luau"),
              "-- Generated by the Kelvanor math channel builder.\n"
              "return {\n"
              "    kind=\"math\", name=\"New Math Channel\", description=\"a / b\", unit=\"\",\n"
              "    inputs={\n"
              "\t\t{ name = \"a\", kind = \"channel\" },\n"
              "\t\t{ name = \"b\", kind = \"channel\" },\n"
              "    },\n"
              "    init=function(params) return {params=params,buffer={},next=1} end,\n"
              "    on_sample=function(state,sample,emit)\n"
              "        local a,b=sample.channels.a,sample.channels.b\n"
              "        emit {timestamp=sample.time,value=if a ~= nil and b ~= nil then a / b else "
              "nil}\n"
              "    end,\n"
              "    on_end=function(state,context,emit)  end,\n"
              "    on_gap=function(state,gap,emit) \n"
              "        state.previous=nil; state.buffer={}; state.next=1 end,\n"
              "}\n");
}

// The operands are chosen in the program's channel select: its sections, with the library's math
// channels, and a search that narrows the list. A recorded channel is declared with its system;
// a math channel, which no input can name as its default, leaves the input without one.
TEST(ScriptLibraryWindow, TheBuildersOperandsAreChosenInTheProgramsChannelSelect) {
    LibraryWindow w;
    // Set before the dialog opens, so that the channel list has a recorded channel which is not
    // one of the built-in ones.
    AvailableExtraChannels extra;
    extra.channels.push_back(
        {.system = "Logger", .channel = "Oil Temp", .unit_kind = std::nullopt});
    w.app.set_global(std::move(extra));
    ASSERT_TRUE(w.click_text("New"));
    ASSERT_TRUE(w.click("builder-operation"));
    ASSERT_TRUE(w.click_text("Add (a + b)"));

    // Types into whatever has the focus. No click on the search field comes first, so opening the
    // select must have put the caret there.
    const auto search = [&](std::initializer_list<const char*> keys) {
        for (const char* key : keys)
            w.test_app.simulate_keystroke(w.handle, key);
        w.draw();
    };
    ASSERT_TRUE(w.click("builder-operand-a"));
    EXPECT_TRUE(w.shown("Search channels"));
    EXPECT_TRUE(w.shown("RPM")) << "the built-in channels at the head";
    search({"o", "i", "l"});
    EXPECT_FALSE(w.shown("RPM")) << "the search narrows the list";
    // The recorded channel stays under its section's title, so narrowing removes rows and keeps
    // the headings of those that match.
    EXPECT_TRUE(w.shown("All Channels"));
    ASSERT_TRUE(w.click_text("Logger / Oil Temp", /*last=*/true));
    ASSERT_TRUE(w.click("builder-operand-b"));
    // The search of the second select starts empty; "oil" from the first must not carry over, or
    // "brak" would find nothing.
    search({"b", "r", "a", "k"});
    EXPECT_TRUE(w.shown("Math Channels"));
    // The sign ƒ before the name marks a math channel of the library. Here it is the script
    // "brakes.luau", which is listed under its title.
    ASSERT_TRUE(w.click_text("\u0192 Brakes", /*last=*/true));
    EXPECT_TRUE(w.shown("\u0192 Brakes")) << "the field shows the chosen channel";

    ASSERT_TRUE(w.click_text("Create"));
    ASSERT_TRUE(w.noted("Created new-math-channel.luau"));
    const std::string written = read_file(w.library / "new-math-channel.luau");
    // The first operand needs both the channel and the system, since a channel's name alone does
    // not say where it was recorded. The second is declared without a default, although the dialog
    // showed one as chosen.
    EXPECT_NE(written.find("\t\t{ name = \"a\", kind = \"channel\", default = { channel = "
                           "\"Oil Temp\", system = \"Logger\" } },\n"
                           "\t\t{ name = \"b\", kind = \"channel\" },\n"),
              std::string::npos)
        << written;
}

// The builder's fields are the kit's labelled rows: every label in the support colour, in a box
// of one width, so the controls line up after them.
TEST(ScriptLibraryWindow, TheBuildersLabelsAreSupportTextInBoxesOfOneWidth) {
    LibraryWindow w;
    ASSERT_TRUE(w.click_text("New"));
    ASSERT_TRUE(w.shown("New Math Channel"));
    std::vector<const kui::TextPrimitive*> labels;
    for (const kui::TextPrimitive* text : w.window().scene().all<kui::TextPrimitive>())
        if (text->line.text() == "Name" || text->line.text() == "Operation")
            labels.push_back(text);
    // Exactly two: a third text reading "Name" or "Operation" would make the positions compared
    // below ambiguous.
    ASSERT_EQ(labels.size(), 2U);
    for (const kui::TextPrimitive* label : labels) {
        // Stops the test before `front` is called on an empty list of runs.
        ASSERT_FALSE(label->line.runs().empty());
        EXPECT_EQ(label->line.runs().front().color, orsolt::ui::design::design_color("support"))
            << label->line.text();
    }
    EXPECT_NEAR(labels[0]->origin.x, labels[1]->origin.x, 0.5F);
    const kui::Window::AccessNode* operation = nullptr;
    for (const auto& node : w.window().access_nodes())
        if (node.info.label.view() == "builder-operation")
            operation = &node;
    ASSERT_NE(operation, nullptr);
    // Ten rems of label box and the row's 12 px gap come before the control.
    const float rem = w.window().rem_size();
    // At a rem of 14 this is 140 for the label box and 12 for the gap, so the control begins 152
    // px after the label's left edge. Both parts scale with the rem.
    EXPECT_NEAR(operation->bounds.left(), labels[0]->origin.x + 10 * rem + 12.F / 14 * rem, 1.0F);
}

TEST(ScriptLibraryWindow, TheBuilderNamesTheUnitItRecognises) {
    // Units are recognised by the quantity they measure. An unknown unit gets a warning and not a
    // refusal, and one that consists of blanks counts as none, so no line is shown.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"bar", "Recognized: Pressure"},
        {"km/h", "Recognized: Speed"},
        {"furlongs", "Unknown unit \u2014 values will not be convertible"},
        {"   ", std::nullopt},
    };
    for (const auto& [unit, line] : cases)
        EXPECT_EQ(builder_unit_recognition(unit), line) << unit;
}

}  // namespace
}  // namespace kelvanor::desk

namespace kelvanor::desk {
namespace {

// The toolbar reads save and reload, the text's edits, checking and replaying, then the preview
// pane, each icon button drawn with its own icon, the groups split by divider lines on one
// rounded panel-coloured bar; a module's bar ends after Validate.
TEST(ScriptLibraryWindow, TheEditorToolbarShowsItsButtonsInOrderWithTheirIcons) {
    LibraryWindow w;
    // Written before the script is opened, so it can be opened at the end of the test, where the
    // shorter toolbar is checked.
    write_file(w.library / "lib" / "shared.luau", "return {}\n");
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    w.draw();
    // A button's accessible name and the file of its icon; the order of the table is the order
    // expected on the toolbar.
    struct Expected {
        const char* name;
        const char* icon;
    };
    const Expected buttons[] = {{"Save", "icons/save.svg"},
                                {"Reload", "icons/rotate-cw.svg"},
                                {"Undo", "icons/undo-2.svg"},
                                {"Redo", "icons/redo-2.svg"},
                                {"Find", "icons/figma-search.svg"},
                                {"Wrap", "icons/wrap-text.svg"},
                                {"Validate", "icons/circle-check.svg"},
                                {"Run preview", "icons/figma-play.svg"},
                                {"Preview", "icons/panel-right-open.svg"}};
    float previous_x = -1;
    for (const auto& [name, icon] : buttons) {
        const kui::Window::AccessNode* button = nullptr;
        for (const auto& node : w.window().access_nodes())
            if (node.info.role == kui::AccessRole::button && node.info.label.view() == name)
                button = &node;
        ASSERT_NE(button, nullptr) << name;
        EXPECT_GT(button->bounds.origin.x, previous_x) << name << " comes after the one before";
        previous_x = button->bounds.origin.x;
        // The icon's centre must lie inside the button. Looking for the path alone would also
        // accept the right icon on the wrong button.
        bool drawn = false;
        for (const kui::SvgPrimitive* svg : w.window().scene().all<kui::SvgPrimitive>())
            drawn = drawn ||
                    (svg->path.view() == icon && button->bounds.contains(svg->bounds.center()));
        EXPECT_TRUE(drawn) << name << " shows " << icon;
    }

    // A missing button gives -1, which makes the distances below fail and avoids dereferencing
    // null.
    const auto left_of = [&](std::string_view name) {
        const auto* button = named_button(w.window(), name);
        return button ? button->bounds.left() : -1.0F;
    };
    const auto right_of = [&](std::string_view name) {
        const auto* button = named_button(w.window(), name);
        return button ? button->bounds.right() : -1.0F;
    };
    const auto lines = toolbar_separators(w.window());
    // The count is asserted and not merely expected, because the loop below uses it to index the
    // three pairs.
    ASSERT_EQ(lines.size(), 3u) << "between the four groups";
    const std::pair<const char*, const char*> between[] = {
        {"Reload", "Undo"}, {"Wrap", "Validate"}, {"Run preview", "Preview"}};
    const float unit = w.window().rem_size() / 14;
    // With a rem of 14, a button that ends at 100 has its line at 108; the line is 1 wide, so the
    // next button begins at 117.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto& [before, after] = between[i];
        // Four of gap and four of margin on each side of the line.
        EXPECT_NEAR(lines[i].left() - right_of(before), 8 * unit, 0.5F) << before;
        EXPECT_NEAR(left_of(after) - lines[i].right(), 8 * unit, 0.5F) << after;
    }
    const float radius = orsolt::ui::design::design_geometry("radius") * w.window().rem_size();
    bool bar_found = false;
    // The bar is recognised by its colour, its corner radius and both of its edges. It begins 4
    // units before Save and ends 4 after Preview, so one quad must span all the groups.
    for (const auto* quad : w.window().scene().all<kui::QuadPrimitive>())
        bar_found =
            bar_found ||
            (quad->background && *quad->background == orsolt::ui::design::design_color("panel") &&
             std::abs(quad->radii.top_left - radius) < 0.01F &&
             std::abs(quad->bounds.left() - (left_of("Save") - 4 * unit)) < 0.5F &&
             std::abs(quad->bounds.right() - (right_of("Preview") + 4 * unit)) < 0.5F);
    EXPECT_TRUE(bar_found) << "one rounded bar holds the groups, four inside its edges";

    // The script has no unsaved edits, so the module opens without a question.
    open_library_script("lib/shared.luau", w.app);
    ASSERT_TRUE(w.run_until(
        [&] { return w.editor() && w.app.read(*w.editor()).path == "lib/shared.luau"; }));
    w.draw();
    const auto module_lines = toolbar_separators(w.window());
    // The line between Run preview and Preview goes along with the preview's buttons. Validate
    // then lies right of the last line, so no divider is left hanging at the end.
    ASSERT_EQ(module_lines.size(), 2u) << "no preview group and no line before it";
    EXPECT_GT(left_of("Validate"), module_lines.back().right());
}

// Only Wrap is drawn selected while it is on; the shown preview pane shows through the Preview
// button's icon alone, the button drawn as the unselected Save beside it.
TEST(ScriptLibraryWindow, TheShownPreviewPaneLeavesItsButtonUnselected) {
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    const auto editor = *w.editor();
    // Sets wrapping on outright instead of toggling it, so the test does not depend on the
    // default.
    w.app.update(w.app.read(editor).input,
                 [](orsolt::ui::InputState& s, kui::Context<orsolt::ui::InputState>& cx) {
                     s.set_soft_wrap(true, cx);
                 });
    w.app.update(editor, [](MathChannelEditor& e, kui::Context<MathChannelEditor>& cx) {
        e.toggle_preview(cx);
    });
    w.draw();
    ASSERT_TRUE(w.app.read(editor).preview_visible);
    // Takes the quad whose bounds equal the button's. The result is empty if there is no such
    // button or quad, or if the quad has no background.
    const auto background = [&](std::string_view name) -> std::optional<kui::Hsla> {
        const auto* button = named_button(w.window(), name);
        if (button == nullptr)
            return std::nullopt;
        for (const auto* quad : w.window().scene().all<kui::QuadPrimitive>())
            if (quad->bounds == button->bounds)
                return quad->background;
        return std::nullopt;
    };
    // Without this check the comparison of Preview with Save could pass with both of them empty,
    // that is, with nothing found.
    ASSERT_TRUE(background("Save").has_value());
    EXPECT_NE(background("Wrap"), background("Save")) << "Wrap is on";
    EXPECT_EQ(background("Preview"), background("Save"));
}

// Save and Reload can always be pressed and are drawn so; Undo and Redo are drawn dim exactly
// while there is nothing to undo or redo.
TEST(ScriptLibraryWindow, TheToolbarDrawsAnIconDimOnlyWhileItsButtonCannotAct) {
    namespace design = orsolt::ui::design;
    LibraryWindow w;
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    // Draws before it looks, so each call sees the state after the last action. An icon that is
    // not drawn gives an empty result, which equals neither colour.
    const auto colour_of = [&](std::string_view icon) {
        w.draw();
        std::optional<kui::Hsla> colour;
        for (const kui::SvgPrimitive* svg : w.window().scene().all<kui::SvgPrimitive>())
            if (svg->path.view() == icon)
                colour = svg->color;
        return colour;
    };
    const kui::Hsla enabled = design::design_color("foreground");
    const kui::Hsla dim = design::design_color("disabled_foreground");
    // If a theme gave both states the same colour, the expectations below could not tell them
    // apart.
    ASSERT_NE(enabled, dim);
    EXPECT_EQ(colour_of("icons/save.svg"), enabled);
    EXPECT_EQ(colour_of("icons/rotate-cw.svg"), enabled);
    EXPECT_EQ(colour_of("icons/undo-2.svg"), dim) << "nothing to undo in a fresh script";
    // There is nothing to redo either, as nothing has been undone.
    EXPECT_EQ(colour_of("icons/redo-2.svg"), dim);

    const auto input = w.app.read(*w.editor()).input;
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.read(input).focus_handle.focus(window);
    });
    // One typed letter makes one step to undo, which the single click on Undo below takes back;
    // the two icons then swap their colours.
    w.test_app.simulate_keystroke(w.handle, "x");
    EXPECT_EQ(colour_of("icons/save.svg"), enabled) << "unsaved changes";
    EXPECT_EQ(colour_of("icons/undo-2.svg"), enabled) << "the typed letter can be undone";
    EXPECT_EQ(colour_of("icons/redo-2.svg"), dim);
    ASSERT_TRUE(w.click("Undo"));
    EXPECT_EQ(colour_of("icons/undo-2.svg"), dim);
    EXPECT_EQ(colour_of("icons/redo-2.svg"), enabled);
}

// The editor's toolbar edits the text as its keys do, and its status bar follows the caret; a
// module has nothing to preview.
TEST(ScriptLibraryWindow, TheToolbarUndoesAndWrapsAndTheStatusBarFollowsTheCaret) {
    LibraryWindow w;
    write_file(w.library / "lib" / "shared.luau",
               "return { twice = function(x) return 2 * x end }\n");
    ASSERT_TRUE(w.click("speed.luau"));
    ASSERT_TRUE(w.run_until([&] { return w.editor().has_value(); }));
    EXPECT_TRUE(w.shown("Ln 1, Col 1")) << "the caret before the text";
    EXPECT_TRUE(w.shown("Run preview"));
    const auto input = w.app.read(*w.editor()).input;
    // Reads the text from the input each time, so the comparisons follow the edits.
    const auto text = [&] { return w.app.read(input).rope().to_string(); };
    const std::string original = text();
    // Loading the script must not count as an edit. If it did, this click would empty the editor.
    ASSERT_TRUE(w.click("Undo"));
    EXPECT_EQ(text(), original) << "nothing to undo in a freshly opened script";
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& a) {
        a.read(input).focus_handle.focus(window);
    });
    w.test_app.simulate_keystroke(w.handle, "down");
    EXPECT_TRUE(w.shown("Ln 2, Col 1")) << "a caret move alone redraws it";
    w.test_app.simulate_keystroke(w.handle, "x");
    w.test_app.simulate_keystroke(w.handle, "x");
    EXPECT_TRUE(w.shown("Ln 2, Col 3"));
    ASSERT_NE(text(), original);
    // The toolbar's Undo and Redo bring the caret back to the script, as after work elsewhere.
    const auto text_focused = [&] { return w.app.read(input).focus_handle.is_focused(w.window()); };
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App&) { window.blur(); });
    ASSERT_FALSE(text_focused());
    ASSERT_TRUE(w.click("Undo"));
    EXPECT_TRUE(text_focused()) << "Undo focuses the script";
    // Two letters were typed, and after the second Undo the text must be the original again.
    ASSERT_TRUE(w.click("Undo"));
    EXPECT_EQ(text(), original);
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App&) { window.blur(); });
    ASSERT_FALSE(text_focused());
    ASSERT_TRUE(w.click("Redo"));
    // One Redo is enough to make the text differ. It is not undone again, so the script stays
    // unsaved, which is why opening the module below raises the question.
    EXPECT_NE(text(), original);
    EXPECT_TRUE(text_focused()) << "and so does Redo";
    // The state is remembered and compared with its opposite, so the test holds whether wrapping
    // is on or off by default.
    const bool wrapped = w.app.read(input).mode.soft_wrap;
    ASSERT_TRUE(w.click("Wrap"));
    EXPECT_EQ(w.app.read(input).mode.soft_wrap, !wrapped);
    ASSERT_TRUE(w.click("Wrap"));
    EXPECT_EQ(w.app.read(input).mode.soft_wrap, wrapped);

    open_library_script("lib/shared.luau", w.app);
    ASSERT_TRUE(w.shown("Save changes to this script?"));
    ASSERT_TRUE(w.click_text("Discard"));
    ASSERT_TRUE(w.run_until(
        [&] { return w.editor() && w.app.read(*w.editor()).path == "lib/shared.luau"; }));
    EXPECT_TRUE(w.shown("Module"));
    EXPECT_FALSE(w.shown("Run preview")) << "a module is not replayed";
    EXPECT_FALSE(w.shown("Preview"));
}

TEST(ScriptLibraryWindow, TheNewWindowFollowsTheFontSizeAndOpensCentred) {
    struct Case {
        float font_size;
        kui::Size size;
        kui::Size minimum;
    };
    // A font size of 14 is the base with factor 1. At 18 the width is 860 * 18 / 14, about 1105.7,
    // and at 10 about 614.3; the minimum scales by the same factor.
    for (const Case& c :
         {Case{14, {860, 620}, {600, 360}},
          Case{18, {860 * 18 / 14.0F, 620 * 18 / 14.0F}, {600 * 18 / 14.0F, 360 * 18 / 14.0F}},
          Case{10, {860 * 10 / 14.0F, 620 * 10 / 14.0F}, {600 * 10 / 14.0F, 360 * 10 / 14.0F}}}) {
        const auto options =
            scripts_window_options(c.font_size, kui::Bounds{{100, 50}, {1920, 1080}});
        EXPECT_FLOAT_EQ(options.size.width, c.size.width) << c.font_size;
        EXPECT_FLOAT_EQ(options.size.height, c.size.height) << c.font_size;
        ASSERT_TRUE(options.minimum_size);
        EXPECT_FLOAT_EQ(options.minimum_size->width, c.minimum.width) << c.font_size;
        EXPECT_FLOAT_EQ(options.minimum_size->height, c.minimum.height) << c.font_size;
        ASSERT_TRUE(options.position);
        // The display does not begin at the origin, so its offset has to be added. At size 14 the
        // window lies at x = 100 + (1920 - 860) / 2 = 630 and y = 50 + (1080 - 620) / 2 = 280.
        EXPECT_FLOAT_EQ(options.position->x, 100 + (1920 - c.size.width) / 2);
        EXPECT_FLOAT_EQ(options.position->y, 50 + (1080 - c.size.height) / 2);
        EXPECT_EQ(options.app_id, "com.orsolt-telemetry.kelvanor");
    }
    EXPECT_FALSE(scripts_window_options(14, std::nullopt).position)
        << "without a display the window manager places it";
}

// Nothing is shown when the library folder cannot be opened: the failure goes to the log, as
// its message alone.
TEST(ScriptLibraryWindow, AScriptFolderThatCannotBeOpenedIsLoggedAsAnError) {
    LibraryWindow w;
    const auto logs = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    telemetry::set_module_log_sinks({logs});
    // Removed before the click, so opening the folder has to fail.
    fs::remove_all(w.library);
    const std::string expected = "No such folder: " + w.library.string();
    // Looks for a record whose text equals the expected message exactly, so a prefix would keep it
    // from being found. It returns the logger's name and the level, which lets one comparison
    // check both.
    const auto told = [&]() -> std::optional<std::string> {
        for (const auto& record : logs->last_raw())
            if (std::string_view(record.payload.data(), record.payload.size()) == expected)
                return std::string(record.logger_name.data(), record.logger_name.size()) + " " +
                       spdlog::level::to_string_view(record.level).data();
        return std::nullopt;
    };
    ASSERT_TRUE(w.click("Open script folder"));
    const bool logged = w.run_until([&] { return told().has_value(); });
    // The sinks are taken out before the first assertion that could leave the test. The records
    // stay readable, because `logs` still owns the buffer.
    telemetry::set_module_log_sinks({});
    ASSERT_TRUE(logged);
    EXPECT_EQ(told(), "kelvanor_desk::util error");
}

TEST(ScriptLibraryWindow, TheWindowIsTitledForTheProgram) {
    LibraryWindow w;
    EXPECT_EQ(w.window().title().view(), "Kelvanor - Scripts");
}

TEST(ScriptLibraryWindow, TheCursorColumnCountsCharacters) {
    LibraryWindow w;
    // Stays empty if the update below does not run, so the comparison at the end fails in that
    // case too.
    std::optional<std::string> status;
    (void)w.app.update_window(w.handle, [&](kui::Window& window, kui::App& app) {
        // An input state needs a window and a context to be made, so this one is created inside an
        // update and is not shown anywhere.
        auto input =
            app.new_entity<orsolt::ui::InputState>([&](kui::Context<orsolt::ui::InputState>& cx) {
                orsolt::ui::InputState s = orsolt::ui::InputState::make(window, cx)
                                               .code_editor("lua")
                                               .default_value("-- \u00e9t\u00e9");
                // The text's length serves as both ends of the selection, which makes it an empty
                // one, that is, a caret, behind the last character.
                s.selected_range = {s.text_len(), s.text_len()};  // the caret after the text
                return s;
            });
        status = cursor_status_text(app.read(input));
    });
    // Six characters come before the caret, so counted from 1 it stands in column 7. Each é takes
    // two bytes in UTF-8, so a column counted in bytes would come out as 9.
    EXPECT_EQ(status, "Ln 1, Col 7") << "seven characters, nine bytes";
}

}  // namespace
}  // namespace kelvanor::desk
