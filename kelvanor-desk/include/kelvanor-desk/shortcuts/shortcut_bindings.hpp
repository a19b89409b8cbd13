#pragma once
// The shortcuts as key bindings of the app's keymap, and as the texts views show. The bindings
// the shortcuts make sit in one range of the keymap (ShortcutBindingRange); a change of the
// overrides rebuilds only that range, so the kit's and the text fields' bindings keep their
// places around it.
//
// At launch: register_shortcut_bindings after the widget kit's bindings, then
// load_shortcut_overrides once the persisted values are read. The settings window stores every
// accepted change with store_shortcut_overrides. UI thread only.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-desk/shortcuts/shortcut_overrides.hpp"
#include "ui-framework/app.hpp"
#include "ui-framework/key_binding.hpp"

namespace kelvanor::desk {

struct ShortcutBindingRange {
    std::size_t start = 0;
    std::size_t end = 0;
};

// What shows the shortcuts' chords outside the keymap (the application menu) installs its
// refresh here, and every rebind runs it.
struct ShortcutsRebound {
    std::function<void(kui::App&)> refresh;
};

// The bindings of every shortcut for `other`, in table order, chord by chord.
std::vector<kui::KeyBinding> build_shortcut_bindings(const ShortcutOverrides& overrides);
// Appends the bindings of the current overrides and remembers their range. Once per app.
void register_shortcut_bindings(kui::App& app);
// Replaces the range by the bindings of the current overrides, runs the ShortcutsRebound refresh
// (the application menu's) and redraws; nothing before register_shortcut_bindings.
void rebind_shortcuts(kui::App& app);
// Reads "keyboard-shortcuts" from the persisted values and rebinds when the saved overrides
// differ from the current ones.
void load_shortcut_overrides(kui::App& app);
// The shortcuts at launch: every shortcut bound, with the overrides saved under
// "keyboard-shortcuts" in effect.
void install_keyboard_shortcuts(kui::App& app);
// Persists the overrides, makes them current, rebinds and asks for the "app_settings" area to
// be published again.
void store_shortcut_overrides(ShortcutOverrides overrides, kui::App& app);
// The keymap's bindings outside the shortcut range.
std::vector<kui::KeyBinding> non_shortcut_key_bindings(const kui::App& app);

// "Add a page (Ctrl+T)": the text with the primary chord in parentheses, or the text alone when
// the shortcut has no chord.
std::string label_with_shortcut(std::string_view text, ShortcutId id, ShortcutPlatform platform);
// "Ctrl+O": the shortcut's primary chord as the kit writes it, or empty when it has none.
std::string shortcut_keys(ShortcutId id, ShortcutPlatform platform);
// The key caps of a chord in order, modifiers first; none when it does not parse.
std::vector<std::string> chord_caps(std::string_view chord, ShortcutPlatform platform);
// A chord as the widget kit writes it for the platform: "Ctrl+Shift+Z" on `other`, "⇧⌘Z" on
// `mac`.
std::string format_chord(std::string_view chord, ShortcutPlatform platform);

}  // namespace kelvanor::desk
