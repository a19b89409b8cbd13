/*
 * Turns key presses and commands from the settings into stored chord overrides for a single
 * platform, editor_platform. The editor's state moves between Idle, Recording and Conflict: while
 * it records, on_recording_keystroke cancels, clears the shortcut, waits, or hands the chord to
 * assign_shortcut, which decides the next state. Each change takes the current overrides into a
 * local, edits that and passes the whole set to the store. The remaining functions read the
 * overrides or list the plot's mouse gestures with the caps to draw for them.
 */
#include "kelvanor-desk/settings/shortcut_editor.hpp"

#include "kelvanor-desk/shortcuts/chord_rules.hpp"
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"
#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "ui-framework/keystroke.hpp"

namespace kelvanor::desk {
namespace {

using shortcut_editor::Conflict;
using shortcut_editor::Idle;
using shortcut_editor::Recording;

void store(ShortcutOverrides overrides, kui::App& app) {
    store_shortcut_overrides(std::move(overrides), app);
}

// With a modifier held the key does not count as plain, so Ctrl+Escape or Shift+Delete goes on to
// be recorded as a chord.
bool is_plain(const kui::Keystroke& keystroke, std::string_view key) {
    return !keystroke.modifiers.any() && keystroke.key == key;
}

GestureInput input(std::string text, GestureModifier modifier = GestureModifier::none) {
    return {.text = std::move(text), .modifier = modifier};
}

}  // namespace

// True only while recording. In the Conflict state keys are not captured, since the chord is
// already known and a decision is awaited.
bool editor_intercepts_keys(const ShortcutEditorState& state) {
    return std::holds_alternative<Recording>(state);
}

// The result tells whether the keystroke was consumed. It is false only outside recording; while
// recording even a keystroke that changes nothing returns true, so it does not act elsewhere.
bool on_recording_keystroke(ShortcutEditorState& state, const kui::Keystroke& keystroke,
                            kui::App& app) {
    const auto* recording = std::get_if<Recording>(&state);
    if (recording == nullptr)
        return false;
    // Copied out first: recording points into state, and assigning Idle below destroys what it
    // points to.
    const ShortcutId shortcut = recording->shortcut;
    if (is_plain(keystroke, "escape")) {
        state = Idle{};
        return true;
    }
    // Clearing goes through set_shortcut_override with no chord, which differs from
    // reset_shortcut, where the entry is erased and the default is left to apply.
    if (is_plain(keystroke, "delete") || is_plain(keystroke, "backspace")) {
        state = Idle{};
        ShortcutOverrides overrides = current_shortcut_overrides();
        set_shortcut_override(overrides, editor_platform, shortcut_definition(shortcut),
                              std::nullopt);
        store(std::move(overrides), app);
        return true;
    }
    const auto text = normalize_chord(keystroke, editor_platform);
    if (!text)
        return true;  // a modifier alone: wait for the key
    // Recording does not replace on its own: a chord that is already taken leads to the Conflict
    // state, and a later call with replace set can settle it.
    assign_shortcut(state, shortcut, *text, false, app);
    return true;
}

// Tries the chord on a local set of overrides and stores that set only when the outcome is
// ChordAssigned. On a refusal or a conflict the local set is dropped, so the stored shortcuts stay
// as they were.
void assign_shortcut(ShortcutEditorState& state, ShortcutId shortcut, const std::string& text,
                     bool replace, kui::App& app) {
    ShortcutOverrides overrides = current_shortcut_overrides();
    const AssignOutcome outcome = assign_shortcut_chord(overrides, editor_platform, shortcut, text,
                                                        replace, non_shortcut_key_bindings(app));
    if (std::holds_alternative<ChordAssigned>(outcome)) {
        // In this branch text is not read after the state changes.
        state = Idle{};
        store(std::move(overrides), app);
    } else if (const auto* refused = std::get_if<ChordRefused>(&outcome)) {
        // A refusal during recording or a conflict returns to Recording with the message, so the
        // user can press another chord at once. An idle editor stays idle.
        if (!std::holds_alternative<Idle>(state))
            state = Recording{.shortcut = shortcut, .message = refused->message};
    } else if (const auto* conflict = std::get_if<ChordConflict>(&outcome)) {
        state = Conflict{.shortcut = shortcut, .keystroke = text, .other = conflict->with};
    }
}

// Erases the shortcut's entry, keyed by its id name, and ends a recording or conflict in progress,
// even one for another shortcut. The overrides are stored again whether or not there was an entry.
void reset_shortcut(ShortcutEditorState& state, ShortcutId shortcut, kui::App& app) {
    state = Idle{};
    ShortcutOverrides overrides = current_shortcut_overrides();
    overrides.of(editor_platform).erase(std::string(shortcut_id_name(shortcut)));
    store(std::move(overrides), app);
}

// Leaves Idle behind as well, so a half-finished recording or an open conflict does not outlive
// the overrides it was based on.
void restore_default_shortcuts(ShortcutEditorState& state, kui::App& app) {
    state = Idle{};
    ShortcutOverrides overrides = current_shortcut_overrides();
    overrides.of(editor_platform).clear();  // the other platform's stay
    store(std::move(overrides), app);
}

bool has_any_shortcut_override() {
    return !current_shortcut_overrides().of(editor_platform).empty();
}

bool shortcut_is_customised(ShortcutId shortcut) {
    return has_shortcut_override(current_shortcut_overrides(), editor_platform, shortcut);
}

// Returns one list of caps for each chord in effect, in the same order. A chord that yields no
// caps is left out, so the result can be shorter than the list of chords, and is empty when the
// shortcut has none.
std::vector<std::vector<std::string>> shortcut_keystroke_caps(
    const ShortcutDefinition& definition) {
    std::vector<std::vector<std::string>> caps;
    for (const std::string& chord :
         effective_chords(current_shortcut_overrides(), definition, editor_platform))
        if (auto keys = chord_caps(chord, editor_platform); !keys.empty())
            caps.push_back(std::move(keys));
    return caps;
}

// The wheel setting decides only which gesture gets the bare wheel. With Zoom, zooming lists Wheel
// and primary+Wheel, and panning lists Shift+Wheel and Right drag; otherwise zooming lists
// primary+Wheel alone, and panning lists Wheel, Shift+Wheel and Right drag.
std::vector<MouseGesture> plot_mouse_gestures(PlotWheel wheel) {
    using M = GestureModifier;
    const bool zooms = wheel == PlotWheel::Zoom;
    std::vector<GestureInput> zoom_inputs;
    // The bare wheel goes in before the modified one, so the simplest input is listed first.
    if (zooms)
        zoom_inputs.push_back(input("Wheel"));
    zoom_inputs.push_back(input("Wheel", M::primary));
    std::vector<GestureInput> pan_inputs;
    if (!zooms)
        pan_inputs.push_back(input("Wheel"));
    pan_inputs.push_back(input("Wheel", M::shift));
    pan_inputs.push_back(input("Right drag"));
    // The braces fill each MouseGesture by position, so a change to the order of its fields must
    // be followed here.
    return {
        {"plot_mouse.zoom",
         "Zoom at the pointer",
         {"scroll", "magnify"},
         std::nullopt,
         std::move(zoom_inputs)},
        {"plot_mouse.pan",
         "Pan",
         {"scroll", "move", "sideways"},
         std::nullopt,
         std::move(pan_inputs)},
        {"plot_mouse.trackpad_zoom",
         "Zoom on a trackpad",
         {"touchpad", "magnify"},
         std::nullopt,
         {input("Pinch"), input("Two-finger scroll", M::primary)}},
        {"plot_mouse.trackpad_pan",
         "Pan on a trackpad",
         {"touchpad", "move", "sideways"},
         std::nullopt,
         {input("Two-finger scroll")}},
        {"plot_mouse.zoom_range",
         "Zoom to a range",
         {"select"},
         std::nullopt,
         {input("Middle drag")}},
        {"plot_mouse.reset_zoom",
         "Reset zoom",
         {"zoom out", "whole lap"},
         std::nullopt,
         {input("Middle click")}},
        {"plot_mouse.move_lap",
         "Move the highlighted lap",
         {"offset", "shift", "align"},
         "Only works with distance and Laptime cursors",
         {input("Right drag", M::primary)}},
        {"plot_mouse.cursor", "Set the cursor", {"position"}, std::nullopt, {input("Click")}},
        {"plot_mouse.compare_range",
         "Compare a range",
         {"delta", "select", "measure"},
         std::nullopt,
         {input("Drag")}},
        {"plot_mouse.clear_range",
         "Clear the compared range",
         {"delta", "remove"},
         std::nullopt,
         {input("Click")}},
    };
}

// The modifier's cap comes before the input's own text: Wheel with primary gives Ctrl, Wheel, and
// Click without a modifier gives Click alone.
std::vector<std::string> gesture_input_caps(const GestureInput& input) {
    std::vector<std::string> caps;
    if (input.modifier == GestureModifier::primary)
        caps.emplace_back("Ctrl");
    else if (input.modifier == GestureModifier::shift)
        caps.emplace_back("Shift");
    caps.push_back(input.text);
    return caps;
}

}  // namespace kelvanor::desk
