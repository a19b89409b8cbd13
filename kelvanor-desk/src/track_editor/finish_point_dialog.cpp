/*
 * Opens a dialog in which a finish point is chosen and a track is then created from it. The modal
 * entity holds the chosen point; the title, body, footer and confirm action are built around it
 * from one small capture, copied into the closures. Both ways to confirm, the dialog's own and the
 * footer button, run the same callback, so they follow the same rule.
 */
#include "kelvanor-desk/track_editor/finish_point_dialog.hpp"

#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/track_editor/track_from_lap.hpp"

#include "orsolt-ui/design/token_lookups.hpp"
#include "orsolt-ui/dialog/dialog_parts.hpp"
#include "orsolt-ui/root/root.hpp"

#include "ui-framework/div.hpp"
#include "ui-framework/into_element.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

namespace {

namespace design = orsolt::ui::design;

// Held by value in the closures, which run after the opening call has returned.
struct FinishPointCapture {
    kui::Entity<FinishPointModal> modal;
    OpenEditorOnLap open_editor;
};

// "Create" starts the search for the lap only with a point; the dialog stays open until the lap
// is found.
DialogCallback confirm_finish_point(const FinishPointCapture& capture) {
    return [capture](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
        // The point is checked again here, because the dialog's own confirm does not pass through
        // the footer button and its disabled state.
        if (a.read(capture.modal).finish())
            FinishPointModal::create_track(capture.modal, w, a, capture.open_editor);
        // False in both cases, with or without a point, which is what keeps the dialog open.
        return false;
    };
}

// Reads the modal when built, so the status text and the button's disabled state reflect the
// finish point at that moment. The button drops the callback's result, which matters only to the
// dialog's own confirm.
kui::AnyElement footer(const FinishPointCapture& capture, kui::App& app) {
    const FinishPointModal& modal = app.read(capture.modal);
    auto create = confirm_finish_point(capture);
    // The kit's dialog footer, the status taking the room left of the button.
    orsolt::ui::DialogFooter row;
    row.style().w_full();
    row.child(kui::div()
                  .flex_1()
                  .text_color(design::design_color("foreground"))
                  .child(kui::text(kui::SharedString(finish_point_status(modal)))))
        .child(render_dialog_button(
            {.id = finish_point_create_id,
             .label = "Create",
             .style = ButtonKind::primary,
             .disabled = !modal.finish(),
             .on_click = [create](const kui::ClickEvent& event, kui::Window& w, kui::App& a) {
                 (void)create(event, w, a);
             }}));
    return kui::into_any(std::move(row));
}

orsolt::ui::Dialog build_dialog(const FinishPointCapture& capture, orsolt::ui::Dialog dialog,
                                kui::Window& window, kui::App& app) {
    DialogForm form;
    form.title = "Choose Finish Point";
    form.width = kui::rems(finish_point_dialog_width_rems);
    form.height = kui::rems(finish_point_dialog_height_rems);
    form.buttons.confirm_label = "Create";
    form.on_confirm(confirm_finish_point(capture));
    form.children.push_back(kui::into_any(kui::to_any_view(capture.modal)));
    dialog = apply_dialog_form(std::move(form), std::move(dialog), window);
    // Assigned after the form is applied, so this footer with its status text is the one the
    // dialog ends up with.
    dialog.footer_value = footer(capture, app);
    return dialog;
}

}  // namespace

kui::Entity<FinishPointModal> open_finish_point_dialog(telemetry::FileHandle file,
                                                       kui::Window& window, kui::App& app,
                                                       OpenEditorOnLap open_editor) {
    auto modal = FinishPointModal::create(std::move(file), window, app);
    FinishPointCapture capture{.modal = modal, .open_editor = std::move(open_editor)};
    // An empty opener is replaced before the capture is copied into the closures below, since each
    // copy keeps the opener it was given.
    if (!capture.open_editor)
        capture.open_editor = [](const telemetry::Lap& lap, kui::Window& w, kui::App& a) {
            (void)open_track_editor_on_lap(lap, w, a);
        };
    orsolt::ui::Root::update(
        window, app,
        [capture](orsolt::ui::Root& root, kui::Window& w, kui::Context<orsolt::ui::Root>& cx) {
            root.open_dialog(
                [capture](orsolt::ui::Dialog dialog, kui::Window& win, kui::App& a) {
                    // The capture is only read here, so the builder can run again and find the
                    // same modal and opener.
                    return build_dialog(capture, std::move(dialog), win, a);
                },
                w, cx);
        });
    // The same entity the dialog shows, so the caller can follow or change its state.
    return modal;
}

}  // namespace kelvanor::desk
