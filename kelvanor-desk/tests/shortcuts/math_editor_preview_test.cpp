// The script editor's preview keys as the user presses them: F5 shows the preview pane and asks
// for a run (an aggregation script's run starts at once), Shift+F5 cancels, a module is never
// previewed, and the keys reach the editor only while the focus is inside it.

#include <gtest/gtest.h>

#include "kelvanor-desk/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/scripts_window/script_editor.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "orsolt-ui/init.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/scene.hpp"
#include "ui-framework/test_app.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// The editor beside a second input, so the focus can be moved out of the editor.
struct EditorHost {
    kui::Entity<MathChannelEditor> editor;
    kui::Entity<orsolt::ui::InputState> outside;
    kui::AnyElement render(kui::Window& window, kui::Context<EditorHost>& cx) {
        auto root = kui::div();
        root.flex().flex_col().size_full();
        root.child(
            kui::div().h(kui::px(40)).child(orsolt::ui::Input(outside).render(window, cx.app())));
        root.child(kui::div().flex_grow().child(kui::into_any(kui::to_any_view(editor))));
        return kui::into_any(std::move(root));
    }
};

// Records what the preview service was asked to do.
struct ServiceCalls {
    int refreshes = 0;
    int aggregation_runs = 0;
    std::shared_ptr<std::atomic<int>> released = std::make_shared<std::atomic<int>>(0);
};

std::shared_ptr<const LibraryScript> script(std::string name, ScriptKind kind, bool module) {
    auto entry = std::make_shared<LibraryScript>();
    entry->file_name = std::move(name);
    entry->kind = kind;
    entry->module = module;
    return entry;
}

struct EditorFixture {
    kui::TestApp test_app;
    kui::App& app;
    kui::WindowHandle handle{};
    std::optional<kui::Entity<MathChannelEditor>> editor_slot;
    std::optional<kui::Entity<orsolt::ui::InputState>> outside_slot;
    ServiceCalls calls;

    explicit EditorFixture(std::string path, bool with_service = true) : app(test_app.app()) {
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
        app.set_global(MathChannelRegistryEntity{
            .entity = app.new_entity_with<MathChannelRegistry>(std::move(registry))});
        if (with_service)
            install_service();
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
        focus(app.read(editor()).input);
    }
    ~EditorFixture() { replace_shortcut_overrides({}); }
    const kui::Entity<MathChannelEditor>& editor() const { return *editor_slot; }
    const kui::Entity<orsolt::ui::InputState>& outside() const { return *outside_slot; }

    void install_service() {
        app.set_global(ScriptPreviewService{
            .refresh =
                [this](kui::WeakEntity<ScriptPreview> weak, kui::App& a) {
                    ++calls.refreshes;
                    (void)a.update(weak, [](ScriptPreview& p, kui::Context<ScriptPreview>& c) {
                        p.finish_refresh(c);
                    });
                },
            .run_aggregation =
                [this](ScriptPreviewRun, kui::WeakEntity<ScriptPreview>, kui::App&) {
                    ++calls.aggregation_runs;
                    return std::shared_ptr<void>(new int(0), [released = calls.released](void* p) {
                        delete static_cast<int*>(p);
                        ++*released;
                    });
                },
        });
    }
    void focus(const kui::Entity<orsolt::ui::InputState>& input) {
        (void)app.update_window(handle, [&](kui::Window& window, kui::App& a) {
            a.read(input).focus_handle.focus(window);
        });
        test_app.draw(handle);
    }
    void press(std::string_view key) {
        test_app.simulate_keystroke(handle, key);
        test_app.run_until_parked();
        test_app.draw(handle);
    }
    bool shown(std::string_view wanted) {
        test_app.draw(handle);
        for (const kui::TextPrimitive* text :
             test_app.window(handle).scene().all<kui::TextPrimitive>())
            if (text->line.text() == wanted)
                return true;
        return false;
    }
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
    void set_preview(auto change) {
        app.update(app.read(editor()).preview,
                   [&](ScriptPreview& p, kui::Context<ScriptPreview>&) { change(p); });
    }
};

TEST(MathEditorPreviewKeys, F5ShowsThePaneAndAsksForARunShiftF5Cancels) {
    EditorFixture f("speed.luau");
    f.press("f5");
    EXPECT_TRUE(f.state().preview_visible);
    EXPECT_TRUE(f.preview().run_requested) << "the refresh carries the run out";
    EXPECT_EQ(f.calls.refreshes, 1) << "showing the pane and the run share one refresh";
    EXPECT_EQ(f.calls.aggregation_runs, 0);

    const std::uint64_t generation = f.preview().run_generation;
    f.press("shift-f5");
    EXPECT_FALSE(f.preview().run_requested);
    EXPECT_EQ(f.preview().run_generation, generation + 1);
    EXPECT_EQ(f.calls.refreshes, 1) << "cancel never starts a run";
    EXPECT_TRUE(f.state().preview_visible);
}

TEST(MathEditorPreviewKeys, AnAggregationScriptRunsAtOnceAndCancelReleasesItsRequest) {
    EditorFixture f("laps.luau");
    f.press("f5");
    EXPECT_EQ(f.calls.aggregation_runs, 1);
    EXPECT_TRUE(f.preview().running);
    EXPECT_FALSE(f.preview().run_requested) << "no run request is left behind";
    EXPECT_TRUE(f.shown("Waiting for preview…")) << "the pane while the run is in flight";

    f.press("f5");
    EXPECT_EQ(f.calls.aggregation_runs, 1) << "a busy preview starts no second run";

    const auto flag = f.preview().cancelled;
    f.press("shift-f5");
    EXPECT_FALSE(f.preview().running);
    EXPECT_TRUE(flag->load()) << "the run in flight sees its cancel flag";
    f.test_app.run_until_parked();
    EXPECT_EQ(f.calls.released->load(), 1) << "the pending request is released in the background";
    EXPECT_FALSE(f.shown("Waiting for preview…"));
}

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
        EXPECT_EQ(f.preview().run_requested, c.previewed) << c.path;
    }
}

TEST(MathEditorPreviewKeys, ABusyPreviewIsShownAndRefreshedButNotRunAgain) {
    EditorFixture f("speed.luau");
    f.set_preview([](ScriptPreview& p) { p.running = true; });
    f.press("f5");
    EXPECT_TRUE(f.state().preview_visible);
    EXPECT_EQ(f.calls.refreshes, 1);
    EXPECT_FALSE(f.preview().run_requested);
}

TEST(MathEditorPreviewKeys, KeysOutsideTheEditorDoNothingToIt) {
    EditorFixture f("speed.luau");
    f.focus(f.outside());
    f.press("f5");
    EXPECT_FALSE(f.state().preview_visible);
    EXPECT_FALSE(f.preview().run_requested);
    f.press("shift-f5");
    EXPECT_EQ(f.preview().run_generation, 0u);
}

TEST(MathEditorPreviewKeys, WithoutAPreviewServiceTheRunIsAnsweredUnavailable) {
    for (const char* path : {"speed.luau", "laps.luau"}) {
        EditorFixture f(path, false);
        f.press("f5");
        EXPECT_TRUE(f.state().preview_visible) << path;
        EXPECT_FALSE(f.preview().running) << path;
        EXPECT_FALSE(f.preview().run_requested) << path;
        EXPECT_EQ(f.preview().message,
                  "Script previews are not available in this version of Kelvanor.")
            << path;
    }
}

TEST(MathEditorPreviewKeys, TheRunButtonRunsOrCancelsAsItsLabelSays) {
    EditorFixture f("laps.luau");
    EXPECT_TRUE(f.shown("Run preview"));
    ASSERT_TRUE(f.click_text("Run preview"));
    EXPECT_TRUE(f.preview().running);
    EXPECT_TRUE(f.shown("Cancel"));
    EXPECT_FALSE(f.shown("Run preview"));
    ASSERT_TRUE(f.click_text("Cancel"));
    EXPECT_FALSE(f.preview().running);
    f.set_preview([](ScriptPreview& p) { p.retry = true; });
    EXPECT_TRUE(f.shown("Retry preview"));
}

}  // namespace
}  // namespace kelvanor::desk
