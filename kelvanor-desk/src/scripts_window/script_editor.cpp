#include "kelvanor-desk/scripts_window/script_editor.hpp"

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/scripts_window/script_library_writes.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// The code editor's height in a window of the default size; it scrolls when the script is longer.
constexpr float script_pane_height_rems = 34.0F;

std::filesystem::path library_root(const kui::App& app) {
    return app.global<MathChannelRegistryEntity>().entity.read(app).root;
}

kui::AnyElement toolbar_button(std::string id, std::string label, ButtonKind style,
                               kui::ClickHandler on_click) {
    return render_dialog_button(DialogButton{
        .id = std::move(id), .label = std::move(label), .style = style, .on_click = on_click});
}

kui::Div muted_text(std::string text) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), design::TypeRole::T2);
    line.text_color(design::design_color("muted"))
        .child(kui::text(kui::SharedString(std::move(text))));
    return line;
}

}  // namespace

kui::Entity<MathChannelEditor> MathChannelEditor::for_text(std::string path, std::string text,
                                                           kui::Window& window, kui::App& app) {
    auto input = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        return kit::InputState::make(window, cx).code_editor("lua").default_value(text);
    });
    return app.new_entity<MathChannelEditor>([&](kui::Context<MathChannelEditor>& cx) {
        MathChannelEditor editor{.path = std::move(path),
                                 .input = input,
                                 .base_text = std::make_shared<const std::string>(std::move(text))};
        editor.input_changes = cx.template subscribe<kit::InputEvent>(
            input, [](MathChannelEditor& self, const kui::Entity<kit::InputState>&,
                      const kit::InputEvent& event, kui::Context<MathChannelEditor>& c) {
                if (event.kind != kit::InputEvent::Kind::change)
                    return;
                ++self.content_generation;
                self.dirty = true;
                c.notify();
            });
        return editor;
    });
}

void MathChannelEditor::save(kui::Window& window, kui::Context<MathChannelEditor>& cx) {
    if (saving)
        return;
    saving = true;
    cx.notify();
    kui::App& app = cx.app();
    const std::string text = app.read(input).text();
    const std::uint64_t generation = content_generation;
    const kui::WindowHandle handle = window.handle();
    auto weak = cx.weak_entity();
    app.foreground()
        .spawn([root = library_root(app), path = path, base = base_text, text, generation, weak,
                handle, &app]() -> kui::Task<void> {
            auto writing = app.background().spawn([root, path, base, text] {
                return save_library_script_text(root, path, *base, text);
            });
            auto written = co_await writing;
            const bool open =
                app.update(weak,
                           [&](MathChannelEditor& editor, kui::Context<MathChannelEditor>& c) {
                               editor.saving = false;
                               if (written) {
                                   editor.base_text = *written;
                                   editor.dirty = editor.content_generation != generation;
                               }
                               c.notify();
                           })
                    .has_value();
            if (!written) {
                root::show_error_notification(handle, app, written.error());
                co_return;
            }
            MathChannelRegistry::rescan(app);
            if (open)
                root::show_success_notification(handle, app, "Saved");
        })
        .detach();
}

void MathChannelEditor::request_leave(kui::Context<MathChannelEditor>& cx) {
    if (saving)
        return;
    cx.emit(LeaveEditor{});
}

std::string MathChannelEditor::save_status() const {
    if (saving)
        return "Saving\u2026";
    return dirty ? "Unsaved changes" : "Saved";
}

kui::AnyElement MathChannelEditor::render(kui::Window& window,
                                          kui::Context<MathChannelEditor>& cx) {
    auto weak = cx.weak_entity();
    auto back = [weak](const kui::ClickEvent&, kui::Window&, kui::App& app) {
        (void)app.update(weak, [](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) {
            e.request_leave(c);
        });
    };
    auto save_click = [weak](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
        (void)app.update(
            weak, [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) { e.save(w, c); });
    };
    auto toolbar = kui::div();
    toolbar.flex().flex_row().items_center().gap(kui::rems(4.f / 14)).p(kui::rems(8.f / 14));
    toolbar.child(toolbar_button("back-to-library", "Scripts", ButtonKind::secondary, back));
    toolbar.child(muted_text("/"));
    toolbar.child(kui::text(kui::SharedString(path)));
    auto spacer = kui::div();
    spacer.flex_grow();
    toolbar.child(std::move(spacer));
    toolbar.child(toolbar_button("save-script", "Save", ButtonKind::primary, save_click));

    auto text_pane = kui::div();
    text_pane.flex().flex_col().flex_grow().min_h(kui::px(0)).px(kui::rems(8.f / 14));
    text_pane.child(
        kit::Input(input).height(kui::rems(script_pane_height_rems)).render(window, cx.app()));

    auto status = kui::div();
    status.flex()
        .flex_row()
        .items_center()
        .justify_end()
        .gap(kui::rems(16.f / 14))
        .px(kui::rems(8.f / 14))
        .h(kui::rems(28.f / 14));
    status.child(muted_text("Luau"));
    status.child(muted_text(save_status()));

    auto root = kui::div();
    root.key_context("math-channel-editor")
        .on_action<math_channel_editor::SaveScript>(
            [weak](const math_channel_editor::SaveScript&, kui::Window& w, kui::App& app) {
                (void)app.update(weak, [&](MathChannelEditor& e,
                                           kui::Context<MathChannelEditor>& c) { e.save(w, c); });
            })
        .flex()
        .flex_col()
        .size_full();
    root.child(std::move(toolbar)).child(std::move(text_pane)).child(std::move(status));
    return kui::into_any(std::move(root));
}

}  // namespace kelvanor::desk
