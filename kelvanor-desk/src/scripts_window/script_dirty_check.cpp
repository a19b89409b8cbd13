#include <chrono>

#include "kelvanor-desk/scripts_window/script_editor.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {
namespace {

// Long enough that typing compares once after the last keystroke, short enough that an undo back
// to the saved text reads as saved at once.
constexpr auto dirty_check_delay = std::chrono::milliseconds(120);

// Compares the text with the base text once the delay has passed, unless the text or the base
// text moved meanwhile.
kui::Task<void> spawn_dirty_check(kui::App* app, std::uint64_t counted,
                                  kui::WeakEntity<MathChannelEditor> weak) {
    return app->foreground().spawn([app, counted, weak]() -> kui::Task<void> {
        co_await app->foreground().timer(dirty_check_delay);
        std::shared_ptr<const orsolt::ui::Rope> text;
        std::shared_ptr<const std::string> base;
        const bool current =
            app->update(weak,
                        [&](MathChannelEditor& editor, kui::Context<MathChannelEditor>&) {
                            if (editor.edit_counter != counted)
                                return false;
                            text = app->read(editor.input).text_snapshot();
                            base = editor.base_text;
                            return true;
                        })
                .value_or(false);
        if (!current || !base)
            co_return;
        auto comparing = app->background().spawn(
            [text = std::move(text), base] { return !text->equals(*base); });
        const bool differs = co_await comparing;
        // Run outside this task: the editor may drop the comparison that is running.
        app->foreground().post([app, counted, differs, weak] {
            (void)app->update(weak,
                              [&](MathChannelEditor& editor, kui::Context<MathChannelEditor>& c) {
                                  if (editor.edit_counter != counted)
                                      return;
                                  editor.dirty = differs;
                                  c.notify();
                              });
        });
    });
}

}  // namespace

void MathChannelEditor::mark_dirty(kui::Context<MathChannelEditor>& cx) {
    dirty = true;
    dirty_check = spawn_dirty_check(&cx.app(), ++edit_counter, cx.weak_entity());
}

}  // namespace kelvanor::desk
