/*
 * Replaces the text of an open math channel editor with the library's text of the same script,
 * without reading the file on the foreground. reload_math_channel notes the path, a text snapshot
 * and content_generation, and sends the read and the comparison to a background task. The result
 * is posted back to the foreground, where apply_math_channel_reload puts it into the editor. If
 * the generation has moved on by then, the editor's edits are kept and a warning is shown.
 * reload_pending spans the whole round trip, so an editor has one reload under way at a time.
 */
#include "kelvanor-desk/scripts_window/math_channel_reload.hpp"

#include <memory>

#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/scripts_window/library_script_text.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

// The library's text of the script and whether it differs from the editor's (the byte lengths
// first, then the bytes).
MathChannelReload read_reload(const std::filesystem::path& root, const std::string& path,
                              const orsolt::ui::Rope& editor_text, std::uint64_t version) {
    MathChannelReload reload{.buffer_version = version,
                             .text = read_library_script_text(root, path)};
    if (reload.text)
        reload.differs_from_editor = !editor_text.equals(*reload.text);
    return reload;
}

}  // namespace

void apply_math_channel_reload(const kui::WeakEntity<MathChannelEditor>& editor,
                               MathChannelReload reload, kui::WindowHandle window, kui::App& app) {
    // If the editor is gone by the time the read ends, the result is dropped without a
    // notification.
    auto held = editor.upgrade();
    if (!held)
        return;
    bool edited_meanwhile = false;
    std::optional<kui::Entity<orsolt::ui::InputState>> input;
    app.update(*held, [&](MathChannelEditor& state, kui::Context<MathChannelEditor>& cx) {
        // Cleared ahead of the early returns below; otherwise a reload that failed or gave way to
        // edits would block every later one.
        state.reload_pending = false;
        edited_meanwhile = state.content_generation != reload.buffer_version;
        input = state.input;
        cx.notify();
    });
    if (edited_meanwhile)
        return root::show_warning_notification(window, app, reload_kept_edits_message);
    if (!reload.text)
        return root::show_error_notification(window, app, reload.text.error());
    auto text = std::make_shared<const std::string>(std::move(*reload.text));
    // The new text is set first, then taken as the editor's new base: a new content, whose
    // checks of the old text are dropped, and nothing edited.
    if (reload.differs_from_editor)
        (void)app.update_window(window, [&](kui::Window& w, kui::App& a) {
            a.update(*input,
                     [&](orsolt::ui::InputState& state, kui::Context<orsolt::ui::InputState>& cx) {
                         state.set_value(*text, w, cx);
                     });
        });
    app.update(*held, [&](MathChannelEditor& state, kui::Context<MathChannelEditor>& cx) {
        // The preview's answer and inputs were of the replaced text; a file that equals the
        // editor text replaces nothing, so they stay.
        if (reload.differs_from_editor) {
            ++state.content_generation;
            state.drop_validation();
            cx.app().update(state.preview, [](ScriptPreview& p, kui::Context<ScriptPreview>& pc) {
                p.clear_run(pc);
                p.reset_input_controls(pc);
            });
        }
        // This part runs for equal texts too: the editor may be marked dirty or changed on disk
        // against an older base, and the text just read is now that base.
        ++state.source_revision;
        state.base_text = text;
        ++state.edit_counter;
        state.dirty = false;
        state.validation.reset();
        state.changed_on_disk = false;
        cx.notify();
    });
}

void reload_math_channel(const kui::Entity<MathChannelEditor>& editor, kui::Window& window,
                         kui::App& app) {
    std::uint64_t version = 0;
    std::string path;
    std::shared_ptr<const orsolt::ui::Rope> editor_text;
    bool start = false;
    app.update(editor, [&](MathChannelEditor& state, kui::Context<MathChannelEditor>& cx) {
        if (state.reload_pending)
            return;
        start = state.reload_pending = true;
        // The generation and the snapshot are taken in the same update, so both describe one text;
        // a generation of 7 here and 8 on return means the comparison is out of date.
        version = state.content_generation;
        path = state.path;
        editor_text = cx.app().read(state.input).text_snapshot();
        cx.notify();
    });
    if (!start)
        return;
    const auto root = app.global<MathChannelRegistryEntity>().entity.read(app).root;
    app.background().run([weak = editor.downgrade(), version, root, path,
                          editor_text = std::move(editor_text), handle = window.handle(), &app] {
        auto reload =
            std::make_shared<MathChannelReload>(read_reload(root, path, *editor_text, version));
        app.foreground().post([weak, reload, handle, &app] {
            apply_math_channel_reload(weak, std::move(*reload), handle, app);
        });
    });
}

}  // namespace kelvanor::desk
