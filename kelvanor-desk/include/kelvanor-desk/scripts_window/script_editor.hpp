#pragma once
// The editor of one script of the user's library in the scripts window: the script's text in the
// kit's code editor (Luau highlighting), the text last read from or written to the file (the base
// text), and whether the two differ. Save writes through the library's revision check; the
// toolbar leads back to the library. The editor owns the preview of its script: "Run preview"
// (F5) shows the preview pane and asks for a run, "Cancel" (Shift+F5) cancels it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "kelvanor-desk/scripts_window/cursor_status.hpp"
#include "kelvanor-desk/scripts_window/script_preview.hpp"
#include "orsolt-ui/input/input_state.hpp"
#include "telemetry-lib/scripting/validation/script_validation.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/element.hpp"
#include "ui-framework/subscription.hpp"
#include "ui-framework/task.hpp"

namespace kelvanor::desk {

// Asks the scripts window to show its library again, or to open another library script.
struct LeaveEditor {
    std::optional<std::string> open_next{};
};

// Where the editor goes once it may leave: back to the library, on to another library script,
// or away with the scripts window itself (which the editor closes).
struct LeaveTarget {
    enum class Kind : std::uint8_t { library, script, close_window };
    Kind kind = Kind::library;
    std::string path{};  // the script to open next
};

inline constexpr const char* save_changes_question = "Save changes to this script?";

struct MathChannelEditor {
    std::string path;  // library-relative
    kui::Entity<orsolt::ui::InputState> input;
    kui::Entity<CursorStatus> cursor_status;
    std::shared_ptr<const std::string> base_text;
    // Moves with every change of the text: a save that ends after a change leaves it unsaved.
    std::uint64_t content_generation = 0;
    // Moves with every change of the text and every replacement of the base text: the delayed
    // comparison of the two counts only while it has not moved.
    std::uint64_t edit_counter = 0;
    // The comparison that runs a moment after the last change; replaced by every change.
    std::optional<kui::Task<void>> dirty_check{};
    bool dirty = false;
    bool saving = false;
    bool prompt_open = false;
    // The file holds another text than the one last read or written, and the editor's text differs
    // from it too: a save is refused until the user reloads.
    bool changed_on_disk = false;
    // Moves with every notice that the file changed on disk.
    std::uint64_t disk_check_generation = 0;
    kui::Subscription library_changes{};
    // The leave that waits for the save the prompt's "Save" started.
    std::optional<LeaveTarget> pending_leave{};
    bool preview_visible = false;
    kui::Entity<ScriptPreview> preview;
    // The report of the last validation that finished for the current text; none when the text
    // has not been validated.
    std::shared_ptr<const telemetry::scripting::ScriptValidation> validation{};
    bool validating = false;
    bool problems_open = false;
    // Raised to abandon the running validation.
    telemetry::scripting::CancelFlag validation_cancel{};
    // Set while the script is read again from the library.
    bool reload_pending = false;
    // Moves whenever the base text is replaced by a reload.
    std::uint64_t source_revision = 0;
    kui::Subscription input_changes{};
    kui::Subscription preview_changes{};
    kui::Subscription preview_close{};

    // `parsed`, when given, is the text's highlighter made where the text was prepared; the
    // editor takes it instead of parsing the text again on the UI thread.
    static kui::Entity<MathChannelEditor> for_text(
        std::string path, std::string text, kui::Window& window, kui::App& app,
        std::optional<orsolt::ui::SyntaxHighlighter> parsed = std::nullopt);
    // Compiles the text and runs it against synthetic telemetry (a module is loaded with the
    // modules it requires) in the background, unless a validation runs; a report that arrives
    // after the text changed is dropped.
    void validate(kui::Context<MathChannelEditor>& cx);
    // Abandons the running validation and forgets the report (the text it was of is gone).
    void drop_validation();
    // Starts a save unless one runs; the outcome is a "Saved" notification or the refusal's, and
    // the saved text is validated.
    void save(kui::Window& window, kui::Context<MathChannelEditor>& cx);
    // Leaves at once without unsaved changes; otherwise asks "Save changes to this script?" in
    // the window ("Save" leaves once the save succeeded, "Discard" drops the edits, "Cancel",
    // when offered, stays). Nothing while a save runs or the prompt is open.
    void request_leave(LeaveTarget target, bool offer_cancel, kui::Window& window,
                       kui::Context<MathChannelEditor>& cx);
    // Performs a leave the editor may take: asks the scripts window to show the library or the
    // next script, or closes that window.
    void leave_towards(const LeaveTarget& target, kui::Context<MathChannelEditor>& cx);
    // Nothing for a module. Shows a hidden preview pane (loading its outings), then asks the
    // preview for a run.
    void run_preview(kui::Context<MathChannelEditor>& cx);
    // Cancels the run in flight and a run waiting for the outing list.
    void cancel_preview(kui::Context<MathChannelEditor>& cx);
    void toggle_preview(kui::Context<MathChannelEditor>& cx);
    // The pane's close button: a shown pane is hidden and its loads and run end; a hidden one
    // stays as it is.
    void hide_preview(kui::Context<MathChannelEditor>& cx);
    // Marks the text unsaved at once; a moment after the last change the text is compared with
    // the base text in the background, so that undoing every change shows it saved again.
    void mark_dirty(kui::Context<MathChannelEditor>& cx);
    // Reads the file again; with unsaved changes it asks "Discard unsaved edits and reload?".
    void reload_from_disk(kui::Window& window, kui::Context<MathChannelEditor>& cx);
    // The library's scan saw the file change: the texts are compared off the UI thread; a text
    // equal to the base text changes nothing, one equal to the editor's (typed no further
    // meanwhile) is taken as saved, another one marks the editor changed on disk. Only the
    // answer to the latest notice counts.
    void note_disk_text(std::shared_ptr<const std::string> text,
                        kui::Context<MathChannelEditor>& cx);
    // "Saving…", "Changed on disk", "Unsaved changes" or "Saved".
    std::string save_status() const;

    kui::AnyElement render(kui::Window& window, kui::Context<MathChannelEditor>& cx);
};

}  // namespace kelvanor::desk
