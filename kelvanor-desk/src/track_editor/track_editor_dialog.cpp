/*
 * Opens the track editor in a modal form, either from a prepared editor or for the track currently
 * loaded, and builds that form's title, buttons and body. Both entry points end in the same place:
 * the editor entity is created first, then a form builder that captures it is handed to the dialog
 * layer. The builder takes the saving state and the presence of a file from the editor when it
 * runs, so the footer follows the entity rather than a copy of its state.
 */
#include "kelvanor-desk/track_editor/track_editor_dialog.hpp"

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/track_editor/track_file_save.hpp"
#include "kelvanor-desk/track_editor/track_from_lap.hpp"
#include "ui-framework/into_element.hpp"

namespace kelvanor::desk {

namespace {

// The editor handle and the flag are captured by value, because the click comes long after this
// function's reference parameter has gone.
kui::ClickHandler save_handler(const kui::Entity<TrackEditor>& editor, bool save_as) {
    return [editor, save_as](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        TrackEditor::save(editor, save_as, window, app);
    };
}

// While a save is running both save buttons are disabled, but Cancel stays usable. It closes the
// dialog without saving.
std::vector<DialogButton> footer_buttons(const kui::Entity<TrackEditor>& editor, bool saving,
                                         bool has_file) {
    std::vector<DialogButton> footer;
    footer.push_back({.id = "track-editor-cancel",
                      .label = "Cancel",
                      .style = ButtonKind::secondary,
                      .on_click = [](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
                          orsolt::ui::close_top_dialog(w, app);
                      }});
    // Exactly one primary button: Save As until the track has a file, then Save.
    footer.push_back({.id = "track-editor-save-as",
                      .label = "Save As",
                      .style = has_file ? ButtonKind::secondary : ButtonKind::primary,
                      .disabled = saving,
                      .on_click = save_handler(editor, true)});
    if (has_file) {
        footer.push_back({.id = "track-editor-save",
                          .label = "Save",
                          .style = ButtonKind::primary,
                          .disabled = saving,
                          .on_click = save_handler(editor, false)});
    }
    return footer;
}

}  // namespace

kui::Entity<TrackEditor> open_track_editor_dialog(PreparedTrackEditor prepared, kui::Window& window,
                                                  kui::App& app) {
    // Read before the move below, which gives `prepared` away.
    bool editing = prepared.editing_existing_track;
    kui::Entity<TrackEditor> editor = TrackEditor::create(std::move(prepared), window, app);
    TrackEditorDialogCapture capture{.editor = editor, .editing_existing_track = editing};
    open_form_dialog(
        [capture](kui::Window& w, kui::App& a) { return track_editor_dialog_form(capture, w, a); },
        window, app);
    return editor;
}

std::optional<kui::Entity<TrackEditor>> open_current_track_editor(kui::Window& window,
                                                                  kui::App& app,
                                                                  const telemetry::Lap* lap) {
    const auto* global = app.try_global<GlobalTrack>();
    // Every level can be absent, so each is tested before the next is dereferenced. A track of 0
    // or 1 points has no segment to draw, so no dialog opens and the caller gets nullopt.
    if (!global || !global->track || !global->track->track ||
        global->track->track->points().size() < 2)
        return std::nullopt;
    const CurrentTrack& current = *global->track;
    // A track from the cloud is edited without its downloaded copy: a save writes a file of its
    // own.
    PreparedTrackEditor prepared = prepare_track_editor(
        *current.track, global->from_cloud ? std::nullopt : current.source_path, true);
    // The lap and the save starter must be in place before `prepared` is moved into the dialog.
    lay_lap_over_track(prepared, lap);
    prepared.start_save = track_file_save_starter();
    return open_track_editor_dialog(std::move(prepared), window, app);
}

DialogForm track_editor_dialog_form(const TrackEditorDialogCapture& capture, kui::Window&,
                                    kui::App& app) {
    const TrackEditor& editor = capture.editor.read(app);
    bool saving = editor.save_in_progress();
    bool has_file = editor.track_file().has_value();

    DialogForm form;
    form.width = kui::rems(track_editor_width_rems);
    form.height = kui::rems(track_editor_height_rems);
    // The title depends on how the dialog was opened, not on `has_file`: an existing track without
    // a file reads "Edit Track" while Save As is its primary button.
    form.title = capture.editing_existing_track ? "Edit Track" : "Create Track";
    form.buttons.confirm_label = "Save";
    form.buttons.confirm_style = ButtonKind::primary;
    // The editor closes the dialog itself once the save has succeeded.
    form.on_confirm([editor = capture.editor](const kui::ClickEvent&, kui::Window& w, kui::App& a) {
        TrackEditor::save(editor, false, w, a);
        // False keeps the dialog open, so the edits stay on screen if the save fails.
        return false;
    });
    form.footer = footer_buttons(capture.editor, saving, has_file);
    form.children.push_back(kui::into_any(kui::to_any_view(capture.editor)));
    // A stray click beside the dialog must not throw away unsaved edits.
    form.close_on_backdrop_click = false;
    form.keyboard = false;
    return form;
}

}  // namespace kelvanor::desk
