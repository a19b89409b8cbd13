#pragma once
// The keyboard shortcut editor of the Settings window: which shortcut is being recorded (with
// the refusal of the last keystroke) or waits for the user to resolve a clash, and the steps a
// keystroke, the Replace, Cancel, Reset and Restore defaults buttons take. Every accepted change
// goes through store_shortcut_overrides, which persists, rebinds and republishes the settings.
// Also the read-only plot mouse gestures, whose inputs follow the mouse wheel setting.

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk/shortcuts/shortcut_table.hpp"

namespace kui {
class App;
struct Keystroke;
}  // namespace kui

namespace kelvanor::desk {

namespace shortcut_editor {
struct Idle {
    friend bool operator==(const Idle&, const Idle&) = default;
};
struct Recording {
    ShortcutId shortcut;
    std::optional<std::string> message;  // the refusal of the last keystroke
    friend bool operator==(const Recording&, const Recording&) = default;
};
struct Conflict {
    ShortcutId shortcut;
    std::string keystroke;  // "ctrl-shift-z"
    ShortcutId other;
    friend bool operator==(const Conflict&, const Conflict&) = default;
};
}  // namespace shortcut_editor

using ShortcutEditorState =
    std::variant<shortcut_editor::Idle, shortcut_editor::Recording, shortcut_editor::Conflict>;

// The platform this program runs on.
inline constexpr ShortcutPlatform editor_platform = ShortcutPlatform::other;

// Whether the editor holds the keys (recording; a shown conflict lets them go).
bool editor_intercepts_keys(const ShortcutEditorState& state);

// A keystroke while recording: plain Escape stops, plain Delete or Backspace unbinds the
// shortcut, anything else with a text form is assigned (a clash becomes a Conflict). Returns
// whether the keystroke was taken.
bool on_recording_keystroke(ShortcutEditorState& state, const kui::Keystroke& keystroke,
                            kui::App& app);
// Applies a keystroke text to the shortcut; `replace` takes it from the other shortcut.
void assign_shortcut(ShortcutEditorState& state, ShortcutId shortcut, const std::string& text,
                     bool replace, kui::App& app);
// "Reset" of one shortcut and "Restore defaults" of this platform; both end any editing.
void reset_shortcut(ShortcutEditorState& state, ShortcutId shortcut, kui::App& app);
void restore_default_shortcuts(ShortcutEditorState& state, kui::App& app);
bool has_any_shortcut_override();
bool shortcut_is_customised(ShortcutId shortcut);
// The key caps of each current chord of the shortcut on this platform.
std::vector<std::vector<std::string>> shortcut_keystroke_caps(const ShortcutDefinition& definition);

enum class GestureModifier : std::uint8_t { none, primary, shift };
struct GestureInput {
    std::string text;
    GestureModifier modifier = GestureModifier::none;
};
struct MouseGesture {
    std::string id;
    std::string label;
    std::vector<std::string> keywords;
    std::optional<std::string> description;
    std::vector<GestureInput> inputs;  // alternatives
};
// The ten gestures in order, their inputs for the mouse wheel setting.
std::vector<MouseGesture> plot_mouse_gestures(PlotWheel wheel);
// The key caps of one input on this platform: ["Ctrl", "Wheel"].
std::vector<std::string> gesture_input_caps(const GestureInput& input);

}  // namespace kelvanor::desk
