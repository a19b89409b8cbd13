/*
 * Keeps the shortcuts' block of the keymap in step with the override table, and turns chords into
 * text for display. Registration appends the block and records its index range in an app global;
 * each rebind swaps exactly that range for newly built bindings and records the new one. Loading
 * and storing overrides both replace the process-wide table first and rebind afterwards, because
 * the bindings are built from that table. Without a recorded range a rebind does nothing, so
 * registration has to come first.
 */
#include "kelvanor-desk/shortcuts/shortcut_bindings.hpp"

#include <algorithm>

#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "orsolt-ui/kbd/kbd.hpp"

namespace kelvanor::desk {
namespace {

using telemetry::json::Json;

// The saved document as it is, for the storage to write.
struct RawJsonForm {
    static std::expected<Json, std::string> decode(const Json& value) { return value; }
    static Json encode(const Json& value) { return value; }
};

// The kit's formatter writes words joined by "+" for `other` and runs symbols together for `mac`.
bool text_names(ShortcutPlatform platform) {
    return platform == ShortcutPlatform::other;
}

}  // namespace

// Gives one string per key cap, modifiers first: "ctrl-shift-s" on `other` becomes "Ctrl", "Shift"
// and the formatted key. A chord that does not parse gives no caps.
std::vector<std::string> chord_caps(std::string_view chord, ShortcutPlatform platform) {
    auto keystroke = kui::Keystroke::parse(chord);
    if (!keystroke)
        return {};
    const kui::Modifiers& m = keystroke->modifiers;
    const bool mac = platform == ShortcutPlatform::mac;
    std::vector<std::string> caps;
    if (m.control)
        caps.emplace_back(mac ? "⌃" : "Ctrl");
    if (m.alt)
        caps.emplace_back(mac ? "⌥" : "Alt");
    if (m.shift)
        caps.emplace_back(mac ? "⇧" : "Shift");
    if (m.platform)
        caps.emplace_back(mac ? "⌘" : "Win");
    // The modifiers already have caps of their own, so the key is formatted without them.
    const kui::Keystroke key_alone{.modifiers = {}, .key = keystroke->key, .key_char = {}};
    caps.push_back(orsolt::ui::Kbd::format_keystroke(key_alone, text_names(platform)));
    return caps;
}

std::vector<kui::KeyBinding> build_shortcut_bindings(const ShortcutOverrides& overrides) {
    std::vector<kui::KeyBinding> bindings;
    // Only the chords of `other` are bound here. A shortcut contributes as many bindings as it has
    // effective chords, none when it is disabled and two for Redo's defaults, so the block's
    // length changes with the overrides.
    for (const ShortcutDefinition& definition : shortcut_table())
        for (const std::string& chord :
             effective_chords(overrides, definition, ShortcutPlatform::other))
            bindings.push_back(definition.make_binding(chord));
    return bindings;
}

void register_shortcut_bindings(kui::App& app) {
    // The range global doubles as the mark that registration has happened, which keeps a second
    // call from appending the block again.
    if (app.has_global<ShortcutBindingRange>())
        return;
    const std::size_t start = app.keymap().size();
    std::vector<kui::KeyBinding> bindings = build_shortcut_bindings(current_shortcut_overrides());
    const std::size_t count = bindings.size();
    app.bind_keys(std::move(bindings));
    app.set_global(ShortcutBindingRange{.start = start, .end = start + count});
}

void rebind_shortcuts(kui::App& app) {
    if (!app.has_global<ShortcutBindingRange>())
        return;
    const ShortcutBindingRange range = app.global<ShortcutBindingRange>();
    // A copy, since the keymap is cleared before the edited list is bound again.
    std::vector<kui::KeyBinding> all = app.keymap().bindings();
    // The recorded range is clamped to the present keymap, so the erase cannot run past its end: a
    // range of 10 to 40 over 25 bindings becomes 10 to 25.
    const std::size_t start = std::min(range.start, all.size());
    const std::size_t end = std::clamp(range.end, start, all.size());
    std::vector<kui::KeyBinding> fresh = build_shortcut_bindings(current_shortcut_overrides());
    const std::size_t count = fresh.size();
    all.erase(all.begin() + static_cast<std::ptrdiff_t>(start),
              all.begin() + static_cast<std::ptrdiff_t>(end));
    // The new block goes in where the old one stood, so bindings before and after it keep their
    // order relative to the shortcuts.
    all.insert(all.begin() + static_cast<std::ptrdiff_t>(start),
               std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    app.keymap().clear();
    app.bind_keys(std::move(all));
    // The count may differ from the old one: starting at 10, a block that shrinks from 30 to 29
    // bindings now ends at 39.
    app.set_global(ShortcutBindingRange{.start = start, .end = start + count});
    // Called once the keymap and the range are both up to date, so the callback sees the new
    // state.
    if (const auto* rebound = app.try_global<ShortcutsRebound>(); rebound && rebound->refresh)
        rebound->refresh(app);
    app.refresh_windows();
}

void load_shortcut_overrides(kui::App& app) {
    if (!app.has_global<PersistentStorage>())
        return;
    const Json* saved = app.global<PersistentStorage>().launch_value(keyboard_shortcuts_key);
    if (saved == nullptr)
        return;
    ShortcutOverrides overrides = ShortcutOverrides::from_saved(*saved);
    // An unchanged table skips the rebind and the window refresh.
    if (overrides == current_shortcut_overrides())
        return;
    replace_shortcut_overrides(std::move(overrides));
    rebind_shortcuts(app);
}

void install_keyboard_shortcuts(kui::App& app) {
    // Must precede the load, whose rebind needs the recorded range.
    register_shortcut_bindings(app);
    load_shortcut_overrides(app);
}

void store_shortcut_overrides(ShortcutOverrides overrides, kui::App& app) {
    // Serialized before the table is moved away below.
    if (app.has_global<PersistentStorage>())
        app.global_mut<PersistentStorage>().write_value<Json, RawJsonForm>(keyboard_shortcuts_key,
                                                                           overrides.serialize());
    replace_shortcut_overrides(std::move(overrides));
    rebind_shortcuts(app);
    // The published settings carry the shortcut table: a new table is a new settings revision.
    note_app_settings_changed(app);
}

// The range is half-open, so the binding at `end` is already outside it. Before registration the
// whole keymap is returned.
std::vector<kui::KeyBinding> non_shortcut_key_bindings(const kui::App& app) {
    const std::vector<kui::KeyBinding>& all = app.keymap().bindings();
    if (!app.has_global<ShortcutBindingRange>())
        return all;
    const ShortcutBindingRange range = app.global<ShortcutBindingRange>();
    std::vector<kui::KeyBinding> outside;
    for (std::size_t index = 0; index < all.size(); ++index)
        if (index < range.start || index >= range.end)
            outside.push_back(all[index]);
    return outside;
}

std::string format_chord(std::string_view chord, ShortcutPlatform platform) {
    const auto keystroke = kui::Keystroke::parse(chord);
    return keystroke ? orsolt::ui::Kbd::format_keystroke(*keystroke, text_names(platform))
                     : std::string();
}

// "Undo" with keys K reads "Undo (K)"; a shortcut without a chord leaves the text bare.
std::string label_with_shortcut(std::string_view text, ShortcutId id, ShortcutPlatform platform) {
    const std::string keys = shortcut_keys(id, platform);
    if (keys.empty())
        return std::string(text);
    return std::string(text) + " (" + keys + ")";
}

std::string shortcut_keys(ShortcutId id, ShortcutPlatform platform) {
    const auto chord =
        effective_primary_chord(current_shortcut_overrides(), shortcut_definition(id), platform);
    return chord ? format_chord(*chord, platform) : std::string();
}

}  // namespace kelvanor::desk
