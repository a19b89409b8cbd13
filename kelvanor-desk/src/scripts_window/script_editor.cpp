/*
 * Draws and runs the editor of one library script: its text input, toolbar, Problems panel,
 * preview pane and status bar. Work that may be slow (writing, validating, comparing texts) starts
 * on the UI thread with a snapshot of the text, runs on the background pool, and comes back to the
 * editor through a weak handle, so closing the editor ends its part in it. Because the text can
 * move meanwhile, a result is checked against counters taken at the start: content_generation
 * counts text changes, edit_counter also moves when base_text is replaced, and
 * disk_check_generation counts notices about the file. The base text is what `dirty` is measured
 * against, so code that replaces it must also bump edit_counter. Leaving and reloading go through
 * request_leave and reload_from_disk, which ask first when there are unsaved edits.
 */
#include "kelvanor-desk/scripts_window/script_editor.hpp"
#include "kelvanor-desk/scripts_window/unsaved_indicator.hpp"
#include "scripts_window/editor_toolbar_button.hpp"

#include <algorithm>
#include <utility>

#include "kelvanor-desk-model/math_channels/library_scan.hpp"
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"
#include "kelvanor-desk/dialogs/dialog_form.hpp"
#include "kelvanor-desk/dialogs/warning_detail.hpp"
#include "kelvanor-desk/root/error_notification.hpp"
#include "kelvanor-desk/scripts_window/cursor_status.hpp"
#include "kelvanor-desk/scripts_window/math_channel_reload.hpp"
#include "kelvanor-desk/scripts_window/script_library_writes.hpp"
#include "kelvanor-desk/scripts_window/script_preview_pane.hpp"
#include "kelvanor-desk/scripts_window/script_validation_view.hpp"
#include "kelvanor-desk/scripts_window/scripts_window.hpp"
#include "kelvanor-desk/shortcuts/shortcut_actions.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "orsolt-ui/button/button.hpp"
#include "orsolt-ui/design/token_sets.hpp"
#include "orsolt-ui/icon/icon.hpp"
#include "orsolt-ui/icon/icon_name.hpp"
#include "orsolt-ui/input/input_element.hpp"
#include "orsolt-ui/resizable/resizable.hpp"
#include "orsolt-ui/root/root.hpp"
#include "ui-framework/div.hpp"
#include "ui-framework/task.hpp"
#include "ui-framework/text_element.hpp"
#include "ui-framework/window.hpp"

namespace kelvanor::desk {

using orsolt::ui::IconName;
namespace {

namespace kit = orsolt::ui;
namespace design = orsolt::ui::design;

// The split of text and preview, in rems: the text keeps at least its minimum, the preview starts
// at its initial width within its range.
constexpr float text_pane_min_rems = 20.0F;
// Given in rems so that the split scales with the font: at a rem of 14 pixels this is 320 pixels,
// at 16 about 366.
constexpr float preview_initial_rems = 320.0F / 14;
// At a rem of 14 pixels this is 280 pixels, the same minimum as the text pane. It has to stay
// below the initial width above.
constexpr float preview_min_rems = 20.0F;
// At a rem of 14 pixels this is 640 pixels, twice the initial width.
constexpr float preview_max_rems = 640.0F / 14;

// The validator's report of the text, with the modules it requires from the library.
telemetry::scripting::ScriptValidation validate_library_text(
    const std::string& path, const std::string& text, const LibraryScripts& library,
    telemetry::scripting::CancelFlag cancel) {
    // The open script's own library entry is left out, so a saved copy of it cannot stand beside
    // the text being checked. Entries that are not modules are skipped too. Without a library the
    // map stays empty and the check still runs.
    script_modules::ModuleSources sources;
    if (library)
        for (const auto& entry : *library)
            if (entry && entry->module && entry->file_name != path)
                sources.emplace(entry->file_name, entry->source);
    // The modules are resolved from the text under check, not from the saved file, so a `require`
    // typed a moment ago already counts.
    telemetry::scripting::ValidationOptions options;
    options.modules = resolve_script_modules(path, text, sources);
    // A problem inside a required module is shown against that module and its line.
    return telemetry::scripting::with_diagnostic_sources(
        telemetry::scripting::validate_script(path, text, std::move(cancel), options), path,
        options.modules);
}

// Returns a copy, not a reference into the registry, so that save can carry it into a task that
// outlives this call.
std::filesystem::path library_root(const kui::App& app) {
    return app.global<MathChannelRegistryEntity>().entity.read(app).root;
}

kui::AnyElement toolbar_button(std::string id, std::string label, ButtonKind style,
                               kui::ClickHandler on_click,
                               std::optional<std::string> tooltip = std::nullopt) {
    return render_dialog_button(DialogButton{.id = std::move(id),
                                             .label = std::move(label),
                                             .style = style,
                                             .on_click = on_click,
                                             .tooltip = std::move(tooltip)});
}

// A labelled button of the toolbar keeps its one-line width when the window is narrow.
kui::AnyElement unshrunk(DialogButton button) {
    return kui::into_any(
        kui::div().flex_none().whitespace_nowrap().child(render_dialog_button(std::move(button))));
}

// Builds the tooltip from the shortcut's id instead of a typed key name, so the wording follows
// the binding table.
std::string tooltip_of(std::string_view text, ShortcutId id) {
    return label_with_shortcut(text, id, ShortcutPlatform::other);
}

bool is_module(const std::string& path, const kui::App& app);

// How a text the library now holds for the open script compares with the editor's base text
// and with its text.
struct DiskTextComparison {
    // Measured against the base text as it was when the check started. When true, the notice
    // brought nothing new and the editor is left as it is.
    bool same_as_base = false;
    // Measured against the snapshot of the input. It says something about the text on screen only
    // while content_generation has not moved since.
    bool same_as_editor = false;
};

// The warning colour, as see-through as the theme's status tints.
kui::Hsla banner_color() {
    // Takes the warning colour and scales its alpha by the theme's "status" opacity. With an alpha
    // of 1 and an entry of 0.2 the banner gets 0.2; an entry of 1.5 is clamped to 1, and a theme
    // without the entry leaves the colour unchanged.
    kui::Hsla color = design::design_color("warning");
    const auto& opacity = design::design_tokens().opacity;
    const auto found = opacity.find("status");
    color.a *= found == opacity.end() ? 1.0F : std::clamp(found->second, 0.0F, 1.0F);
    return color;
}

// The registry's entry of the open script, when the library lists it.
std::shared_ptr<const LibraryScript> library_entry(const std::string& path, const kui::App& app) {
    // Uses try_global because the editor can be drawn without a registry. The null result then
    // reads the same as an unlisted file, and callers fall back on the file name.
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    if (registry == nullptr)
        return nullptr;
    for (const auto& script : *registry->entity.read(app).scripts) {
        if (script->file_name == path)
            return script;
    }
    return nullptr;
}

// The registry's flag wins over the name: a listed file whose name looks like a module's but whose
// entry says otherwise counts as a script. The name decides only when there is no entry.
bool is_module(const std::string& path, const kui::App& app) {
    const auto entry = library_entry(path, app);
    return entry ? entry->module : is_module_file_name(path);
}

// "Module", "Math channel", "Event script", "Aggregation", or "Script" for a file the library
// does not list.
std::string kind_label(const std::string& path, const kui::App& app) {
    // The module test comes before the kind, so a listed module is labelled "Module" whatever its
    // `kind` holds. An unlisted file can still be labelled "Module" by its name; otherwise it is
    // "Script".
    const auto entry = library_entry(path, app);
    if (entry ? entry->module : is_module_file_name(path))
        return "Module";
    if (!entry)
        return "Script";
    // The switch has no default, so a compiler that warns about unhandled enumerators can point
    // here when a kind is added. Math breaks out to the return below, which also gives the
    // function a result on the path past the switch.
    switch (entry->kind) {
        case ScriptKind::Events:
            return "Event script";
        case ScriptKind::Aggregation:
            return "Aggregation";
        case ScriptKind::Math:
            break;
    }
    return "Math channel";
}

// Runs `f` on the editor the handler holds weakly; a closed editor drops the action quietly.
template <class F>
kui::ClickHandler editor_click(kui::WeakEntity<MathChannelEditor> weak, F f) {
    // `f` is copied into the handler, so it must not capture references to locals of the render
    // call: the click comes long after that call has returned.
    return [weak, f](const kui::ClickEvent&, kui::Window&, kui::App& app) {
        (void)app.update(
            weak, [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) { f(e, c); });
    };
}

// A prompt's answer as its button: the prompt closes, then the answer runs.
template <class F>
kui::ClickHandler answer_button(F run) {
    return [run](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        // Closing comes first because it acts on whichever dialog is on top. After `run` it could
        // close a dialog that the answer itself had opened.
        kit::close_top_dialog(window, app);
        run(window, app);
    };
}

// A prompt's answer as its key (Enter or Escape): the answer runs, then the kit closes the prompt.
template <class F>
std::shared_ptr<const DialogCallback> answer_key(F run) {
    return std::make_shared<const DialogCallback>(
        [run](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
            run(window, app);
            // True lets the prompt close. A handler that returns false keeps it open, which
            // request_leave uses to disable Escape.
            return true;
        });
}

kui::Div line_text(std::string text, const char* color = "muted",
                   design::TypeRole role = design::TypeRole::T2) {
    auto line = kui::div();
    design::apply_type_spec(std::move(line), role);
    line.text_color(design::design_color(color))
        .child(kui::text(kui::SharedString(std::move(text))));
    return line;
}

}  // namespace

// Builds the input first, then the editor around it, and wires the subscriptions before the entity
// exists for others. `parsed` must be a highlighter of this same `text`, as it is handed to the
// input as already prepared.
kui::Entity<MathChannelEditor> MathChannelEditor::for_text(
    std::string path, std::string text, kui::Window& window, kui::App& app,
    std::optional<orsolt::ui::SyntaxHighlighter> parsed) {
    // This closure copies `text`, once for either way of filling the input, since the editor below
    // moves the string into base_text. The input therefore has to be made first.
    auto input = app.new_entity<kit::InputState>([&](kui::Context<kit::InputState>& cx) {
        // Find and replace (the toolbar's Find and its shortcut) works on the script.
        auto editor = kit::InputState::make(window, cx).code_editor("lua").searchable(true);
        // With a prepared highlighter the input takes text and highlighting together; without one
        // it gets the plain text as its default value.
        if (parsed)
            return std::move(editor).prepared_value(
                {.text = text, .highlighter = std::move(*parsed)});
        return std::move(editor).default_value(text);
    });
    return app.new_entity<MathChannelEditor>([&](kui::Context<MathChannelEditor>& cx) {
        // `path` is copied here, not moved, because the preview's initializer further down the
        // same braces reads it again. Designated initializers are evaluated in order, so a move
        // here would give the preview a moved-from path.
        MathChannelEditor editor{.path = path,
                                 .input = input,
                                 .cursor_status = CursorStatus::follow(input, cx.app()),
                                 .base_text = std::make_shared<const std::string>(std::move(text)),
                                 .preview = cx.app().template new_entity<ScriptPreview>(
                                     [&](kui::Context<ScriptPreview>& pc) {
                                         release_preview_in_background(pc);
                                         // The preview gets a weak handle to the input, so it does
                                         // not keep the text alive once the editor has released
                                         // it.
                                         return ScriptPreview::make(path, input.downgrade());
                                     })};
        // The subscription is stored in the editor's own field, as are the ones below, so its
        // lifetime is tied to the editor's.
        editor.input_changes = cx.template subscribe<kit::InputEvent>(
            input, [](MathChannelEditor& self, const kui::Entity<kit::InputState>&,
                      const kit::InputEvent& event, kui::Context<MathChannelEditor>& c) {
                if (event.kind != kit::InputEvent::Kind::change)
                    return;
                // Tasks that took the counter earlier now see another number and know their text
                // is outdated. It moves with changes of the text alone, unlike edit_counter, which
                // save and note_disk_text also bump.
                ++self.content_generation;
                // The report described the text before this change. Dropping it also clears
                // `validating`, so the new text can be checked without waiting for the old check
                // to stop.
                self.drop_validation();
                // Sets `dirty` at once and starts a comparison 120 ms later. Type a letter and
                // undo it: the marker shows, then the comparison finds the text equal to the base
                // text and clears it.
                self.mark_dirty(c);
                c.notify();
            });
        if (const auto* registry = cx.app().template try_global<MathChannelRegistryEntity>())
            editor.library_changes = cx.template subscribe<LibraryScriptsChanged>(
                registry->entity,
                [](MathChannelEditor& self, const kui::Entity<MathChannelRegistry>& from,
                   const LibraryScriptsChanged& changed, kui::Context<MathChannelEditor>& c) {
                    // A notice covers a set of files. One that does not name the open script must
                    // not bump the counter below, or it would discard a comparison that is still
                    // valid.
                    if (!changed.files.contains(self.path))
                        return;
                    // An answer to an earlier notice of this file is of an older text.
                    ++self.disk_check_generation;
                    for (const auto& script : *c.app().read(from).scripts)
                        if (script && script->file_name == self.path) {
                            // An entry without a source leaves nothing to compare, so the editor's
                            // state stays as it was.
                            if (script->source)
                                self.note_disk_text(script->source, c);
                            // Returning on the first match keeps the code after the loop for the
                            // case where no entry has this path.
                            return;
                        }
                    // The file left the library: what the editor shows is no longer on disk.
                    self.changed_on_disk = true;
                    c.notify();
                });
        // The toolbar is drawn from the preview's running, failed_busy and out_of_range_inputs, so
        // a change there has to redraw the editor as well. Otherwise the button would keep saying
        // "Run preview" during a run.
        editor.preview_changes =
            cx.observe(editor.preview, [](MathChannelEditor&, const kui::Entity<ScriptPreview>&,
                                          kui::Context<MathChannelEditor>& c) { c.notify(); });
        // The pane cannot hide itself, since preview_visible belongs to the editor. Its request
        // goes through hide_preview, which does nothing when the pane is already hidden.
        editor.preview_close = cx.template subscribe<PreviewCloseRequested>(
            editor.preview, [](MathChannelEditor& self, const kui::Entity<ScriptPreview>&,
                               const PreviewCloseRequested&,
                               kui::Context<MathChannelEditor>& c) { self.hide_preview(c); });
        return editor;
    });
}

// Writes a snapshot of the text in the background, then adopts the written text as the new base
// text. The user can go on typing meanwhile; the generation taken here tells afterwards whether
// they did.
void MathChannelEditor::save(kui::Window& window, kui::Context<MathChannelEditor>& cx) {
    // One write at a time: a second request during a write is dropped, not queued. Two writes side
    // by side would start from the same base text.
    if (saving)
        return;
    saving = true;
    cx.notify();
    // Saving also validates: the check of the text starts with the save, whatever its outcome.
    validate(cx);
    kui::App& app = cx.app();
    // Taken together with the text snapshot below, with no suspension in between, so number and
    // text belong together.
    const std::uint64_t generation = content_generation;
    // The task keeps a handle, not the Window reference, because the window may be closed before
    // the write ends.
    const kui::WindowHandle handle = window.handle();
    auto weak = cx.weak_entity();
    app.foreground()
        .spawn([root = library_root(app), path = path, base = base_text,
                text = app.read(input).text_snapshot(), generation, weak, handle,
                &app]() -> kui::Task<void> {
            // The rope is turned into one string inside the pool job, so a long script does not
            // hold up the UI thread. The base text is dereferenced here and must not be null;
            // for_text sets it from the start.
            auto writing = app.background().spawn([root, path, base, text] {
                return save_library_script_text(root, path, *base, text->to_string());
            });
            auto written = co_await writing;
            // Tells "still open" apart from "open, but just left": the success message is for an
            // editor that stays on screen.
            bool left = false;
            const bool open =
                app.update(weak,
                           [&](MathChannelEditor& editor, kui::Context<MathChannelEditor>& c) {
                               // Cleared on failure as well as success. Left set, it would make
                               // save, request_leave and reload_from_disk refuse from then on.
                               editor.saving = false;
                               // Taken out whatever the outcome, so that a failed save cannot
                               // leave a target behind for some later, ordinary save to follow.
                               auto leave = std::exchange(editor.pending_leave, std::nullopt);
                               if (written) {
                                   editor.base_text = *written;
                                   // The base text has just changed, so a delayed comparison still
                                   // running against the old one must not write its answer into
                                   // `dirty`. The new count makes it drop out.
                                   ++editor.edit_counter;
                                   editor.changed_on_disk = false;
                                   // Example: the save starts at generation 7 and a keystroke
                                   // makes it 8. The written text is then not the text on screen,
                                   // 8 != 7, and the editor stays dirty. With no keystroke, 7 == 7
                                   // and it is clean.
                                   editor.dirty = editor.content_generation != generation;
                                   // A changed generation does not prove a changed text: a letter
                                   // may have been typed and undone during the write. mark_dirty
                                   // compares against the new base text and corrects the flag.
                                   if (editor.dirty)
                                       editor.mark_dirty(c);
                                   // Edits typed during the write cancel the departure, because
                                   // leaving now would lose them. The target is already taken out,
                                   // so the user has to ask to leave again.
                                   if (leave && !editor.dirty) {
                                       left = true;
                                       // Stops the check that this save started, since nobody will
                                       // see its report.
                                       editor.drop_validation();
                                       editor.leave_towards(*leave, c);
                                   }
                               }
                               c.notify();
                           })
                    .has_value();
            // The message goes to the window handle, not the editor, so it is also attempted when
            // the editor closed during the write. A failed write leaves the base text and `dirty`
            // as they were, so the edits still count as unsaved.
            if (!written) {
                root::show_error_notification(handle, app, written.error());
                co_return;
            }
            // Runs even if the editor is gone, since the file has changed either way. It comes
            // after base_text took the written text: note_disk_text reads base_text when the
            // notice arrives, finds both equal and raises no "changed on disk" banner.
            MathChannelRegistry::rescan(app);
            if (open && !left)
                root::show_success_notification(handle, app, "Saved");
        })
        .detach();
}

// Forgets the report and abandons a check that may be running, without waiting for it. It can be
// called when nothing runs: the flag is then null and the rest merely resets the state.
void MathChannelEditor::drop_validation() {
    if (validation_cancel)
        validation_cancel->store(true);
    // The worker holds its own reference to the flag, so it can still read the request to stop.
    // With the editor's pointer gone, the late report no longer matches in validate and is thrown
    // away.
    validation_cancel.reset();
    validating = false;
    validation.reset();
}

void MathChannelEditor::validate(kui::Context<MathChannelEditor>& cx) {
    // A check in progress is already of the current text, because a change event runs
    // drop_validation, which clears `validating`. This matters for save, which calls here without
    // knowing whether the user has just clicked Validate.
    if (validating)
        return;
    validating = true;
    cx.notify();
    kui::App& app = cx.app();
    const auto* registry = app.try_global<MathChannelRegistryEntity>();
    // Without a registry the value is empty, and validate_library_text then works with no library
    // modules instead of failing.
    LibraryScripts library = registry ? registry->entity.read(app).scripts : LibraryScripts{};
    // A fresh flag for each run serves two ends: it tells the worker to stop, and its address
    // identifies the run when the report comes back.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    validation_cancel = cancel;
    app.foreground()
        .spawn([text = app.read(input).text_snapshot(), path = path, library, cancel,
                generation = content_generation, weak = cx.weak_entity(),
                &app]() -> kui::Task<void> {
            auto checking = app.background().spawn([text, path, library, cancel] {
                return validate_library_text(path, text->to_string(), library, cancel);
            });
            auto report =
                std::make_shared<const telemetry::scripting::ScriptValidation>(co_await checking);
            (void)app.update(weak, [&](MathChannelEditor& editor,
                                       kui::Context<MathChannelEditor>& c) {
                // The generation catches an edit, the flag catches a check dropped without one, as
                // on leaving. Run A, edit, run B: when A returns, the editor holds B's flag, so A
                // stops here and must not touch `validating`, which now belongs to B.
                if (editor.content_generation != generation || editor.validation_cancel != cancel)
                    return;  // the text changed meanwhile: the report is of another text
                editor.validation = report;
                editor.validating = false;
                editor.validation_cancel.reset();
                // A new report reopens the panel even if the user closed it for the last one. With
                // no errors or warnings render draws no panel, whatever this flag says.
                editor.problems_open = true;
                c.notify();
            });
        })
        .detach();
}

// Leaves at once when there is nothing to lose, otherwise opens a prompt whose answers carry the
// target on. `offer_cancel` is false where the user can no longer stay.
void MathChannelEditor::request_leave(LeaveTarget target, bool offer_cancel, kui::Window& window,
                                      kui::Context<MathChannelEditor>& cx) {
    // During a write or under an open prompt the request is dropped, so prompts do not stack up
    // and a departure cannot overtake the write.
    if (saving || prompt_open)
        return;
    // `dirty` is set with the change itself and cleared only after the delayed comparison. A
    // request in between therefore asks once too often rather than losing edits.
    if (!dirty) {
        drop_validation();
        leave_towards(target, cx);
        return;
    }
    prompt_open = true;
    const auto weak = cx.weak_entity();
    // Wraps an answer so that it reaches the editor weakly and clears prompt_open first. All
    // answers of this prompt go through it: one that did not would leave the flag set, and later
    // requests to leave or reload would be refused.
    const auto answer = [weak](auto&& act) {
        return [weak, act](kui::Window& w, kui::App& app) {
            (void)app.update(weak, [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) {
                e.prompt_open = false;
                act(e, w, c);
            });
        };
    };
    open_form_dialog(
        [path = path, answer, target = std::move(target), offer_cancel](kui::Window&, kui::App&) {
            DialogForm form;
            form.title = save_changes_question;
            form.children.push_back(warning_detail(path));
            // Neither a close button nor a click beside the dialog may dismiss it, as both would
            // bypass the answers and leave prompt_open set.
            form.close_button = false;
            form.close_on_backdrop_click = false;
            // The empty action is enough: the wrapper resets prompt_open, and the editor stays
            // with its edits.
            const auto cancel = answer([](MathChannelEditor&, kui::Window&, auto&) {});
            const auto save = answer([target](MathChannelEditor& e, kui::Window& w, auto& c) {
                // Stored before save is called, because save reads it when its write ends. The
                // editor is left then, not here, so a failed write keeps the user with the text.
                e.pending_leave = target;
                e.save(w, c);
            });
            // A quit has no way back: the edits are saved or dropped, never left behind unasked,
            // so Escape answers only where Cancel is offered.
            form.buttons.cancel =
                offer_cancel
                    ? answer_key(cancel)
                    : std::make_shared<const DialogCallback>(
                          [](const kui::ClickEvent&, kui::Window&, kui::App&) { return false; });
            // Enter means Save, the answer that keeps the edits; discarding takes a click on its
            // own button.
            form.buttons.confirm = answer_key(save);
            if (offer_cancel)
                form.footer.push_back(DialogButton{
                    .id = "leave-cancel", .label = "Cancel", .on_click = answer_button(cancel)});
            form.footer.push_back(DialogButton{
                .id = "leave-discard",
                .label = "Discard",
                .on_click =
                    answer_button(answer([target](MathChannelEditor& e, kui::Window&, auto& c) {
                        // The text is not put back; only the marker goes, so that a further
                        // request to leave straight after this has nothing to ask about.
                        e.dirty = false;
                        e.drop_validation();
                        e.leave_towards(target, c);
                    }))});
            form.footer.push_back(DialogButton{.id = "leave-save",
                                               .label = "Save",
                                               .style = ButtonKind::primary,
                                               .on_click = answer_button(save)});
            return form;
        },
        window, cx.app());
    cx.notify();
}

// Carries out the departure without asking, so callers must have dealt with unsaved edits first.
// For the library or another script the editor merely emits an event and leaves the switch to
// whoever listens.
void MathChannelEditor::leave_towards(const LeaveTarget& target,
                                      kui::Context<MathChannelEditor>& cx) {
    switch (target.kind) {
        case LeaveTarget::Kind::library:
            cx.emit(LeaveEditor{});
            return;
        case LeaveTarget::Kind::script:
            cx.emit(LeaveEditor{.open_next = target.path});
            return;
        case LeaveTarget::Kind::close_window:
            close_scripts_window(cx.app());
            return;
    }
}

// Shows the pane if it is hidden and starts a run in one step, so the user need not open the
// preview beforehand.
void MathChannelEditor::run_preview(kui::Context<MathChannelEditor>& cx) {
    kui::App& app = cx.app();
    // The toolbar offers no run button for a module, but the shortcut still arrives here, so the
    // test is needed in this place too.
    if (is_module(path, app))
        return;
    // Remembered before preview_visible is set, because the closure below needs to know whether
    // the pane was hidden. A pane already visible had its outings loaded when it was shown.
    const bool show_pane = !preview_visible;
    if (show_pane) {
        preview_visible = true;
        cx.notify();
    }
    app.update(preview, [&](ScriptPreview& p, kui::Context<ScriptPreview>& pc) {
        if (show_pane)
            p.load_outings(pc);
        p.request_run(pc);
    });
}

// Makes no check for a run in progress: the shortcut passes here at any time, so cancel_run must
// cope with an idle preview.
void MathChannelEditor::cancel_preview(kui::Context<MathChannelEditor>& cx) {
    cx.app().update(preview,
                    [](ScriptPreview& p, kui::Context<ScriptPreview>& pc) { p.cancel_run(pc); });
}

void MathChannelEditor::hide_preview(kui::Context<MathChannelEditor>& cx) {
    // toggle_preview flips the state, so without this test a request to hide would open a hidden
    // pane.
    if (!preview_visible)
        return;
    toggle_preview(cx);
}

void MathChannelEditor::toggle_preview(kui::Context<MathChannelEditor>& cx) {
    // Flipped before the closure runs, which reads the new value: showing loads the outings but
    // starts no run, hiding stops the preview.
    preview_visible = !preview_visible;
    cx.app().update(preview, [&](ScriptPreview& p, kui::Context<ScriptPreview>& pc) {
        if (preview_visible)
            p.load_outings(pc);
        else
            p.stop(pc);
    });
    cx.notify();
}

// Decides in the background whether a text from the library is news to the editor. The caller
// bumps disk_check_generation first, since the value captured here has to be the one of this
// notice.
void MathChannelEditor::note_disk_text(std::shared_ptr<const std::string> text,
                                       kui::Context<MathChannelEditor>& cx) {
    kui::App& app = cx.app();
    app.foreground()
        .spawn([owner = &app, text = std::move(text), base = base_text,
                editor_text = app.read(input).text_snapshot(), check = disk_check_generation,
                generation = content_generation,
                weak = cx.weak_entity()]() mutable -> kui::Task<void> {
            // The texts live in this task while the pool compares them.
            auto comparing = owner->background().spawn([&text, &base, &editor_text] {
                // Sizes are compared first, so texts of different length are told apart without
                // walking through their characters.
                return DiskTextComparison{
                    .same_as_base = text->size() == base->size() && *text == *base,
                    .same_as_editor = editor_text->equals(*text)};
            });
            const DiskTextComparison found = co_await comparing;
            // Holds whichever text is to be given up. At first that is the disk text; if the
            // editor adopts it below, the exchange puts the old base text here instead.
            std::shared_ptr<const std::string> let_go = std::move(text);
            (void)owner->update(
                weak, [&](MathChannelEditor& editor, kui::Context<MathChannelEditor>& c) {
                    // A newer notice, or the text the editor last read or wrote (as after its own
                    // save), changes nothing.
                    if (editor.disk_check_generation != check || found.same_as_base)
                        return;
                    // Some other writer stored exactly what the editor shows, so there is nothing
                    // to reload or save. An edit since the snapshot rules this out, as
                    // same_as_editor then speaks of an older text.
                    if (editor.content_generation == generation && found.same_as_editor) {
                        // The disk text moves into base_text and the former base text comes back
                        // into let_go, so it is released with the others in the background job and
                        // not here on the UI thread.
                        let_go = std::exchange(editor.base_text, std::move(let_go));
                        // The base text was replaced, so a delayed comparison against the former
                        // one must not overwrite the `dirty` set below.
                        ++editor.edit_counter;
                        editor.dirty = false;
                        editor.changed_on_disk = false;
                    } else {
                        // The text is not reloaded unasked, even when there are no edits. The base
                        // text also stays the old one until the user reloads or saves.
                        editor.changed_on_disk = true;
                    }
                    c.notify();
                });
            // The texts given up may be large: they are freed off the UI thread.
            owner->background().run([held = std::move(let_go), base = std::move(base),
                                     editor_text = std::move(editor_text)] {
                (void)held;
                (void)base;
                (void)editor_text;
            });
        })
        .detach();
}

// With no edits it reloads without a question; with edits it asks, and the reload runs from the
// answer.
void MathChannelEditor::reload_from_disk(kui::Window& window, kui::Context<MathChannelEditor>& cx) {
    if (saving || prompt_open || reload_pending)
        return;
    if (!dirty) {
        // This method runs inside an update of the editor, while reload_math_channel takes the
        // editor entity itself, so the call waits until the update is over. The strong entity
        // keeps the editor alive until then, and the window is looked up again by its handle.
        cx.app().defer([editor = cx.entity(), handle = window.handle()](kui::App& app) {
            (void)app.update_window(
                handle, [&](kui::Window& w, kui::App& a) { reload_math_channel(editor, w, a); });
        });
        return;
    }
    prompt_open = true;
    const auto weak = cx.weak_entity();
    open_form_dialog(
        [path = path, weak](kui::Window&, kui::App&) {
            DialogForm form;
            form.title = "Discard unsaved edits and reload?";
            form.children.push_back(warning_detail(path));
            form.close_button = false;
            form.close_on_backdrop_click = false;
            // One maker for both answers: they reset prompt_open alike and differ only in whether
            // a reload follows.
            const auto answer = [weak](bool reload) {
                return [weak, reload](kui::Window& w, kui::App& app) {
                    // The upgraded handle keeps the editor alive across the update and the reload
                    // after it. If the editor is already closed, there is no flag to reset and
                    // nothing to reload.
                    auto editor = weak.upgrade();
                    if (!editor)
                        return;
                    app.update(*editor,
                               [](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) {
                                   e.prompt_open = false;
                                   c.notify();
                               });
                    // Stands outside the update above, which has ended by now, for the same reason
                    // that the path without edits defers its reload.
                    if (reload)
                        reload_math_channel(*editor, w, app);
                };
            };
            form.buttons.cancel = answer_key(answer(false));
            // Enter throws the edits away here, unlike in the leave prompt, where it saves them.
            form.buttons.confirm = answer_key(answer(true));
            form.footer.push_back(DialogButton{.id = "reload-cancel",
                                               .label = "Cancel",
                                               .on_click = answer_button(answer(false))});
            form.footer.push_back(DialogButton{.id = "reload-discard",
                                               .label = "Discard and reload",
                                               .style = ButtonKind::primary,
                                               .on_click = answer_button(answer(true))});
            return form;
        },
        window, cx.app());
    cx.notify();
}

// The order is the priority: a running save hides the other states, and a file changed on disk
// hides unsaved edits. With `dirty` and changed_on_disk both set the status reads "Changed on
// disk", while the toolbar still shows the unsaved marker.
std::string MathChannelEditor::save_status() const {
    if (saving)
        return "Saving\u2026";
    if (changed_on_disk)
        return "Changed on disk";
    return dirty ? "Unsaved changes" : "Saved";
}

namespace {

// Runs `step` on the editor's text input in the window it is drawn in.
template <class F>
kui::ClickHandler on_input(kui::WeakEntity<kit::InputState> input, F step) {
    // Holds the input weakly and finds the window at the click, so a handler that outlives the
    // input does nothing.
    return [input, step](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        (void)app.update(input, [&](kit::InputState& state, kui::Context<kit::InputState>& cx) {
            step(state, window, cx);
        });
    };
}

// The same, with the text input focused first, so that the caret shows where the step acted
// and the next keystroke goes to the script.
template <class F>
kui::ClickHandler on_focused_input(kui::WeakEntity<kit::InputState> input, F step) {
    return [input, step](const kui::ClickEvent&, kui::Window& window, kui::App& app) {
        (void)app.update(input, [&](kit::InputState& state, kui::Context<kit::InputState>& cx) {
            window.focus(state.focus_handle);
            step(state, window, cx);
        });
    };
}

// Whether Undo and Redo are enabled is read from the history while drawing. The editor redraws
// after a change event, which keeps the buttons in step with the text.
std::vector<kui::AnyElement> edit_controls(const kui::Entity<kit::InputState>& input,
                                           const kui::App& app) {
    const kit::InputState& state = app.read(input);
    const auto weak = input.downgrade();
    std::vector<kui::AnyElement> toolbar;
    toolbar.push_back(editor_toolbar_button(
        {.id = "undo-edit",
         .icon = IconName::path(IconName::undo_2).str(),
         .name = "Undo",
         .tooltip = tooltip_of("Undo", ShortcutId::GeneralUndo),
         .on_click = on_focused_input(weak, [](kit::InputState& s, kui::Window& w,
                                               kui::Context<kit::InputState>& c) { s.undo(w, c); }),
         .disabled = state.history.undos.empty()}));
    toolbar.push_back(editor_toolbar_button(
        {.id = "redo-edit",
         .icon = IconName::path(IconName::redo_2).str(),
         .name = "Redo",
         .tooltip = tooltip_of("Redo", ShortcutId::GeneralRedo),
         .on_click = on_focused_input(weak, [](kit::InputState& s, kui::Window& w,
                                               kui::Context<kit::InputState>& c) { s.redo(w, c); }),
         .disabled = state.history.redos.empty()}));
    // Uses on_input without focusing the text, so open_search alone decides where the focus goes.
    toolbar.push_back(editor_toolbar_button(
        {.id = "find-in-script",
         .icon = IconName::path(IconName::figma_search).str(),
         .name = "Find",
         .tooltip = tooltip_of("Find and replace", ShortcutId::MathEditorFind),
         .on_click =
             on_input(weak, [](kit::InputState& s, kui::Window& w,
                               kui::Context<kit::InputState>& c) { s.open_search(w, c); })}));
    // The click inverts the mode as it is at that moment, not the value captured for the tooltip,
    // so a button drawn earlier still toggles correctly.
    toolbar.push_back(editor_toolbar_button(
        {.id = "word-wrap",
         .icon = IconName::path(IconName::wrap_text).str(),
         .name = "Wrap",
         .tooltip = state.mode.soft_wrap ? "Word wrap: on" : "Word wrap: off",
         .on_click = on_input(
             weak, [](kit::InputState& s, kui::Window&,
                      kui::Context<kit::InputState>& c) { s.set_soft_wrap(!s.mode.soft_wrap, c); }),
         .selected = state.mode.soft_wrap}));
    return toolbar;
}

// The height left under the toolbar: the text alone, or the text and the preview pane side by
// side in a split the user can drag.
kui::AnyElement editor_content(kui::Div text_pane, const kui::Entity<ScriptPreview>* preview,
                               kui::Window& window, kui::App& app) {
    // In a flex layout an item does not shrink below its content by default. The zero minimum
    // height allows it, so a long script scrolls inside instead of pushing the status bar out of
    // the window.
    auto content = kui::div();
    content.flex().flex_row().flex_grow().min_h(kui::px(0)).w_full();
    // A null pointer means no pane: the text then takes the full width without a drag handle.
    if (!preview) {
        content.child(std::move(text_pane));
        return kui::into_any(std::move(content));
    }
    // The panel sizes are plain pixel numbers, so the rems are converted on each draw. At a rem of
    // 16 the text keeps at least 320 pixels and the preview may go from 320 to about 731.
    const float rem = window.rem_size();
    content.child(kit::ResizablePanelGroup("script-editor-split")
                      .child(kit::ResizablePanel()
                                 .size_range(text_pane_min_rems * rem, kit::panel_size_unbounded)
                                 .child(std::move(text_pane)))
                      .child(kit::ResizablePanel()
                                 .initial_size(preview_initial_rems * rem)
                                 .size_range(preview_min_rems * rem, preview_max_rems * rem)
                                 .child(render_preview_pane(*preview, window, app)))
                      .render(window, app));
    return kui::into_any(std::move(content));
}

}  // namespace

// Builds the whole tree anew from the current state: toolbar, banner if needed, content, status
// bar. Its handlers outlive the call, so they capture the weak handle and not `this` or a local
// reference.
kui::AnyElement MathChannelEditor::render(kui::Window& window,
                                          kui::Context<MathChannelEditor>& cx) {
    auto weak = cx.weak_entity();
    const ScriptPreview& shown = cx.app().read(preview);
    auto toolbar = kui::div();
    toolbar.flex()
        .flex_row()
        .items_center()
        .gap(kui::rems(4.f / 14))
        .p(kui::rems(8.f / 14))
        .pt(kui::rems(design::design_geometry("content_top_gap")));
    // Goes through request_leave with Cancel offered, so going back to the library asks about
    // unsaved edits and lets the user stay.
    toolbar.child(render_dialog_button(DialogButton{
        .id = "back-to-library",
        .label = "Scripts",
        .on_click =
            [weak](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
                (void)app.update(weak,
                                 [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) {
                                     e.request_leave({}, true, w, c);
                                 });
            },
        .tooltip = "Back to script library",
        .icon = IconName::path(IconName::arrow_left).str()}));
    toolbar.child(line_text("/", "muted", design::TypeRole::L1));
    toolbar.child(line_text(path, "foreground", design::TypeRole::L1));
    if (dirty)
        toolbar.child(render_unsaved_indicator());
    // An empty item that grows takes up the free width and pushes the button groups to the right
    // edge.
    auto spacer = kui::div();
    spacer.flex_grow();
    toolbar.child(std::move(spacer));
    // Looked up once per draw, so the tooltip, the preview buttons and the pane agree with each
    // other. The library may reclassify the file between draws.
    const bool module = is_module(path, cx.app());
    // Saving and reloading, then the text's own edits, then checking and replaying the script,
    // then the preview pane.
    std::vector<kui::AnyElement> file_group;
    std::vector<kui::AnyElement> check_group;
    std::vector<kui::AnyElement> preview_group;
    file_group.push_back(editor_toolbar_button(
        {.id = "save-script",
         .icon = IconName::path(IconName::save).str(),
         .name = "Save",
         .tooltip = tooltip_of("Save", ShortcutId::MathEditorSave),
         .on_click = [weak](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
             (void)app.update(weak, [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) {
                 e.save(w, c);
             });
         }}));
    file_group.push_back(editor_toolbar_button(
        {.id = "reload-script",
         .icon = IconName::path(IconName::rotate_cw).str(),
         .name = "Reload",
         .tooltip = "Reload from disk",
         .on_click = [weak](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
             (void)app.update(weak, [&](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) {
                 e.reload_from_disk(w, c);
             });
         }}));
    // While a validation runs the button rests in its loading state and takes no clicks; the
    // status bar says "Validating…".
    check_group.push_back(kui::into_any(kui::div().flex_none().whitespace_nowrap().child(
        kit::Button("validate-script")
            .icon(kit::Icon(IconName::path(IconName::circle_check).str()))
            .label("Validate")
            .tooltip(module ? "Compile and load the module with the modules it requires"
                            : "Compile and run against synthetic telemetry")
            .variant({design::ButtonKind::secondary, {}})
            .size(kit::SizeStep::small())
            .loading(validating)
            .on_click(editor_click(weak, [](MathChannelEditor& e, auto& c) { e.validate(c); })))));
    if (module) {
        // A module is required by scripts, never replayed itself.
    } else if (shown.running) {
        // Takes the place of the run button under the same id; the branches exclude each other, so
        // the id appears once per draw.
        check_group.push_back(unshrunk(DialogButton{
            .id = "run-preview",
            .label = "Cancel",
            .on_click =
                editor_click(weak, [](MathChannelEditor& e, auto& c) { e.cancel_preview(c); }),
            .tooltip = tooltip_of("Cancel the preview", ShortcutId::MathEditorCancelPreview),
            .icon = IconName::path(IconName::square).str()}));
    } else {
        // An input out of its range would refuse the run: the button says so before a click.
        check_group.push_back(unshrunk(DialogButton{
            .id = "run-preview",
            .label = shown.failed_busy ? "Retry preview" : "Run preview",
            .style = ButtonKind::primary,
            .disabled = !shown.out_of_range_inputs.empty(),
            .on_click = editor_click(weak, [](MathChannelEditor& e, auto& c) { e.run_preview(c); }),
            .tooltip = tooltip_of("Replay the script on the selected outing",
                                  ShortcutId::MathEditorRunPreview),
            .icon = "icons/figma-play.svg"}));
    }
    if (!module)
        preview_group.push_back(editor_toolbar_button(
            {.id = "open-preview",
             .icon = preview_visible ? IconName::path(IconName::panel_right_close).str()
                                     : IconName::path(IconName::panel_right_open).str(),
             .name = "Preview",
             .tooltip = preview_visible ? "Hide the preview" : "Show the preview",
             .on_click =
                 editor_click(weak, [](MathChannelEditor& e, auto& c) { e.toggle_preview(c); })}));
    std::vector<std::vector<kui::AnyElement>> groups;
    groups.push_back(std::move(file_group));
    groups.push_back(edit_controls(input, cx.app()));
    groups.push_back(std::move(check_group));
    // Empty for a module, which has no preview to show or hide.
    groups.push_back(std::move(preview_group));
    toolbar.child(editor_toolbar_actions(std::move(groups)));

    auto text_pane = kui::div();
    text_pane.flex()
        .flex_col()
        .flex_grow()
        .min_h(kui::px(0))
        .overflow_hidden()
        .px(kui::rems(8.f / 14));
    // The code editor fills the height the Problems panel leaves it and scrolls when the script
    // is longer; the box keeps the lines it draws to that height.
    auto script_box = kui::div();
    script_box.flex().flex_col().flex_grow().min_h(kui::px(0)).overflow_hidden();
    script_box.child(kit::Input(input).height(kui::relative(1.F)).render(window, cx.app()));
    text_pane.child(std::move(script_box));
    // `validation` is null until a report arrives and again after an edit, so it is tested before
    // its lists are read. The panel appears only when there is something to list.
    if (problems_open && validation &&
        (!validation->errors.empty() || !validation->warnings.empty()))
        text_pane.child(
            problems_panel(*validation, path, editor_click(weak, [](MathChannelEditor& e, auto& c) {
                // Hides the panel but keeps the report, so the summary in the status bar can open
                // it again without another check.
                e.problems_open = false;
                c.notify();
            })));

    auto status = kui::div();
    status.flex()
        .flex_row()
        .items_center()
        .justify_end()
        .gap(kui::rems(16.f / 14))
        .px(kui::rems(4.f / 14))
        .h(kui::rems(design::design_geometry("compact_tile")));
    // The summary receives the report as a raw pointer, null when there is none, and does not own
    // it. Its click toggles the same flag that the panel's close button clears.
    status.child(validation_summary(
        {.validating = validating, .report = validation.get(), .problems_open = problems_open},
        [weak](const kui::ClickEvent&, kui::Window&, kui::App& app) {
            (void)app.update(weak, [](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) {
                e.problems_open = !e.problems_open;
                c.notify();
            });
        },
        window, cx.app()));
    auto status_spacer = kui::div();
    // Keeps the validation summary on the left and pushes the cursor position, script kind and
    // save state to the right.
    status_spacer.flex_grow();
    status.child(std::move(status_spacer));
    status.child(kui::into_any(kui::to_any_view(cursor_status)));
    status.child(line_text(kind_label(path, cx.app()), "support"));
    status.child(line_text("Luau", "support"));
    auto saved = line_text(save_status(), "support");
    // Mirrors the order in save_status: while a save runs the text reads "Saving", so the warning
    // colour must not be applied to it.
    if (changed_on_disk && !saving)
        saved.text_color(design::design_color("warning"));
    status.child(std::move(saved));

    // The window's title bar is above the editor: the editor takes the height left, so that its
    // status bar stays in the window and the preview's body scrolls within it.
    auto root = kui::div();
    // The shortcuts bound to this key context call the same methods as the buttons. The guards
    // against double saves or module previews therefore live in those methods, not in the buttons.
    root.key_context("math-channel-editor")
        .on_action<math_channel_editor::SaveScript>(
            [weak](const math_channel_editor::SaveScript&, kui::Window& w, kui::App& app) {
                (void)app.update(weak, [&](MathChannelEditor& e,
                                           kui::Context<MathChannelEditor>& c) { e.save(w, c); });
            })
        .on_action<math_channel_editor::RunPreview>([weak](const math_channel_editor::RunPreview&,
                                                           kui::Window&, kui::App& app) {
            (void)app.update(weak, [](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) {
                e.run_preview(c);
            });
        })
        .on_action<math_channel_editor::CancelPreview>(
            [weak](const math_channel_editor::CancelPreview&, kui::Window&, kui::App& app) {
                (void)app.update(weak,
                                 [](MathChannelEditor& e, kui::Context<MathChannelEditor>& c) {
                                     e.cancel_preview(c);
                                 });
            })
        .flex()
        .flex_col()
        .w_full()
        .flex_grow()
        .min_h(kui::px(0));
    root.child(std::move(toolbar));
    // Placed between toolbar and content so that it takes height from the text and not from the
    // status bar. It goes away once a save succeeds or the disk text turns out to equal the
    // editor's.
    if (changed_on_disk) {
        auto banner = kui::div();
        banner.w_full()
            .flex()
            .flex_row()
            .items_center()
            .gap(kui::rems(8.f / 14))
            .p(kui::rems(4.f / 14))
            .pl(kui::rems(8.f / 14))
            .bg(banner_color());
        auto note = line_text("The file changed on disk.", "foreground");
        note.flex_grow();
        banner.child(kui::into_any(kit::Icon(IconName::path(IconName::triangle_alert).str())
                                       .with_color(design::design_color("warning"))));
        banner.child(std::move(note));
        // Leads to reload_from_disk like the toolbar's button, so unsaved edits are asked about
        // here as well.
        banner.child(toolbar_button("reload-stale", "Reload", ButtonKind::secondary,
                                    [weak](const kui::ClickEvent&, kui::Window& w, kui::App& app) {
                                        (void)app.update(weak,
                                                         [&](MathChannelEditor& e,
                                                             kui::Context<MathChannelEditor>& c) {
                                                             e.reload_from_disk(w, c);
                                                         });
                                    }));
        root.child(std::move(banner));
    }
    // preview_visible alone is not enough: a file that becomes a module while its pane is open
    // keeps the flag set, and the second test then hides the pane.
    root.child(editor_content(std::move(text_pane), preview_visible && !module ? &preview : nullptr,
                              window, cx.app()));
    root.child(std::move(status));
    return kui::into_any(std::move(root));
}

}  // namespace kelvanor::desk
