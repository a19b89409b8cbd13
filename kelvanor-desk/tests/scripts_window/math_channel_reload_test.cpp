/*
 * Checks what a finished reload does to an open script editor: it replaces the text, leaves newer
 * edits alone or reports a failure. Each test brings an `EditorWindow` into some state and passes
 * `apply` a result stamped with a content generation. When that stamp is older than the editor's
 * current generation, the person has typed since the reload began. The outcome is then read from
 * the editor, its preview and the window's notifications.
 */
#include "kelvanor-desk/scripts_window/math_channel_reload.hpp"

#include <gtest/gtest.h>

#include "orsolt-ui/input/input_state.hpp"
#include "orsolt-ui/notification/notification.hpp"
#include "support/root_window.hpp"

namespace kelvanor::desk {
namespace {

// Starts with the text "return 1" and source revision 0, which the tests count from. `w` comes
// first because the editor is built with its window and app.
struct EditorWindow {
    testing::RootWindow w;
    kui::Entity<MathChannelEditor> editor =
        MathChannelEditor::for_text("speed.luau", "return 1", w.window, w.app);

    const MathChannelEditor& state() { return editor.read(w.app); }
    std::string text() { return state().input.read(w.app).text(); }
    const ScriptPreview& preview() { return state().preview.read(w.app); }
    // A preview answer and an input set by hand, as a run of the editor text leaves them.
    void give_preview_a_run() {
        w.app.update(state().preview, [](ScriptPreview& p, auto&) {
            p.message = "Previewed.";
            p.input_overrides.emplace("gain", application::Json(2));
        });
    }
    // Replaces the whole text: no range is given, so the replacement falls on the selection, which
    // is why everything is selected first. Settling afterwards lets the editor take note of the
    // change before a test reads `dirty` or the generation.
    void type(std::string text) {
        w.app.update(state().input,
                     [&](orsolt::ui::InputState& input, kui::Context<orsolt::ui::InputState>& cx) {
                         input.select_all(cx);
                         input.replace_text_in_range(std::nullopt, std::move(text), w.window, cx);
                     });
        w.settle();
    }
    void apply(std::uint64_t version, std::expected<std::string, std::string> text) {
        // Worked out before `text` is moved into the result. A failure counts as different, and
        // `this->` is needed because the parameter hides the method of the same name.
        const bool differs = !text || *text != this->text();
        apply_math_channel_reload(
            editor.downgrade(),
            {.buffer_version = version, .text = std::move(text), .differs_from_editor = differs},
            w.handle, w.app);
        w.settle();
    }
    std::vector<std::pair<orsolt::ui::NotificationKind, std::string>> notes() {
        std::vector<std::pair<orsolt::ui::NotificationKind, std::string>> out;
        const auto& list = orsolt::ui::Root::read(w.window, w.app).notification_list();
        for (const auto& note : list.read(w.app).notifications()) {
            const auto& shown = note.read(w.app);
            // A notification without a kind reads as Info, so the Warning and Error checks pass
            // only when that kind was set.
            out.emplace_back(shown.kind.value_or(orsolt::ui::NotificationKind::Info),
                             shown.message ? std::string(shown.message->view()) : "");
        }
        return out;
    }
};

TEST(MathChannelReload, TheLoadedTextReplacesTheEditorsAndIsSaved) {
    EditorWindow e;
    e.type("return 2");
    ASSERT_TRUE(e.state().dirty);
    e.give_preview_a_run();
    // The generation is read after typing, so this reload began with "return 2" already in the
    // editor. Nothing is newer than the reload, and its text wins even though the buffer was
    // dirty.
    e.apply(e.state().content_generation, std::string("return 3"));
    EXPECT_EQ(e.text(), "return 3");
    EXPECT_EQ(e.preview().message, "") << "the answer was of the replaced text";
    EXPECT_TRUE(e.preview().input_overrides.empty());
    EXPECT_EQ(*e.state().base_text, "return 3");
    EXPECT_FALSE(e.state().dirty);
    EXPECT_EQ(e.state().source_revision, 1u);
    EXPECT_TRUE(e.notes().empty());
}

TEST(MathChannelReload, EditsMadeDuringTheReloadAreKeptWithAWarning) {
    EditorWindow e;
    // Taken before typing, so the edit makes this stamp out of date by the time the result
    // arrives.
    const std::uint64_t started = e.state().content_generation;
    e.type("return 22");
    e.apply(started, std::string("return 3"));
    EXPECT_EQ(e.text(), "return 22");
    EXPECT_TRUE(e.state().dirty);
    // The reloaded text was not taken over, so the revision stays at 0.
    EXPECT_EQ(e.state().source_revision, 0u);
    ASSERT_EQ(e.notes().size(), 1u);
    EXPECT_EQ(e.notes()[0].first, orsolt::ui::NotificationKind::Warning);
    EXPECT_EQ(e.notes()[0].second, reload_kept_edits_message);
}

TEST(MathChannelReload, TheSameTextKeepsTheBufferAndAFailureIsAnError) {
    EditorWindow e;
    // Set directly and not by typing, because the text has to remain "return 1" for the reload to
    // bring the same text.
    e.w.app.update(e.editor, [](MathChannelEditor& s, auto&) {
        s.dirty = true;
        s.validation = std::make_shared<const telemetry::scripting::ScriptValidation>();
    });
    e.give_preview_a_run();
    const std::uint64_t version = e.state().content_generation;
    // The same text still settles the editor's state: `dirty` and the old report are cleared,
    // while the buffer, its generation and the preview's answer stay.
    e.apply(version, std::string("return 1"));
    EXPECT_EQ(e.state().content_generation, version);
    EXPECT_EQ(e.preview().message, "Previewed.") << "nothing replaced the text it ran";
    EXPECT_EQ(e.preview().input_overrides.size(), 1u);
    EXPECT_FALSE(e.state().dirty);
    EXPECT_EQ(e.state().validation, nullptr) << "the report was of the text before the reload";

    e.apply(e.state().content_generation, std::unexpected(std::string("The script is gone.")));
    // A single note also shows that the reload of the same text above added none.
    ASSERT_EQ(e.notes().size(), 1u);
    EXPECT_EQ(e.notes()[0].first, orsolt::ui::NotificationKind::Error);
    EXPECT_EQ(e.notes()[0].second, "The script is gone.");
    EXPECT_EQ(e.text(), "return 1");
}

}  // namespace
}  // namespace kelvanor::desk
