// The script editor's preview keys as the user presses them: F5 shows the preview pane and asks
// for a run (which waits for the outing list when no outing is chosen yet), Shift+F5 cancels, a
// module is never previewed, and the keys reach the editor only while the focus is inside it.
// No analysis service runs here: the runs end in the notices that say so.

#include <gtest/gtest.h>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/scripts_window/script_editor.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "support/test_app.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// The editor beside a second input, so the focus can be moved out of the editor.
struct EditorHost {
    // Handles to entities that the fixture creates and also keeps, so the tests can reach the same
    // editor and input the window shows.
    kui::Entity<MathChannelEditor> editor;
    kui::Entity<orsolt::ui::InputState> outside;
    kui::AnyElement render(kui::Window& window, kui::Context<EditorHost>& cx) {
        // The second input gets a fixed strip at the top and the editor takes the remaining
        // height.
        auto root = kui::div();
        root.flex().flex_col().size_full();
        root.child(
            kui::div().h(kui::px(40)).child(orsolt::ui::Input(outside).render(window, cx.app())));
        root.child(kui::div().flex_grow().child(kui::into_any(kui::to_any_view(editor))));
        return kui::into_any(std::move(root));
    }
};

// Sets only the name, the kind and the module mark; the other fields keep their defaults. The
// entry is const for its users once returned.
std::shared_ptr<const LibraryScript> script(std::string name, ScriptKind kind, bool module) {
    auto entry = std::make_shared<LibraryScript>();
    entry->file_name = std::move(name);
    entry->kind = kind;
    entry->module = module;
    return entry;
}

// Opens one editor on a path with the real shortcut bindings in place. The app reference points
// into test_app, which therefore has to be declared first. The two slots are optional because
// their entities can be made only once a window exists; the accessors read them without a check,
// so they are valid from open_window on.
struct EditorFixture {
    kui::TestApp test_app;
    kui::App& app;
    kui::WindowHandle handle{};
    std::optional<kui::Entity<MathChannelEditor>> editor_slot;
    std::optional<kui::Entity<orsolt::ui::InputState>> outside_slot;
    explicit EditorFixture(std::string path) : app(test_app.app()) {
        // The overrides are not tied to an app, so those of an earlier test would still apply
        // here. They are cleared before the bindings are registered, and again in the destructor
        // for the tests that follow.
        replace_shortcut_overrides({});
        orsolt::ui::init_widget_kit(app);
        register_shortcut_bindings(app);
        MathChannelRegistry registry;
        registry.scripts =
            std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
                std::vector<std::shared_ptr<const LibraryScript>>{
                    script("speed.luau", ScriptKind::Math, false),
                    script("laps.luau", ScriptKind::Aggregation, false),
                    script("shared.luau", ScriptKind::Math, true)});
        // The library has to be in place before the editor is opened, as whether a path is a
        // module depends on its entry.
        app.set_global(MathChannelRegistryEntity{
            .entity = app.new_entity_with<MathChannelRegistry>(std::move(registry))});
        handle = test_app.open_window<EditorHost>(
            {1000, 800}, [&](kui::Window& window, kui::Context<EditorHost>& cx) {
                editor_slot = MathChannelEditor::for_text(path, "return {}", window, cx.app());
                outside_slot = cx.app().template new_entity<orsolt::ui::InputState>(
                    [&](kui::Context<orsolt::ui::InputState>& ic) {
                        return orsolt::ui::InputState::make(window, ic);
                    });
                return EditorHost{*editor_slot, *outside_slot};
            });
        test_app.draw(handle);
        // The script's input starts with the focus, so a key reaches the editor without a click.
        focus(app.read(editor()).input);
    }
    ~EditorFixture() { replace_shortcut_overrides({}); }
    const kui::Entity<MathChannelEditor>& editor() const { return *editor_slot; }
    const kui::Entity<orsolt::ui::InputState>& outside() const { return *outside_slot; }

    // Draws after the move, so the next key meets a window already drawn with the new focus.
    void focus(const kui::Entity<orsolt::ui::InputState>& input) {
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            a.read(input).focus_handle.focus(window);
        });
        test_app.draw(handle);
    }
    // Lets the work started by the key run to its end before drawing. This is why a test can read
    // the answer of the outing list right after F5.
    void press(std::string_view key) {
        test_app.simulate_keystroke(handle, key);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    // Draws first, so state changed directly by a test is seen as well. The whole text must match,
    // not a part of it.
    bool shown(std::string_view wanted) {
        test_app.draw(handle);
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted)
                return true;
        return false;
    }
    // Clicks the first text that matches, just inside its left edge and halfway down its line: a
    // text at (100, 40) with a line height of 20 is clicked at (102, 50). It returns straight
    // after the click, because the click and the draw may replace the scene the loop is walking
    // through.
    bool click_text(std::string_view wanted) {
        test_app.draw(handle);
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>()) {
            if (text->line.text() != wanted)
                continue;
            const kui::Point at{text->origin.x + 2, text->origin.y + text->line_height / 2};
            test_app.simulate_mouse_down(handle, at);
            test_app.simulate_mouse_up(handle, at);
            test_app.run_until_parked();
            test_app.draw(handle);
            return true;
        }
        return false;
    }
    const MathChannelEditor& state() { return app.read(editor()); }
    const ScriptPreview& preview() { return app.read(app.read(editor()).preview); }
    // Puts the preview into a chosen state directly, without a key or a run.
    void set_preview(auto change) {
        app.update(app.read(editor()).preview,
                   [&](ScriptPreview& p, kui::Context<ScriptPreview>&) { change(p); });
    }
};

TEST(MathEditorPreviewKeys, F5ShowsThePaneAndAsksForARunShiftF5Cancels) {
    EditorFixture f("speed.luau");
    f.press("f5");
    EXPECT_TRUE(f.state().preview_visible);
    EXPECT_FALSE(f.preview().running) << "no outing is chosen yet";
    EXPECT_EQ(f.preview().message, "No outings are available for preview.");
    EXPECT_TRUE(f.shown("No outings are available for preview."));
    EXPECT_FALSE(f.preview().run_when_outings_arrive) << "the answer ends the waiting request";

    // Cancelling raises the generation by exactly one even with no run in progress, and clears the
    // message, but leaves the pane open.
    const std::uint64_t generation = f.preview().generation;
    f.press("shift-f5");
    EXPECT_EQ(f.preview().generation, generation + 1);
    EXPECT_TRUE(f.preview().message.empty());
    EXPECT_TRUE(f.state().preview_visible);
}

// A library entry decides when there is one; otherwise the path does, and it has to lie under
// "lib/", so the bare name "lib" is still previewed.
TEST(MathEditorPreviewKeys, ModulesAreNeverPreviewed) {
    struct Case {
        std::string path;
        bool previewed;
    };
    const std::vector<Case> cases = {
        {"shared.luau", false},    // its entry is marked as a module
        {"lib/util.luau", false},  // no entry, a module by its name
        {"lib", true},             // no entry, not under "lib/"
        {"speed.luau", true},
    };
    for (const Case& c : cases) {
        EditorFixture f(c.path);
        f.press("f5");
        EXPECT_EQ(f.state().preview_visible, c.previewed) << c.path;
        // A message stands for a run that was asked for: the previewed paths end in the notice
        // about outings, while a module leaves it empty.
        EXPECT_EQ(!f.preview().message.empty(), c.previewed) << c.path;
    }
}

TEST(MathEditorPreviewKeys, ARunningPreviewIsNotRunAgain) {
    EditorFixture f("speed.luau");
    // An outing is set as well, so that its absence cannot be the reason why F5 starts nothing.
    f.set_preview([](ScriptPreview& p) {
        p.running = true;
        p.outing = application::Uuid::random_v4();
    });
    const std::uint64_t generation = f.preview().generation;
    f.press("f5");
    EXPECT_TRUE(f.state().preview_visible);
    EXPECT_TRUE(f.preview().running);
    // Both a cancel and a new run would be a mistake here; an unchanged generation together with
    // the running flag shows that the first run was left alone.
    EXPECT_EQ(f.preview().generation, generation) << "the run in flight goes on";
}

TEST(MathEditorPreviewKeys, KeysOutsideTheEditorDoNothingToIt) {
    EditorFixture f("speed.luau");
    f.focus(f.outside());
    f.press("f5");
    EXPECT_FALSE(f.state().preview_visible);
    EXPECT_FALSE(f.preview().outings_loading);
    f.press("shift-f5");
    // A cancel would have raised the generation to 1, as it does when the focus is inside the
    // editor.
    EXPECT_EQ(f.preview().generation, 0u);
}

TEST(MathEditorPreviewKeys, WithoutTheAnalysisServiceARunSaysSoAndDoesNotStart) {
    EditorFixture f("speed.luau");
    f.press("f5");  // shows the pane; its outing list answers that there are none
    // With an outing chosen by hand, the second F5 gets past the check that stopped the first one
    // and reaches the missing service, so the message changes.
    f.set_preview([](ScriptPreview& p) { p.outing = application::Uuid::random_v4(); });
    f.press("f5");
    EXPECT_FALSE(f.preview().running);
    EXPECT_EQ(f.preview().message,
              "The preview service is unavailable. Restart Kelvanor and try again.");
}

// The label follows the state of the preview: "Run preview" when idle, "Cancel" while running,
// "Retry preview" after a busy failure. The button is there before the pane has been opened.
TEST(MathEditorPreviewKeys, TheRunButtonRunsOrCancelsAsItsLabelSays) {
    EditorFixture f("speed.luau");
    EXPECT_TRUE(f.shown("Run preview"));
    f.set_preview([](ScriptPreview& p) { p.running = true; });
    EXPECT_TRUE(f.shown("Cancel"));
    EXPECT_FALSE(f.shown("Run preview"));
    ASSERT_TRUE(f.click_text("Cancel"));
    EXPECT_FALSE(f.preview().running);
    // The click above has already ended the run, so only the busy failure decides the label now.
    f.set_preview([](ScriptPreview& p) { p.failed_busy = true; });
    EXPECT_TRUE(f.shown("Retry preview"));
}

}  // namespace
}  // namespace kelvanor::desk
